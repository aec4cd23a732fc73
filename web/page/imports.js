// The one reading of the page's import lines, for the loader (load.js),
// which points them at the modules' blob: addresses, and for the Worker's
// script (bundle.js), which takes what they name from the modules it
// holds. Modules are named by their path in web/ ("worker/png.js"); an
// import names its module from the importer's folder ("./pixels.js",
// "../shared/kernel.js"). The lines are of the one form the page writes,
// each on one line; any other is refused, so that nothing is silently
// left out. Imports nothing itself, so that the loader can start it first.

const import_line = /^import\s*\{([^}]*)\}\s*from\s*"(\.\.?\/[\w./-]+\.js)";[ \t]*$/;

// The name of the module that path names from the module name.
export function resolved(name, path) {
    const parts = name.split("/").slice(0, -1);
    for (const part of path.split("/")) {
        if (part === "..") {
            if (parts.length === 0) throw new Error(`${name}: an import from outside the page's modules: ${path}`);
            parts.pop();
        } else if (part !== ".") {
            parts.push(part);
        }
    }
    return parts.join("/");
}

// What one line of module name imports: null for a line that is no
// import, else { names: ["a", "b as c"], module: the module's name }.
export function import_of_line(name, line) {
    if (!/^import\b/.test(line)) return null;
    const found = import_line.exec(line);
    if (!found) throw new Error(`${name}: an import of a form the page does not load: ${line}`);
    return {
        names: found[1]
            .split(",")
            .map((name) => name.trim())
            .filter(Boolean),
        module: resolved(name, found[2]),
    };
}
