// The page's side of its Workers (worker.js): each run of the conversion,
// and each making of a C header, in a Worker started for it and ended as
// soon as it has handed its result over, so that nothing of its working
// memory outlives it. The kernel's module is compiled once, by the page,
// and handed to each Worker compiled. A run started while another is going
// ends the other's Worker, which stops its work at once.

import { sentence } from "./decode.js";

// Rejects a run that a newer one has replaced.
export class Cancelled extends Error {}

// script: the Worker's address; module: the kernel's WebAssembly.Module.
export function converter(script, module) {
    let running = null;  // { worker, reject } of the run going, if any
    let header_running = null;

    // Resolves to the Worker's answer to message, its transfers taken;
    // ended: what end() of the job calls.
    function job(message) {
        const worker = new Worker(script);
        let settle = null;
        const answer = new Promise((resolve, reject) => {
            settle = { resolve, reject };
            worker.addEventListener("message", ({ data }) => {
                worker.terminate();
                if (data.error !== undefined)
                    reject(new Error(data.error));
                else
                    resolve(data);
            });
            worker.addEventListener("error", (event) => {
                event.preventDefault();
                worker.terminate();
                reject(new Error(sentence(`The page's worker stopped: ${event.message || "no reason given"}`)));
            });
        });
        worker.postMessage({ ...message, kernel: module });
        return {
            answer,
            end() {
                worker.terminate();
                settle.reject(new Cancelled());
            },
        };
    }

    return {
        // Resolves to the Worker's { done } for files ([{ file, format }])
        // and settings.
        async run(settings, files) {
            running?.end();
            const current = running = job({ run: settings, files });
            try {
                return (await current.answer).done;
            } finally {
                if (running === current)
                    running = null;
            }
        },
        // Resolves to the header's Blob of arrays ([{ name, saved, width,
        // height, frames, source }]); one still being made is dropped.
        // names: the names the libraries declare.
        async header(options, arrays, names) {
            header_running?.end();
            const current = header_running = job({ header: options, arrays, names });
            try {
                return (await current.answer).header;
            } finally {
                if (header_running === current)
                    header_running = null;
            }
        },
        drop_header() {
            header_running?.end();
        },
    };
}
