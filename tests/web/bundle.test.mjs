// The Worker's script (web/page/bundle.js): each of the page's modules in a
// scope of its own, so that top-level names alike in two modules never
// meet; imports, renamed or not, take what their module exports; an
// import or export of a form the script cannot take is refused, never
// dropped; and the page's own Worker script holds each module it needs
// once, and runs.
import { test } from "node:test";
import assert from "node:assert/strict";
import vm from "node:vm";
import { worker_script } from "../../web/page/bundle.js";
import { page_modules } from "./sources.mjs";

function run(script) {
    const context = { result: null };
    vm.runInNewContext(script, context);
    return JSON.parse(JSON.stringify(context.result));
}

test("two modules with the same top-level names: each keeps its own", () => {
    const sources = {
        "a.js": 'const name = "a";\nlet count = 1;\nfunction own() { return name + count; }\nexport function from_a() { return own(); }\n',
        "b.js": 'const name = "b";\nlet count = 2;\nfunction own() { return name + count; }\nexport const from_b = () => own();\n',
        "main.js":
            'import { from_a } from "./a.js";\nimport { from_b as b_said } from "./b.js";\nconst name = "main";\n' +
            "globalThis.result = [from_a(), b_said(), name, typeof own];\n",
    };
    assert.deepEqual(run(worker_script(sources, "main.js")), ["a1", "b2", "main", "undefined"]);
});

test("a module imported by two runs once, before both", () => {
    const sources = {
        "shared.js": "export let runs = 0;\nruns += 1;\nexport function seen() { return runs; }\n",
        "one.js": 'import { seen } from "./shared.js";\nexport function one() { return seen(); }\n',
        "main.js":
            'import { one } from "./one.js";\nimport { seen } from "./shared.js";\nglobalThis.result = [one(), seen()];\n',
    };
    assert.deepEqual(run(worker_script(sources, "main.js")), [1, 1]);
});

test("imports and exports of other forms are refused, saying which", () => {
    for (const [line, what] of [
        ['import * as all from "./a.js";', /main\.js: an import/],
        ['import thing from "./a.js";', /main\.js: an import/],
        ["export { thing };", /main\.js: an export/],
        ["export default 1;", /main\.js: an export/],
    ]) {
        assert.throws(() => worker_script({ "main.js": line + "\n", "a.js": "" }, "main.js"), what);
    }
    assert.throws(
        () => worker_script({ "main.js": 'import { x } from "./gone.js";\n' }, "main.js"),
        /no module gone\.js/
    );
});

test("imports from the module's own folder and from the folder beside it, by their path", () => {
    const sources = {
        "shared/words.js": 'export const said = "shared";\n',
        "worker/read.js": 'import { said } from "../shared/words.js";\nexport const read = () => `read ${said}`;\n',
        "worker/main.js":
            'import { read } from "./read.js";\nimport { said } from "../shared/words.js";\n' +
            "globalThis.result = [read(), said];\n",
    };
    assert.deepEqual(run(worker_script(sources, "worker/main.js")), ["read shared", "shared"]);
    assert.throws(
        () => worker_script({ "main.js": 'import { x } from "../outside.js";\n' }, "main.js"),
        /main\.js: an import from outside/
    );
});

test("the page's Worker script: every module it needs, once each, and it runs", () => {
    const script = worker_script(page_modules(), "worker/worker.js");
    for (const name of [
        "worker/worker.js",
        "worker/readers.js",
        "worker/png.js",
        "worker/pixels.js",
        "worker/layout.js",
        "shared/kernel.js",
        "shared/byte_orders.js",
        "shared/header.js",
        "shared/protocol.js",
    ])
        assert.equal(script.split(`"${name}": function`).length, 2, name);
    assert.ok(!script.includes('"page/main.js"'));
    // It only listens until a message comes.
    let listening = null;
    vm.runInNewContext(script, {
        addEventListener: (type) => {
            listening = type;
        },
        performance,
    });
    assert.equal(listening, "message");
});
