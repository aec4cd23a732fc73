// The page's speed in headless chromium, each figure beside its floor in
// the same run (medians of 11 runs, after one warm-up):
//
//   - the kernel on 4096 × 4096 pixels in the module's memory: the scalar
//     and the SIMD module against a plain JavaScript loop doing the same
//     conversion (target: SIMD at least 4 × the loop);
//   - the page's own work in its Worker for a 4096 × 4096 PNG, from the
//     file's bytes read to a ready download (decoded, laid out, flattened,
//     converted, offered, both views drawn) against the browser's own
//     getImageData floor: the browser's decode of it drawn onto a canvas
//     and read out (target: at most 3 × that);
//   - the time from choosing that PNG to a ready download, beside the
//     browser's own decode of it (createImageBitmap);
//   - the longest task on the page's thread meanwhile (Long Tasks API;
//     target: at most 150 ms), and what starting a Worker costs.
//
//     node bench/web_bench.mjs [--quick] [BUILD]    after cmake --workflow --preset web
//
// Prints "met" or "MISSED" for each target and exits 1 when one is missed,
// 77 without chromium or puppeteer-core. --quick runs once on smaller
// pictures and checks no target: the web workflow runs it so, to see that
// it runs to its end.
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

const sources = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const args = process.argv.slice(2);
const quick = args[0] === "--quick";
const build = args[quick ? 1 : 0];
if (build)
    process.env.DROMLISH_WEB = path.resolve(build);
process.env.DROMLISH_BROWSER = "chromium";
const { launch, page_url, skip_unless_ready } = await import(path.join(sources, "tests/web/browser.mjs"));
const { png } = await import(path.join(sources, "tests/web/png.mjs"));
skip_unless_ready();

const side = quick ? 512 : 4096, runs = quick ? 1 : 11;
const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const work = mkdtempSync(path.join(tmpdir(), "dromlish-bench-"));
const rgb = new Uint8Array(side * side * 3);
for (let i = 0; i < rgb.length; ++i)
    rgb[i] = (i * 2654435761) >>> 24;
const picture = path.join(work, "big.png");
writeFileSync(picture, png(side, side, 3, rgb));

