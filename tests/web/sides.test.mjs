// The page's three sides kept apart, as web/README.md draws them: a module
// of the page's thread (web/page/) imports nothing the Worker alone runs
// (web/worker/), a module the Worker runs touches nothing of the page's
// document (document, window, the DOM's own calls), and what both load
// (web/shared/) imports from neither. The imports are read as the loader
// and the Worker's script read them (web/page/imports.js), so that what is
// checked is what runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import { import_of_line } from "../../web/page/imports.js";
import { page_modules } from "./sources.mjs";

// What a side may import from.
const may_import = { page: ["page", "shared"], worker: ["worker", "shared"], shared: ["shared"] };
// What only a page's thread has: the document, its window, their calls.
const dom =
    /\b(document|window|getElementById|querySelector(All)?|createElement|HTMLElement|HTMLCanvasElement|localStorage|sessionStorage|requestAnimationFrame|ResizeObserver|getComputedStyle|devicePixelRatio)\b/;

// The code of a module without its comments and the words in its strings.
function code_of(source) {
    return source
        .split("\n")
        .filter((line) => !/^\s*\/\//.test(line))
        .join("\n")
        .replace(/"(?:[^"\\\n]|\\.)*"|'(?:[^'\\\n]|\\.)*'|`(?:[^`\\]|\\.)*`/g, '""')
        .replace(/\s\/\/[^\n]*/g, "");
}

// Every fault of sources ({ "side/name.js": text }), in words.
function faults(sources) {
    const found = [];
    for (const [name, source] of Object.entries(sources)) {
        const side = name.split("/")[0];
        for (const line of source.split("\n")) {
            const imported = import_of_line(name, line);
            if (!imported) continue;
            if (!(imported.module in sources))
                found.push(`${name} imports ${imported.module}, which is no module of the page`);
            else if (!may_import[side].includes(imported.module.split("/")[0]))
                found.push(`${name} (${side}) imports ${imported.module}`);
        }
        if (side !== "page" && dom.test(code_of(source)))
            found.push(`${name} (${side}) touches the page's document: ${dom.exec(code_of(source))[0]}`);
    }
    return found;
}

test("the page's modules: each side imports only what it may, and the Worker's touch no document", () => {
    const sources = page_modules();
    for (const side of ["page", "worker", "shared"])
        assert.ok(
            Object.keys(sources).some((name) => name.startsWith(`${side}/`)),
            side
        );
    assert.deepEqual(faults(sources), []);
});

test("what the check finds: an import across the sides, and the document in a Worker's module", () => {
    const cases = [
        [
            { "page/a.js": 'import { png } from "../worker/png.js";', "worker/png.js": "" },
            /page\/a\.js \(page\) imports worker\/png\.js/,
        ],
        [
            { "shared/a.js": 'import { view } from "../page/view.js";', "page/view.js": "" },
            /shared\/a\.js \(shared\) imports page\/view\.js/,
        ],
        [
            { "worker/a.js": 'const status = document.getElementById("status");' },
            /worker\/a\.js \(worker\) touches .*document/,
        ],
        [{ "shared/a.js": "requestAnimationFrame(draw);" }, /shared\/a\.js \(shared\) touches .*requestAnimationFrame/],
        [{ "worker/a.js": 'import { x } from "./gone.js";' }, /worker\/gone\.js, which is no module/],
    ];
    for (const [sources, fault] of cases) assert.match(faults(sources).join("\n"), fault);
    // Words in comments and strings are no code.
    assert.deepEqual(faults({ "worker/a.js": '// the page\'s document\nconst said = "a window of rows";\n' }), []);
    assert.deepEqual(
        faults({
            "page/a.js": 'import { x } from "../shared/b.js";',
            "shared/b.js": "",
            "page/c.js": "document.title = 1;",
        }),
        []
    );
});
