// The page's speed and memory in headless Chromium and Firefox (no GPU, as
// CI runs them), as a user meets them: each figure with its spread, and
// beside its floor in the same run.
//
//   - a 4096 × 4096 PNG saved by ImageMagick as it saves one by default
//     (adaptive filtering: its rows use all five filters), chosen in a
//     fresh tab (the first run there) and chosen again in the same tab
//     (warm re-runs), the views shown: the time from the choice to a
//     ready download, the page's own work in its Worker (from the file's
//     bytes read to the download and the views' pixels handed over), and
//     the longest task on the page's thread meanwhile (Chromium: the Long
//     Tasks API; Firefox, which has none: the longest gap between two
//     animation frames). Targets: no task over 100 ms; the page's work,
//     less what the browser's DecompressionStream alone takes to inflate
//     the file, at most 1 × the getImageData floor (the browser's own
//     decode of the file drawn onto a canvas and read out) in Chromium,
//     1.5 × in Firefox;
//   - the memory the page's processes hold (resident; Chromium's
//     renderers, Firefox's tab processes; all of the browser's beside) 3 s
//     after a run onto an 8192 × 8192 panel, each in a browser of its own
//     (target: at most half of what the page before its screen-sized views
//     held, as measured here: 2,424 MiB in Chromium, 2,367 in Firefox);
//   - the kernel on 4096 × 4096 pixels: the SIMD and the scalar module
//     against a plain JavaScript loop (target: SIMD at least 4 × the loop);
//   - the shipped page's size (target: at most 170,000 bytes).
//
// and under load, in both browsers, each figure over what all of the
// browser's processes held just before (resident: the browser's own
// process keeps part of what a page holds, in Chromium its Blobs), the
// targets met in every run:
//   - the memory held 3 s after a run onto 8192 × 8192, 4096 × 4096 and
//     16384 × 1024 panels (the 4096 × 4096 PNG above, fitted whole), each
//     in a browser of its own (target: at most the bytes offered, 2 a
//     pixel, plus 64 MiB);
//   - the peak while a 46000 × 46000 all-black PNG is read onto 320 × 240,
//     the browser's processes sampled every 50 ms (target: at most 512 MiB
//     over idle);
//   - the memory 3 s after the 30th of 30 runs of the 4096 × 4096 PNG in a
//     row in one tab, two copies of it chosen in turn (target: within 64
//     MiB of 3 s after the first);
//   - the longest gap between two animation frames on the page's thread
//     on a 30000 × 30000 PNG onto a panel 8192 wide (8192 × 8192, its
//     shape) and a 16000 × 16000 PNG onto 8000 × 8000, each chosen in a
//     fresh tab (target: no gap over 100 ms).
//
//     node bench/web_bench.mjs [--quick] [--speed | --load] [--baseline OLD_BUILD] [BUILD]
//
// --speed measures only the figures of the first list, --load only those
// under load; both lists without either.
// BUILD is the web build (build/web); with --baseline, the page of another
// build (an earlier commit's, say) is measured side by side, run for run
// in turn with this one, its figures on rows of their own, and the memory
// it holds beside this page's. Prints "met" or "MISSED"
// for each target and exits 1 when one is missed, 77 without the
// browsers, puppeteer-core or ImageMagick. --quick runs once on smaller
// pictures (under load: small panels and pictures, short waits) and checks
// no target: the web workflow runs it so, to see that it runs to its end.
import { execFileSync } from "node:child_process";
import {
    closeSync,
    copyFileSync,
    existsSync,
    mkdtempSync,
    openSync,
    readFileSync,
    readdirSync,
    rmSync,
    statSync,
    writeFileSync,
    writeSync,
} from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";

/* global bench -- the watchers' figures in the page, set up by open_tab */
import { createDeflate } from "node:zlib";

// Half of what the page's processes held 3 s after a run onto 8192 x 8192
// before the views were drawn at their boxes' size (measured here, MiB).
const memory_bound_mib = { chromium: 2424 / 2, firefox: 2367 / 2 };

const sources = path.dirname(path.dirname(fileURLToPath(import.meta.url)));
const args = process.argv.slice(2);
const quick = args.includes("--quick");
const speed = !args.includes("--load"),
    under_load = !args.includes("--speed");
