// The page's speed in headless chromium, each figure beside its floor in
// the same run (medians of 11 runs, after one warm-up):
//
//   - the kernel on 4096 × 4096 pixels in the module's memory: the scalar
//     and the SIMD module against a plain JavaScript loop doing the same
//     conversion (target: SIMD at least 4 × the loop);
//   - the page's own work for a 4096 × 4096 picture, from the decoded
//     bitmap to a ready download (laid out, flattened, converted, offered,
//     both views drawn) against reading the bitmap's pixels out alone
//     (drawn onto a canvas and getImageData; target: at most 3 × that).
//
//     node bench/web_bench.mjs [BUILD]     after cmake --workflow --preset web
//
// Prints "met" or "MISSED" for each target and exits 1 when one is missed,
// 77 without chromium or puppeteer-core.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const sources = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
if (process.argv[2])
    process.env.DROMLISH_WEB = path.resolve(process.argv[2]);
const { launch, page_url, skip_unless_ready } = await import(path.join(sources, "tests/web/browser.mjs"));
const { png } = await import(path.join(sources, "tests/web/png.mjs"));
skip_unless_ready();

const side = 4096, runs = 11;
const work = mkdtempSync(path.join(tmpdir(), "dromlish-bench-"));
const rgb = new Uint8Array(side * side * 3);
for (let i = 0; i < rgb.length; ++i)
    rgb[i] = (i * 2654435761) >>> 24;
const picture = path.join(work, "big.png");
writeFileSync(picture, png(side, side, 3, rgb));

const driver = await launch({ viewport: { width: 1200, height: 900 } });
let missed = false;
try {
    const page = await driver.browser.newPage();
    await page.goto(page_url());

    const kernel = await page.evaluate(async (pixels, runs) => {
        const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
        const from_hex = (text) => Uint8Array.from(text.match(/../g), (h) => parseInt(h, 16));
        const input = new Uint8Array(3 * pixels);
        for (let i = 0; i < input.length; ++i)
            input[i] = (i * 2654435761) >>> 24;
        const times = {};
        for (const name of ["scalar", "simd"]) {
            const { exports } = new WebAssembly.Instance(
                new WebAssembly.Module(from_hex(globalThis.dromlish_kernel_modules[name])), {});
            const base = (exports.__heap_base.value + 15) & ~15;
            exports.memory.grow(Math.ceil((base + 5 * pixels + 16) / 65536));
            new Uint8Array(exports.memory.buffer, base, 3 * pixels).set(input);
            const out = base + 3 * pixels;
            const t = [];
            for (let r = 0; r <= runs; ++r) {
                const start = performance.now();
                exports.pack(base, pixels, out);
                t.push(performance.now() - start);
            }
            times[name] = median(t.slice(1));
        }
        const output = new Uint8Array(2 * pixels);
        const t = [];
        for (let r = 0; r <= runs; ++r) {
            const start = performance.now();
            for (let p = 0, i = 0, o = 0; p < pixels; ++p, i += 3, o += 2) {
                const b = input[i], g = input[i + 1], red = input[i + 2];
                output[o] = (red & 0xf8) | (g >> 5);
                output[o + 1] = (((g >> 2) & 7) << 5) | (b >> 3);
            }
            t.push(performance.now() - start);
        }
        times.loop = median(t.slice(1));
        return times;
    }, side * side, runs);

    const mb = (ms) => (3 * side * side / 1e6 / (ms / 1000)).toFixed(0);
    console.log(`kernel, ${side} x ${side} pixels (input MB/s):`);
    for (const [name, ms] of Object.entries(kernel))
        console.log(`  ${name.padEnd(7)} ${ms.toFixed(1).padStart(7)} ms  ${mb(ms).padStart(6)} MB/s`);
    const speedup = kernel.loop / kernel.simd;
    const kernel_met = speedup >= 4;
    missed ||= !kernel_met;
    console.log(`  SIMD module / plain loop: ${speedup.toFixed(1)} x faster ` +
                `(target at least 4): ${kernel_met ? "met" : "MISSED"}`);

    // The page's own work, from its marks, and the floor in the same page.
    await (await page.$("#picture")).uploadFile(picture);
    const page_times = [], floor_times = [];
    for (let r = 0; r <= runs; ++r) {
        await page.evaluate(() => {
            performance.clearMarks();
            document.body.dataset.state = "";
            const rotation = document.getElementById("rotation");
            rotation.dispatchEvent(new Event("change"));
        });
        await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state),
                                   { timeout: 120000 });
        const times = await page.evaluate(async () => {
            const [decoded] = performance.getEntriesByName("dromlish-decoded");
            const [ready] = performance.getEntriesByName("dromlish-ready");
            const file = document.getElementById("picture").files[0];
            const image = await createImageBitmap(file, { colorSpaceConversion: "none",
                                                          premultiplyAlpha: "none" });
            const start = performance.now();
            const canvas = document.createElement("canvas");
            canvas.width = image.width;
            canvas.height = image.height;
            const context = canvas.getContext("2d", { willReadFrequently: true });
            context.drawImage(image, 0, 0);
            context.getImageData(0, 0, image.width, image.height);
            const floor = performance.now() - start;
            image.close();
            return { page: ready.startTime - decoded.startTime, floor, state: document.body.dataset.state };
        });
        if (times.state !== "ready")
            throw new Error("the page did not convert the picture");
        if (r > 0) {
            page_times.push(times.page);
            floor_times.push(times.floor);
        }
    }
    const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
    const [own, floor] = [median(page_times), median(floor_times)];
    const ratio = own / floor;
    const page_met = ratio <= 3;
    missed ||= !page_met;
    console.log(`page, ${side} x ${side} picture, decoded bitmap to ready download:`);
    console.log(`  page's own work ${own.toFixed(0)} ms, getImageData floor ${floor.toFixed(0)} ms: ` +
                `${ratio.toFixed(2)} x (target at most 3): ${page_met ? "met" : "MISSED"}`);
} finally {
    await driver.close();
    rmSync(work, { recursive: true, force: true });
}
process.exitCode = missed ? 1 : 0;
