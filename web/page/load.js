// Starts the page's modules from the copies that page_modules.js holds.
// Opened from disk, a page may not fetch module files (a file:// address
// has no origin to share them with), but it runs modules from blob:
// addresses it made itself; each module's imports of its neighbours are
// pointed at their blob: addresses the same way. The Worker's script is
// made from the same copies (bundle.js).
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

    import(address_of("main.js")).catch((error) => {
        document.getElementById("status").textContent = "The page could not start: " + error;
        document.body.dataset.state = "error";
    });
})();