const baseline_at = args.indexOf("--baseline");
const baseline = baseline_at >= 0 ? path.resolve(args[baseline_at + 1]) : null;
// BUILD: the first argument that is neither an option nor --baseline's.
const build = path.resolve(
    args.filter((a, i) => !a.startsWith("--") && (baseline_at < 0 || i !== baseline_at + 1))[0] || "build/web"
);
process.env.DROMLISH_WEB = build;
const { SKIP, launch, page_url, skip_unless_ready } = await import(path.join(sources, "tests/web/browser.mjs"));
const { chunk } = await import(path.join(sources, "tests/web/png.mjs"));
skip_unless_ready(["chromium", "firefox"]);
const convert = ["/usr/bin/convert", "/usr/local/bin/convert"].find((p) => existsSync(p));
if (!convert) {
    console.log("SKIP: ImageMagick's convert not found");
    process.exit(SKIP);
}

const side = quick ? 512 : 4096,
    panel_side = quick ? 1024 : 8192;
const first_runs = quick ? 1 : 5,
    warm_runs = quick ? 1 : 7,
    floor_runs = quick ? 1 : 7;
const builds = [["this page", build], ...(baseline ? [["baseline", baseline]] : [])];
const browsers = ["chromium", "firefox"];
const work = mkdtempSync(path.join(tmpdir(), "dromlish-bench-"));
// Under load: the panels the memory is measured on, the all-black
// picture, the runs in a row, the scaled runs (picture's side, panel),
// how often each is measured, how long the page is left before and after.
const load = quick
    ? {
          panels: [
              [1024, 1024],
              [512, 512],
              [2048, 128],
          ],
          black: 4000,
          series: 3,
          scaled: [
              [3000, [1024, null]],
              [1600, [800, 800]],
          ],
          repeats: 1,
          settle_ms: 500,
      }
    : {
          panels: [
              [8192, 8192],
              [4096, 4096],
              [16384, 1024],
          ],
          black: 46000,
          series: 30,
          scaled: [
              [30000, [8192, null]],
              [16000, [8000, 8000]],
          ],
          repeats: 3,
          settle_ms: 3000,
      };

// The picture: bands of 32 rows of ramps across, ramps down, smooth
// waves, noise and edges, so that ImageMagick's adaptive filtering picks
// every filter.
function make_picture(at) {
    const rgb = new Uint8Array(side * side * 3);
    let x = 12345;
    const random = () => {
        x ^= x << 13;
        x >>>= 0;
        x ^= x >>> 17;
        x ^= x << 5;
        x >>>= 0;
        return x & 255;
    };
    for (let y = 0; y < side; ++y) {
        const band = Math.floor(y / 32) % 5;
        for (let i = 0, o = 3 * y * side; i < side; ++i, o += 3) {
            const wave = 128 + 100 * Math.sin(i / 37) * Math.cos(y / 23);
            const edge = ((i >> 3) ^ (y >> 3)) & 1 ? 230 : 20;
            rgb.set(
                [
                    [i & 255, (i >> 4) & 255, 128],
                    [y & 255, 200, (y * 3) & 255],
                    [wave, 255 - wave, (wave + i / 16) & 255],
                    [random(), random(), random()],
                    [edge, edge, 255 - edge],
                ][band],
                o
            );
        }
    }
    writeFileSync(`${at}.rgb`, rgb);
    execFileSync(convert, ["-size", `${side}x${side}`, "-depth", "8", `rgb:${at}.rgb`, at]);
    rmSync(`${at}.rgb`);
}
const picture = path.join(work, "picture.png");
make_picture(picture);

