// Starts the page's modules from the copies that page_modules.js holds.
// Opened from disk, a page may not fetch module files (a file:// address
// has no origin to share them with), but it runs modules from blob:
// addresses it made itself; each module's imports of its neighbours are
// pointed at their blob: addresses the same way.
//
// The Worker is started the same way, from one classic script: Chromium
// starts no module Worker from a blob: address of a page opened from
// disk, and a Worker there fetches nothing. Its modules are put one after
// another in the order their imports need, their import lines and export
// words taken out; their top-level names are kept apart for that.
"use strict";
(function () {
    const sources = globalThis.dromlish_page_modules;
    const addresses = {};
    const neighbour = /^(import\b[^;]*?\bfrom\s*")\.\/([\w-]+\.js)(";)/gm;

    function address_of(name) {
        if (!(name in addresses)) {
            const text = sources[name].replace(neighbour,
                (all, head, dependency, tail) => head + address_of(dependency) + tail);
            addresses[name] = URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
        }
        return addresses[name];
    }

    function script_of(name, placed) {
        if (placed.has(name))
            return "";
        placed.add(name);
        let text = "";
        for (const [, , dependency] of sources[name].matchAll(neighbour))
            text += script_of(dependency, placed);
        return text + sources[name].replace(neighbour, "").replace(/^export /gm, "") + "\n";
    }

    globalThis.dromlish_worker_address = URL.createObjectURL(
        new Blob(["\"use strict\";\n" + script_of("worker.js", new Set())], { type: "text/javascript" }));
    import(address_of("main.js")).catch((error) => {
        document.getElementById("status").textContent = "The page could not start: " + error;
        document.body.dataset.state = "error";
    });
})();
