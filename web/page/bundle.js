// The Worker's script, made from the page's own modules: Chromium starts
// no module Worker from a blob: address of a page opened from disk, so the
// Worker runs one classic script, and in it each module is a function of
// its own, run once, the first time a neighbour imports it. A module's
// top-level names stay inside its function; what it exports is what its
// function returns, and what it imports is taken from that.
//
// The modules' import and export lines are of the few forms the page
// writes, each on one line (imports.js reads the imports); any other is
// refused, so that nothing is silently left out.
import { import_of_line } from "./imports.js";

const export_line = /^export\s+(?:async\s+)?(?:function\*?|const|let|class)\s+([A-Za-z_$][\w$]*)/;

// The body of one module as a function's: its imports as constants taken
// from import_of, its exports returned.
function scoped(name, source) {
    const imports = [],
        exports = [],
        lines = [];
    for (const line of source.split("\n")) {
        const found = import_of_line(name, line);
        if (found) {
            const names = found.names.map((name) => name.replace(/^([\w$]+)\s+as\s+([\w$]+)$/, "$1: $2"));
            imports.push(found.module);
            lines.push(`const { ${names.join(", ")} } = import_of(${JSON.stringify(found.module)});`);
        } else if (/^export\b/.test(line)) {
            const exported = export_line.exec(line);
            if (!exported) throw new Error(`${name}: an export the Worker's script cannot take: ${line}`);
            exports.push(exported[1]);
            lines.push(line.replace(/^export\s+/, ""));
        } else {
            lines.push(line);
        }
    }
    return { imports, text: `function (import_of) {\n${lines.join("\n")}\nreturn { ${exports.join(", ")} };\n}` };
}

// The classic script that runs the module entry of sources ({ name:
// source text }) and every module it imports, each in a scope of its own.
export function worker_script(sources, entry) {
    const functions = [];
    const placed = new Set();
    (function place(name) {
        if (placed.has(name)) return;
        if (!(name in sources)) throw new Error(`no module ${name}`);
        placed.add(name);
        const { imports, text } = scoped(name, sources[name]);
        imports.forEach(place);
        functions.push(`${JSON.stringify(name)}: ${text}`);
    })(entry);
    return `"use strict";
(function () {
const modules = {
${functions.join(",\n")}
};
const done = {};
function import_of(name) {
    if (!(name in done))
        done[name] = modules[name](import_of);
    return done[name];
}
import_of(${JSON.stringify(entry)});
})();
`;
}
