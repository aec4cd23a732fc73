// The page's side of its Workers (worker/worker.js; the messages are
// shared/protocol.js's): each run of the conversion,
// and each making of a C header, in a Worker started for it and ended as
// soon as it has handed its result over, so that nothing of its working
// memory outlives it. The kernel's module is compiled once, by the page,
// and handed to each Worker compiled. A run started while another is going
// ends the other's Worker, which stops its work at once.

import { convert as convert_message, make_header as header_message, words_of } from "../shared/protocol.js";
import { view as view_message } from "../shared/protocol.js";

// Rejects a run that a newer one has replaced, or that was cancelled.
export class Cancelled extends Error {}

// script: the Worker's address; module: the kernel's WebAssembly.Module.
export function converter(script, module) {
    let running = null; // { worker, reject } of the run going, if any
    let header_running = null;
    let view_running = null;

    // Resolves to the Worker's answer to message, its transfers taken;
    // rejects with the words of its problem. on_progress(message) is told
    // of each progress message meanwhile.
    function job(message, on_progress = () => {}) {
        const worker = new Worker(script);
        let settle = null;
        const answer = new Promise((resolve, reject) => {
            settle = { resolve, reject };
            worker.addEventListener("message", ({ data }) => {
                if (data.kind === "progress") return on_progress(data);
                worker.terminate();
                if (data.kind === "failed") reject(new Error(words_of(data.problem)));
                else resolve(data);
            });
            worker.addEventListener("error", (event) => {
                event.preventDefault();
                worker.terminate();
                reject(new Error(words_of({ code: "worker_stopped", reason: event.message })));
            });
        });
        worker.postMessage(message);
        return {
            answer,
            end() {
                worker.terminate();
                settle.reject(new Cancelled());
            },
        };
    }

    return {
        // Resolves to the Worker's { pictures } for files ([{ file,
        // format }]) and settings; on_progress as job() takes it.
        async convert(settings, files, on_progress) {
            running?.end();
            view_running?.end();
            const current = (running = job(convert_message(module, settings, files), on_progress));
            try {
                return { pictures: (await current.answer).pictures };
            } finally {
                if (running === current) running = null;
            }
        },
        // Resolves to the header's Blob of arrays ([{ name, saved, width,
        // height, frames, source }]); one still being made is dropped.
        // names: the names the libraries declare.
        async make_header(options, arrays, names) {
            header_running?.end();
            const current = (header_running = job(header_message(module, options, arrays, [...names])));
            try {
                return (await current.answer).header;
            } finally {
                if (header_running === current) header_running = null;
            }
        },
        // Resolves to an area ({ frame, x0, y0, w, h }) of the 3-byte
        // pixels of file's ({ file, format }) panel, made again from it;
        // one still being made is dropped.
        async view(settings, file, area) {
            view_running?.end();
            const current = (view_running = job(view_message(module, settings, file, area)));
            try {
                return new Uint8Array((await current.answer).pixels);
            } finally {
                if (view_running === current) view_running = null;
            }
        },
        drop_header() {
            header_running?.end();
        },
        // Ends the run and the header going, if any.
        cancel() {
            running?.end();
            header_running?.end();
        },
    };
}
