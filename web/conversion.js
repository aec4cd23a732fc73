// The page's side of its Worker (worker.js): a run of the conversion, or
// the making of a C header, each answered by a promise. A run started
// while another is going ends the other's Worker, so that its work stops
// at once, and starts a fresh one.

// Rejects a run that a newer one has replaced.
export class Cancelled extends Error {}

// A Worker, its kernel loaded from kernels unless null.
function start(script, kernels, on_kernel) {
    const worker = new Worker(script);
    let pending = null;
    let failure = null;  // why the Worker stopped, once it has
    worker.addEventListener("message", ({ data }) => {
        if (data.kernel !== undefined) {
            on_kernel?.(data.kernel);
            return;
        }
        const answer = pending;
        pending = null;
        if (data.error !== undefined)
            answer?.reject(new Error(data.error));
        else
            answer?.resolve(data);
    });
    worker.addEventListener("error", (event) => {
        event.preventDefault();
        failure = new Error(`The page's worker stopped: ${event.message || "no reason given"}.`);
        pending?.reject(failure);
        pending = null;
    });
    if (kernels)
        worker.postMessage({ kernels });
    return {
        busy: () => pending !== null,
        failed: () => failure !== null,
        ask(message) {
            return new Promise((resolve, reject) => {
                if (failure)
                    return reject(failure);
                pending = { resolve, reject };
                worker.postMessage(message);
            });
        },
        end() {
            worker.terminate();
            pending?.reject(new Cancelled());
            pending = null;
        },
    };
}

// script: the Worker's address; kernels: { scalar, simd } module bytes;
// on_kernel(name) is told the kernel's variant once it is loaded.
export function converter(script, kernels, on_kernel) {
    let runner = start(script, kernels, on_kernel);
    let header_maker = null;
    return {
        // Resolves to the worker's { done } for file and settings.
        async run(settings, file) {
            if (runner.busy() || runner.failed()) {
                runner.end();
                runner = start(script, kernels);
            }
            return (await runner.ask({ run: settings, file })).done;
        },
        // Resolves to the header's Blob; one still being made is dropped.
        async header(options, saved, width, height) {
            header_maker?.end();
            // A header needs no kernel.
            const maker = header_maker = start(script, null);
            try {
                return (await maker.ask({ header: options, saved, width, height })).header;
            } finally {
                maker.end();
            }
        },
        drop_header() {
            header_maker?.end();
        },
    };
}