// A PNG of side x side 8-bit RGB pixels, rows unfiltered, deflated as
// they are written so that no picture is held whole: row_at(y) is row y's
// bytes, its filter byte first, left as it is until the file is written.
async function write_png(at, side, row_at) {
    const file = openSync(at, "w");
    const header = Buffer.alloc(13);
    header.writeUInt32BE(side, 0);
    header.writeUInt32BE(side, 4);
    header[8] = 8;
    header[9] = 2;
    writeSync(file, Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]));
    writeSync(file, chunk("IHDR", header));
    const deflate = createDeflate({ level: 6, chunkSize: 1 << 20 });
    deflate.on("data", (data) => writeSync(file, chunk("IDAT", data)));
    const ended = new Promise((resolve, reject) => deflate.on("end", resolve).on("error", reject));
    for (let y = 0; y < side; ++y) {
        if (!deflate.write(row_at(y))) await new Promise((resolve) => deflate.once("drain", resolve));
    }
    deflate.end();
    await ended;
    writeSync(file, chunk("IEND", Buffer.alloc(0)));
    closeSync(file);
}
// All black.
function black_png(at, side) {
    const row = Buffer.alloc(3 * side + 1);
    return write_png(at, side, () => row);
}
// Diagonal ramps, changing every 16 rows, so that a scaled run has
// something to smooth.
function ramps_png(at, side) {
    const rows = Array.from({ length: 64 }, (_, k) => {
        const row = Buffer.alloc(3 * side + 1);
        for (let x = 0; x < side; ++x) row.set([(x + 4 * k) & 255, (x >> 4) & 255, (k * 4) & 255], 1 + 3 * x);
        return row;
    });
    return write_png(at, side, (y) => rows[(y >> 4) & 63]);
}

const median = (xs) => [...xs].sort((a, b) => a - b)[xs.length >> 1];
const spread = (xs, digits = 0) => {
    const sorted = [...xs].sort((a, b) => a - b);
    const f = (v) => v.toFixed(digits);
    return xs.length === 1 ? f(sorted[0]) : `${f(median(xs))} (${f(sorted[0])}–${f(sorted.at(-1))})`;
};
let missed = false;
function target(met, text) {
    if (!quick) missed ||= !met;
    return `${text}: ${quick ? "not checked (--quick)" : met ? "met" : "MISSED"}`;
}

// The page opened in a new tab, its kernel loaded, the watchers of the
// page's thread started.
async function open_tab(browser, dir) {
    const page = await browser.newPage();
    await page.goto(page_url(dir));
    await page.waitForFunction(() => document.body.dataset.kernel, { timeout: 60000 });
    await page.evaluate(() => {
        globalThis.bench = { longest_task: 0, longest_gap: 0 };
        try {
            new PerformanceObserver((list) => {
                for (const entry of list.getEntries())
                    bench.longest_task = Math.max(bench.longest_task, entry.duration);
            }).observe({ type: "longtask" });
            bench.long_tasks = true;
        } catch {
            bench.long_tasks = false;
        }
        bench.last = performance.now();
        const frame = (now) => {
            bench.longest_gap = Math.max(bench.longest_gap, now - bench.last);
            bench.last = now;
            requestAnimationFrame(frame);
        };
        requestAnimationFrame(frame);
    });
    return page;
}

// One run: start() makes the choice; resolves to its figures.
async function one_run(page, start) {
    // A tab behind another gets no animation frames and slower timers.
    await page.bringToFront();
    await page.evaluate(() => {
        performance.clearMarks();
        performance.clearMeasures();
        bench.longest_task = 0;
        bench.longest_gap = 0;
        bench.last = performance.now();
        document.body.dataset.state = "";
        performance.mark("bench-chosen");
    });
    await start();
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), {
        timeout: 300000,
        polling: 50,
    });
    // Let a long task or gap that ended with the run be reported, and the
    // views be drawn.
    await new Promise((resolve) => setTimeout(resolve, 300));
    const row = await page.evaluate(() => {
        const entry = (name) => performance.getEntriesByName(name)[0];
        return {
            state: document.body.dataset.state,
            status: document.getElementById("status").textContent,
            ready: entry("dromlish-ready").startTime - entry("bench-chosen").startTime,
            work: entry("dromlish-decode").duration + entry("dromlish-work").duration,
            task: bench.long_tasks ? bench.longest_task : null,
            gap: bench.longest_gap,
        };
    });
    if (row.state !== "ready") throw new Error(`the page did not convert the picture: ${row.status}`);
    return row;
}

const choose = (page, file) => async () => (await page.$("#picture")).uploadFile(file);
const choose_again = (page) => () =>
    page.evaluate(() => document.getElementById("rotation").dispatchEvent(new Event("change")));

