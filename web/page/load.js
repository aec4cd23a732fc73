// Starts the page's modules from the copies that page_modules.js holds.
// Opened from disk, a page may not fetch module files (a file:// address
// has no origin to share them with), but it runs modules from blob:
// addresses it made itself; each module's imports of its neighbours are
// pointed at their blob: addresses the same way, by the import lines'
// reader (imports.js, which imports nothing and so starts first). The
// Worker's script is made from the same copies (bundle.js).
"use strict";
(function () {
    const sources = globalThis.dromlish_page_modules;
    const address = (text) => URL.createObjectURL(new Blob([text], { type: "text/javascript" }));

    import(address(sources["page/imports.js"]))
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
