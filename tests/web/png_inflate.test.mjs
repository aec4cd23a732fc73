// The Worker's PNG reader on a highly compressible picture: the inflate's
// output must be taken as it comes, and the compressed bytes fed to it
// only as fast as its output is taken, so that what it holds stays near a
// small piece of input inflated, whatever the file's ratio. The inflate
// here does as the browsers' DecompressionStream does: each piece of input
// it is given is inflated whole at once, its output queued however much
// is already waiting; the queue's greatest length is what it held.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { fileURLToPath, pathToFileURL } from "node:url";
import { createInflate } from "node:zlib";
import { png } from "./png.mjs";

const here = path.dirname(fileURLToPath(import.meta.url));
const web = path.resolve(process.env.DROMLISH_WEB || "build/web");
const load = (module) => import(pathToFileURL(path.join(here, "../../web", module)).href);
const { kernel_of } = await load("shared/kernel.js");
const { png_chunks, png_header, png_pixels } = await load("worker/png.js");

// The most the inflate may hold: a piece of input of 32 KiB inflates to
// at most 33 MiB.
const bound = 40 * 2 ** 20;

let held = 0;
globalThis.DecompressionStream = class {
    constructor(format) {
        assert.equal(format, "deflate");
        const inflater = createInflate();
        let queue,
            output = [];
        inflater.on("data", (data) => output.push(new Uint8Array(data)));
        // All that a piece of input gave, queued at once.
        const give = () => {
            for (const piece of output) queue.enqueue(piece);
            output = [];
            held = Math.max(held, -queue.desiredSize);
        };
        const stream = new TransformStream(
            {
                start(controller) {
                    queue = controller;
                },
                transform: (chunk) =>
                    new Promise((done, fail) =>
                        inflater.write(chunk, (error) => (error ? fail(error) : (give(), done())))
                    ),
                flush: () => new Promise((done) => inflater.end(() => (give(), done()))),
            },
            undefined,
            new ByteLengthQueuingStrategy({ highWaterMark: 0 })
        );
        inflater.on("error", (error) => queue.error(error));
        this.writable = stream.writable;
        this.readable = stream.readable;
    }
};

test("an all-black PNG of 192 MB of rows read down to 1/16: the inflate holds at most 40 MiB at once", async () => {
    const side = 8000; // 8000 × (3 × 8000 + 1) bytes of rows inflated
    const file = png(side, side, 3, new Uint8Array(3 * side * side));
    const chunks = png_chunks(file);
    const header = png_header(chunks);
    const kernel = kernel_of(readFileSync(path.join(web, "kernel", "kernel_scalar.wasm")));
    held = 0;
    const out = await png_pixels(header, chunks, kernel, { form: "four", reduce: 16 }, [0, 0, 0]);
    assert.deepEqual([out.width, out.height], [Math.ceil(side / 16), Math.ceil(side / 16)]);
    const pixels = kernel.bytes(out.address, 4 * out.width * out.height);
    assert.ok(
        pixels.every((v, i) => v === (i % 4 === 3 ? 255 : 0)),
        "every pixel black and opaque"
    );
    assert.ok(held <= bound, `the inflate held ${Math.round(held / 2 ** 20)} MiB at once`);
});