// The floors, on the page's thread, from the file chosen in an input of
// the benchmark's own: the browser's decode drawn and read out, and the
// file's data inflated by DecompressionStream alone.
async function floors(page, file) {
    await page.evaluate(() => {
        const input = document.createElement("input");
        input.type = "file";
        input.id = "bench-file";
        document.body.append(input);
    });
    await (await page.$("#bench-file")).uploadFile(file);
    return page.evaluate(async () => {
        const file = document.getElementById("bench-file").files[0];
        let start = performance.now();
        const image = await createImageBitmap(file, { colorSpaceConversion: "none", premultiplyAlpha: "none" });
        const canvas = new OffscreenCanvas(image.width, image.height);
        const context = canvas.getContext("2d", { willReadFrequently: true });
        context.drawImage(image, 0, 0);
        context.getImageData(0, 0, image.width, image.height);
        const floor = performance.now() - start;
        image.close();
        const bytes = new Uint8Array(await file.arrayBuffer());
        const parts = [];
        for (let at = 8; at + 8 <= bytes.length;) {
            const length = new DataView(bytes.buffer).getUint32(at);
            if (String.fromCharCode(...bytes.subarray(at + 4, at + 8)) === "IDAT")
                parts.push(bytes.subarray(at + 8, at + 8 + length));
            at += 12 + length;
        }
        async function inflate(parts) {
            const start = performance.now();
            const reader = new Blob(parts).stream().pipeThrough(new DecompressionStream("deflate")).getReader();
            while (!(await reader.read()).done);
            return performance.now() - start;
        }
        const on_page = await inflate(parts);
        // The same in a Worker, where the page inflates.
        const script = URL.createObjectURL(
            new Blob([`onmessage = async ({ data }) => postMessage(await (${inflate})(data));`], {
                type: "text/javascript",
            })
        );
        const worker = new Worker(script);
        const in_worker = await new Promise((resolve) => {
            worker.onmessage = ({ data }) => resolve(data);
            worker.postMessage(parts);
        });
        worker.terminate();
        URL.revokeObjectURL(script);
        return { floor, inflate: on_page, inflate_worker: in_worker };
    });
}

// The kernel's speed on the page of dir, as the page ships it.
async function kernel_speed(page) {
    return page.evaluate(
        async (pixels, runs) => {
            const median = (xs) => xs.sort((a, b) => a - b)[xs.length >> 1];
            const bytes_of = (text) =>
                /^[0-9a-f]+$/.test(text)
                    ? Uint8Array.from(text.match(/../g), (h) => parseInt(h, 16))
                    : Uint8Array.from(atob(text), (c) => c.charCodeAt(0));
            const input = new Uint8Array(3 * pixels);
            for (let i = 0; i < input.length; ++i) input[i] = (i * 2654435761) >>> 24;
            const times = {};
            for (const name of ["scalar", "simd"]) {
                const { exports } = new WebAssembly.Instance(
                    new WebAssembly.Module(bytes_of(globalThis.dromlish_kernel_modules[name])),
                    {}
                );
                const base = (exports.__heap_base.value + 15) & ~15;
                exports.memory.grow(Math.ceil((base + 5 * pixels + 16) / 65536));
                new Uint8Array(exports.memory.buffer, base, 3 * pixels).set(input);
                const t = [];
                for (let r = 0; r <= runs; ++r) {
                    const start = performance.now();
                    exports.pack(base, pixels, base + 3 * pixels);
                    t.push(performance.now() - start);
                }
                times[name] = median(t.slice(1));
            }
            const output = new Uint8Array(2 * pixels);
            const t = [];
            for (let r = 0; r <= runs; ++r) {
                const start = performance.now();
                for (let p = 0, i = 0, o = 0; p < pixels; ++p, i += 3, o += 2) {
                    const b = input[i],
                        g = input[i + 1],
                        red = input[i + 2];
                    output[o] = (red & 0xf8) | (g >> 5);
                    output[o + 1] = (((g >> 2) & 7) << 5) | (b >> 3);
                }
                t.push(performance.now() - start);
            }
            times.loop = median(t.slice(1));
            return times;
        },
        side * side,
        quick ? 1 : 11
    );
}