const driver = await launch({ viewport: { width: 1200, height: 900 } });
let missed = false;
function target(met, text) {
    if (!quick)
        missed ||= !met;
    return `${text}: ${quick ? "not checked (--quick)" : met ? "met" : "MISSED"}`;
}
try {
    const page = await driver.browser.newPage();
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);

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
    }, 4096 * 4096 / (quick ? 64 : 1), runs);

    const kernel_side = quick ? 512 : 4096;
    const mb = (ms) => (3 * kernel_side * kernel_side / 1e6 / (ms / 1000)).toFixed(0);
    console.log(`kernel, ${kernel_side} x ${kernel_side} pixels (input MB/s):`);
    for (const [name, ms] of Object.entries(kernel))
        console.log(`  ${name.padEnd(7)} ${ms.toFixed(1).padStart(7)} ms  ${mb(ms).padStart(6)} MB/s`);
    const speedup = kernel.loop / kernel.simd;
    console.log("  " + target(speedup >= 4, `SIMD module / plain loop: ${speedup.toFixed(1)} x faster (target at least 4)`));

    // What a Worker costs to start: made, its kernel loaded, answering.
    const start_cost = await page.evaluate(async () => {
        const start = performance.now();
        const worker = new Worker(globalThis.dromlish_worker_address);
        const modules = globalThis.dromlish_kernel_modules;
        const from_hex = (text) => Uint8Array.from(text.match(/../g), (h) => parseInt(h, 16));
        await new Promise((resolve) => {
            worker.onmessage = resolve;
            worker.postMessage({ kernels: { scalar: from_hex(modules.scalar), simd: from_hex(modules.simd) } });
        });
        worker.terminate();
        return performance.now() - start;
    });

    // The page's runs, each started as a new choice of the same file, the
    // longest task on the page's thread watched meanwhile.
    await page.evaluate(() => {
        globalThis.bench_longest = 0;
        new PerformanceObserver((list) => {
            for (const entry of list.getEntries())
                globalThis.bench_longest = Math.max(globalThis.bench_longest, entry.duration);
        }).observe({ type: "longtask" });
    });
    await (await page.$("#picture")).uploadFile(picture);
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), { timeout: 120000 });
    const rows = [];
    for (let r = 0; r <= runs; ++r) {
        await page.evaluate(() => {
            performance.clearMarks();
            performance.clearMeasures();
            globalThis.bench_longest = 0;
            document.body.dataset.state = "";
            performance.mark("bench-chosen");
            document.getElementById("rotation").dispatchEvent(new Event("change"));
        });
        await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state),
                                   { timeout: 120000 });
        // Let a long task that ended with the run be reported.
        await new Promise((resolve) => setTimeout(resolve, 100));
        const times = await page.evaluate(async () => {
            const entry = (name) => performance.getEntriesByName(name)[0];
            const ready = entry("dromlish-ready").startTime - entry("bench-chosen").startTime;
            const work = entry("dromlish-work").duration, decode = entry("dromlish-decode").duration;
            const longest = globalThis.bench_longest;
            return { ready, work, decode, longest, state: document.body.dataset.state };
        });
        if (times.state !== "ready")
            throw new Error("the page did not convert the picture");
        rows.push(times);
    }
    // The floors, on the page's thread: the browser's decode of the file,
    // then its pixels drawn and read out.
    const floors = [];
    const picture_bytes = (await import("node:fs")).readFileSync(picture).toString("base64");
    for (let r = 0; r <= runs; ++r) {
        floors.push(await page.evaluate(async (base64) => {
            const blob = new Blob([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], { type: "image/png" });
            const start = performance.now();
            const image = await createImageBitmap(blob, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
            const decoded = performance.now();
            const canvas = new OffscreenCanvas(image.width, image.height);
            const context = canvas.getContext("2d", { willReadFrequently: true });
            context.drawImage(image, 0, 0);
            context.getImageData(0, 0, image.width, image.height);
            const read = performance.now();
            image.close();
            return { decode: decoded - start, read_out: read - decoded };
        }, picture_bytes));
    }
    const measured = rows.slice(quick ? 0 : 1), floor_runs = floors.slice(quick ? 0 : 1);
    const m = (key) => median(measured.map((row) => row[key]));
    const f = (key) => median(floor_runs.map((row) => row[key]));
    const [work_ms, floor_ms] = [m("decode") + m("work"), f("decode") + f("read_out")];
    console.log(`page, ${side} x ${side} PNG, in its Worker:`);
    console.log(`  file read to ready download ${work_ms.toFixed(0)} ms (decode ${m("decode").toFixed(0)} ms, ` +
                `the rest ${m("work").toFixed(0)} ms)`);
    console.log(`  getImageData floor ${floor_ms.toFixed(0)} ms (the browser's decode ${f("decode").toFixed(0)} ms, ` +
                `drawn and read out ${f("read_out").toFixed(0)} ms)`);
    console.log("  " + target(work_ms <= 3 * floor_ms, `page / floor: ${(work_ms / floor_ms).toFixed(2)} x (target at most 3)`));
    console.log(`  chosen to ready download ${m("ready").toFixed(0)} ms, beside the browser's own decode ` +
                `${f("decode").toFixed(0)} ms`);
    const longest = Math.max(...measured.map((row) => row.longest));
    console.log("  " + target(longest <= 150, `longest task on the page's thread ${longest.toFixed(0)} ms ` +
                                              "(target at most 150; 0: none over 50)"));
    console.log(`  a Worker started, its kernel loaded: ${start_cost.toFixed(1)} ms`);
} finally {
    await driver.close();
    rmSync(work, { recursive: true, force: true });
}
process.exitCode = missed ? 1 : 0;
