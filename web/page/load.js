// Starts the page's modules from the copies that page_modules.js holds,
// gzipped in base64 with the reserved names' list (web/embed.cmake): the
// browser's DecompressionStream inflates them first, and the page keeps
// them as globalThis.dromlish_page_modules ({ name: source }, from which
// main.js makes the Worker's script) and dromlish_page_data.
// Opened from disk, a page may not fetch module files (a file:// address
// has no origin to share them with), but it runs modules from blob:
// addresses it made itself; each module's imports of its neighbours are
// pointed at their blob: addresses the same way, by the import lines'
// reader (imports.js, which imports nothing and so starts first). The
// Worker's script is made from the same copies (bundle.js).
"use strict";
(function () {
    const address = (text) => URL.createObjectURL(new Blob([text], { type: "text/javascript" }));
    const packed = Uint8Array.from(atob(globalThis.dromlish_page_packed), (c) => c.charCodeAt(0));
    let sources;

    new Response(new Blob([packed]).stream().pipeThrough(new DecompressionStream("gzip")))
        .json()
        .then(({ modules, reserved_names }) => {
            sources = globalThis.dromlish_page_modules = modules;
            globalThis.dromlish_page_data = { reserved_names };
            return import(address(sources["page/imports.js"]));
        })
        .then(({ import_of_line }) => {
            const addresses = {};
            function address_of(name) {
                if (!(name in addresses)) {
                    addresses[name] = address(
                        sources[name]
                            .split("\n")
                            .map((line) => {
                                const found = import_of_line(name, line);
                                return found
                                    ? `import { ${found.names.join(", ")} } from "${address_of(found.module)}";`
                                    : line;
                            })
                            .join("\n")
                    );
                }
                return addresses[name];
            }
            return import(address_of("page/main.js"));
        })
        .catch((error) => {
            document.getElementById("status").textContent = "The page could not start: " + error;
            document.body.dataset.state = "error";
        });
})();