// Resident memory of a browser's processes, in MiB: the page's (Chromium's
// renderers, Firefox's tab processes) and all of them.
function memory_of(browser_process) {
    const children = new Map();
    for (const entry of readdirSync("/proc")) {
        if (!/^\d+$/.test(entry)) continue;
        try {
            const stat = readFileSync(`/proc/${entry}/stat`, "utf8");
            const parent = Number(stat.slice(stat.lastIndexOf(")") + 2).split(" ")[1]);
            if (!children.has(parent)) children.set(parent, []);
            children.get(parent).push(Number(entry));
        } catch {
            // A process that ended meanwhile.
        }
    }
    let page = 0,
        all = 0;
    const walk = (pid) => {
        try {
            const rss = Number(/VmRSS:\s+(\d+)/.exec(readFileSync(`/proc/${pid}/status`, "utf8"))?.[1] || 0) / 1024;
            // Chromium sets its processes' titles: the arguments may stand
            // in one string.
            const command = readFileSync(`/proc/${pid}/cmdline`, "utf8").replace(/\0/g, " ");
            all += rss;
            if (/ --type=renderer /.test(command) || (/ -contentproc /.test(command) && / tab *$/.test(command)))
                page += rss;
        } catch {
            // As above.
        }
        for (const child of children.get(pid) || []) walk(child);
    };
    walk(browser_process.pid);
    return { page, all };
}

// The memory held 3 s after a run onto a panel of panel_side pixels a
// side, in a browser of its own.
async function memory_after_run(browser_name, dir) {
    const driver = await launch({ browser: browser_name, viewport: { width: 1280, height: 800 } });
    try {
        const page = await open_tab(driver.browser, dir);
        await new Promise((resolve) => setTimeout(resolve, 3000));
        const idle = memory_of(driver.browser.process());
        await page.evaluate((side) => {
            const control = document.getElementById("panel-width");
            control.value = String(side);
        }, panel_side);
        await one_run(page, choose(page, picture));
        const before = memory_of(driver.browser.process());
        await new Promise((resolve) => setTimeout(resolve, 3000));
        return { ...memory_of(driver.browser.process()), right_after: before, idle };
    } finally {
        await driver.close();
    }
}

const wait = (ms) => new Promise((resolve) => setTimeout(resolve, ms));
const over = (now, then) => ({ page: now.page - then.page, all: now.all - then.all });

// The panel's sides set as a user types them (null: left empty).
const set_panel = (page, [width, height]) =>
    page.evaluate(
        (width, height) => {
            document.getElementById("panel-width").value = width === null ? "" : String(width);
            document.getElementById("panel-height").value = height === null ? "" : String(height);
        },
        width,
        height
    );

// Samples the memory of a browser's processes every 50 ms until the
// function returned is called; that returns the highest sampled.
function peak_of(browser_process) {
    const peak = { page: 0, all: 0 };
    const take = () => {
        const now = memory_of(browser_process);
        peak.page = Math.max(peak.page, now.page);
        peak.all = Math.max(peak.all, now.all);
    };
    take();
    const timer = setInterval(take, 50);
    return () => {
        clearInterval(timer);
        take();
        return peak;
    };
}

// In a browser of its own: the page opened and left settle_ms, its memory
// then (idle), and what measure(page, browser_process, idle) resolves to.
async function in_own_browser(browser_name, dir, measure) {
    const driver = await launch({ browser: browser_name, viewport: { width: 1280, height: 800 } });
    try {
        const page = await open_tab(driver.browser, dir);
        await wait(load.settle_ms);
        return await measure(page, driver.browser.process(), memory_of(driver.browser.process()));
    } finally {
        await driver.close();
    }
}

// The memory held settle_ms after a run onto the panel, over idle.
const held_after_run = (browser_name, dir, panel) =>
    in_own_browser(browser_name, dir, async (page, process, idle) => {
        await set_panel(page, panel);
        await one_run(page, choose(page, picture));
        await wait(load.settle_ms);
        return over(memory_of(process), idle);
    });

// The peak over idle while the all-black picture is read onto 320 x 240.
const peak_reading_black = (browser_name, dir) =>
    in_own_browser(browser_name, dir, async (page, process, idle) => {
        await set_panel(page, [320, 240]);
        const stop = peak_of(process);
        try {
            return { ...(await one_run(page, choose(page, black))), peak: over(stop(), idle) };
        } finally {
            stop();
        }
    });

// The memory over idle settle_ms after the first of the runs in a row and
// after the last, and the peak over them all; the picture and a copy of
// it chosen in turn, so that each choice is a new file.
const held_after_series = (browser_name, dir) =>
    in_own_browser(browser_name, dir, async (page, process, idle) => {
        const stop = peak_of(process);
        try {
            await one_run(page, choose(page, picture));
            await wait(load.settle_ms);
            const first = over(memory_of(process), idle);
            for (let r = 1; r < load.series; ++r) await one_run(page, choose(page, r % 2 ? picture_copy : picture));
            await wait(load.settle_ms);
            return { first, last: over(memory_of(process), idle), peak: over(stop(), idle) };
        } finally {
            stop();
        }
    });

function page_size(dir) {
    return ["index.html", "style.css", "load.js", "page_modules.js", "kernel_modules.js"].reduce(
        (sum, name) => sum + statSync(path.join(dir, name)).size,
        0
    );
}

// The pictures under load.
const picture_copy = path.join(work, "picture-copy.png"),
    black = path.join(work, `black-${load.black}.png`);
const scaled = load.scaled.map(([side, panel]) => ({ side, panel, file: path.join(work, `ramps-${side}.png`) }));
if (under_load) {
    copyFileSync(picture, picture_copy);
    await black_png(black, load.black);
    for (const { side, file } of scaled) await ramps_png(file, side);
}

const results = {},
    load_results = {};
try {
    for (const browser_name of speed ? browsers : []) {
        const figures = (results[browser_name] = {});
        for (const [label] of builds) figures[label] = { first: [], warm: [], floors: [] };
        const driver = await launch({ browser: browser_name, viewport: { width: 1280, height: 800 } });
        try {
            // First runs, each in a fresh tab, the builds in turn.
            for (let r = 0; r < first_runs; ++r) {
                for (const [label, dir] of r % 2 ? [...builds].reverse() : builds) {
                    const page = await open_tab(driver.browser, dir);
                    figures[label].first.push(await one_run(page, choose(page, picture)));
                    await page.close();
                }
            }
            // Warm re-runs: the same file chosen again in one tab, after a
            // first run left out.
            const tabs = [];
            for (const [label, dir] of builds) {
                const page = await open_tab(driver.browser, dir);
                await one_run(page, choose(page, picture));
                tabs.push([label, page]);
            }
            for (let r = 0; r < warm_runs; ++r)
                for (const [label, page] of r % 2 ? [...tabs].reverse() : tabs)
                    figures[label].warm.push(await one_run(page, choose_again(page)));
            for (let r = 0; r < floor_runs; ++r)
                figures.floors = [...(figures.floors || []), await floors(tabs[0][1], picture)];
            figures.kernel = await kernel_speed(tabs[0][1]);
            for (const [, page] of tabs) await page.close();
        } finally {
            await driver.close();
        }
        for (const [label, dir] of builds) figures[label].memory = await memory_after_run(browser_name, dir);
    }
    // Under load: each measure repeated, the builds in turn.
    for (const browser_name of under_load ? browsers : []) {
        const figures = (load_results[browser_name] = {});
        for (const [label] of builds)
            figures[label] = { held: load.panels.map(() => []), black: [], series: [], scaled: scaled.map(() => []) };
        const in_turn = (r) => (r % 2 ? [...builds].reverse() : builds);
        for (let r = 0; r < load.repeats; ++r) {
            for (const [label, dir] of in_turn(r)) {
                for (const [i, panel] of load.panels.entries())
                    figures[label].held[i].push(await held_after_run(browser_name, dir, panel));
                figures[label].black.push(await peak_reading_black(browser_name, dir));
            }
        }
        for (const [label, dir] of builds) figures[label].series.push(await held_after_series(browser_name, dir));
        // The scaled runs, each in a fresh tab of one browser.
        const driver = await launch({ browser: browser_name, viewport: { width: 1280, height: 800 } });
        try {
            for (let r = 0; r < load.repeats; ++r) {
                for (const [label, dir] of in_turn(r)) {
                    for (const [i, { panel, file }] of scaled.entries()) {
                        const page = await open_tab(driver.browser, dir);
                        await set_panel(page, panel);
                        figures[label].scaled[i].push(await one_run(page, choose(page, file)));
                        await page.close();
                    }
                }
            }
        } finally {
            await driver.close();
        }
    }
} finally {
    rmSync(work, { recursive: true, force: true });
}

if (speed)
    console.log(`${side} x ${side} PNG, adaptive filtering, chosen with the views shown; ms, median (least–most):`);
for (const browser_name of speed ? browsers : []) {
    const figures = results[browser_name];
    const floor = figures.floors.map((f) => f.floor),
        inflate = figures.floors.map((f) => f.inflate);
    const inflate_worker = figures.floors.map((f) => f.inflate_worker);
    const [floor_ms, inflate_ms] = [median(floor), median(inflate)];
    console.log(`${browser_name}:`);
    console.log(
        `  getImageData floor ${spread(floor)}; DecompressionStream alone inflates it in ${spread(inflate)} ` +
            `on the page's thread, ${spread(inflate_worker)} in a Worker`
    );
    const stall_name = browser_name === "chromium" ? "longest task" : "longest gap between frames";
    for (const [label] of builds) {
        const f = figures[label];
        for (const [name, rows] of [
            ["first run in a fresh tab", f.first],
            ["warm re-runs", f.warm],
        ]) {
            const stalls = rows.map((row) => (browser_name === "chromium" ? row.task : row.gap));
            console.log(
                `  ${label}, ${name}: chosen to ready ${spread(rows.map((row) => row.ready))}, ` +
                    `work in the Worker ${spread(rows.map((row) => row.work))}, ${stall_name} ${spread(stalls)}` +
                    (browser_name === "chromium"
                        ? ` (longest gap between frames ${spread(rows.map((row) => row.gap))})`
                        : "")
            );
            if (label === "this page") {
                console.log(
                    "    " +
                        target(
                            Math.max(...stalls) <= 100,
                            `${stall_name} at most ${Math.max(...stalls).toFixed(0)} ms (target 100)`
                        )
                );
            }
        }
        const work_ms = median([...f.first, ...f.warm].map((row) => row.work));
        const ratio = (work_ms - inflate_ms) / floor_ms,
            bound = browser_name === "chromium" ? 1 : 1.5;
        const line = `work less inflating / floor: ${ratio.toFixed(2)} x`;
        console.log(
            "    " + (label === "this page" ? target(ratio <= bound, `${line} (target at most ${bound})`) : line)
        );
    }
    for (const [label] of builds) {
        const { page, all, right_after, idle } = figures[label].memory;
        console.log(
            `  ${label}: memory 3 s after a run onto ${panel_side} x ${panel_side}: the page's processes ` +
                `${page.toFixed(0)} MiB (${right_after.page.toFixed(0)} right after, ${idle.page.toFixed(0)} before the run), ` +
                `all of the browser's ${all.toFixed(0)} MiB (${idle.all.toFixed(0)} before)`
        );
    }
    const held = figures["this page"].memory.page,
        bound = memory_bound_mib[browser_name];
    console.log("    " + target(held <= bound, `memory held: ${held.toFixed(0)} MiB (target at most ${bound})`));
    if (baseline) {
        const before = figures.baseline.memory.page;
        console.log(`    memory held: ${(held / before).toFixed(2)} of the baseline's`);
    }
    const k = figures.kernel;
    const mb = (ms) => ((3 * side * side) / 1e6 / (ms / 1000)).toFixed(0);
    console.log(
        `  kernel, ${side} x ${side}: SIMD ${k.simd.toFixed(1)} ms (${mb(k.simd)} MB/s), scalar ` +
            `${k.scalar.toFixed(1)} ms (${mb(k.scalar)} MB/s), plain loop ${k.loop.toFixed(1)} ms`
    );
    console.log(
        "    " +
            target(k.loop / k.simd >= 4, `SIMD / plain loop: ${(k.loop / k.simd).toFixed(1)} x (target at least 4)`)
    );
}
for (const [label, dir] of speed ? builds : []) {
    const size = page_size(dir) / 1000;
    const line = `${label}: the shipped page ${size.toFixed(1)} KB`;
    console.log(label === "this page" ? target(size <= 170, `${line} (target at most 170)`) : line);
}

const mib = (v) => `${v >= 0 ? "+" : ""}${v.toFixed(0)}`;
const sides = ([width, height]) => `${width} x ${height}`;
if (under_load) {
    console.log(
        `Under load: MiB over what the browser's processes held just before (resident, all of them, as the ` +
            `browser's own process keeps part of what a page holds; the page's processes alone beside), ` +
            `median (least–most) of ${load.repeats}; ms:`
    );
}
for (const browser_name of under_load ? browsers : []) {
    const figures = load_results[browser_name];
    console.log(`${browser_name}:`);
    // The figures of each build on a row of their own, this page's checked.
    const rows = (name, line, check) => {
        for (const [label] of builds) {
            console.log(`  ${label}, ${name}: ${line(figures[label])}`);
            if (label === "this page") console.log("    " + target(...check(figures[label])));
        }
    };
    for (const [i, panel] of load.panels.entries()) {
        const offered = (2 * panel[0] * panel[1]) / 2 ** 20,
            bound = offered + 64;
        rows(
            `${load.settle_ms / 1000} s after a run onto ${sides(panel)}`,
            (f) =>
                `${spread(f.held[i].map((m) => m.all))} MiB (the page's ` +
                `${spread(f.held[i].map((m) => m.page))}), each in a browser of its own`,
            (f) => {
                const most = Math.max(...f.held[i].map((m) => m.all));
                return [
                    most <= bound,
                    `held at most ${mib(most)} MiB (target at most ${offered.toFixed(0)} offered + 64)`,
                ];
            }
        );
    }
    rows(
        `peak while reading a ${load.black} x ${load.black} all-black PNG onto 320 x 240`,
        (f) =>
            `${spread(f.black.map((b) => b.peak.all))} MiB (the page's ` +
            `${spread(f.black.map((b) => b.peak.page))}), each in a browser of its own, ` +
            `chosen to ready ${spread(f.black.map((b) => b.ready))} ms`,
        (f) => {
            const most = Math.max(...f.black.map((b) => b.peak.all));
            return [most <= 512, `peak at most ${mib(most)} MiB (target at most 512)`];
        }
    );
    rows(
        `${load.series} runs of ${side} x ${side} in a row in one tab`,
        (f) =>
            f.series
                .map(
                    (m) =>
                        `${load.settle_ms / 1000} s after the first ${mib(m.first.all)} MiB ` +
                        `(the page's ${mib(m.first.page)}), after the last ${mib(m.last.all)} ` +
                        `(${mib(m.last.page)}), peak ${mib(m.peak.all)} (${mib(m.peak.page)})`
                )
                .join("; "),
        (f) => {
            const most = Math.max(...f.series.map((m) => m.last.all - m.first.all));
            return [most <= 64, `the last over the first: ${mib(most)} MiB (target at most 64)`];
        }
    );
    for (const [i, { side: picture_side, panel }] of scaled.entries()) {
        const onto = panel[1] === null ? `a panel ${panel[0]} wide` : `${sides(panel)}`;
        rows(
            `${picture_side} x ${picture_side} PNG onto ${onto}, in a fresh tab`,
            (f) =>
                `longest gap between frames ${spread(f.scaled[i].map((row) => row.gap))}` +
                (browser_name === "chromium" ? `, longest task ${spread(f.scaled[i].map((row) => row.task))}` : "") +
                `, chosen to ready ${spread(f.scaled[i].map((row) => row.ready))}`,
            (f) => {
                const most = Math.max(...f.scaled[i].map((row) => row.gap));
                return [most <= 100, `longest gap between frames at most ${most.toFixed(0)} ms (target 100)`];
            }
        );
    }
}
process.exitCode = missed ? 1 : 0;
