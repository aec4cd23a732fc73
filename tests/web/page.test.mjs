// The page in headless chromium or Firefox (DROMLISH_BROWSER), opened from
// disk as a user opens it: it
// takes pictures and raw files the test makes, and its vesk.raw must be
// byte for byte what the command line gives (ImageMagick's `convert
// pic.png -depth 8 bgr:pic.dat`, then the program) wherever no pixel is
// resampled; where it puts transparent parts onto a colour or dithers, its
// bytes must be those of this test's own working of the arithmetic the
// README states. A file it cannot use must end in the error state with a
// message and nothing to save, even after an earlier conversion.
//
// Skipped (status 77) without the browser, puppeteer-core or ImageMagick.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { existsSync, mkdirSync, mkdtempSync, readFileSync, rmSync, statSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { SKIP, browser_name, launch, page_url, skip_unless_ready } from "./browser.mjs";
import { noise, png } from "./png.mjs";
import { runs } from "./tools.mjs";

skip_unless_ready();
const convert = ["/usr/bin/convert", "/usr/local/bin/convert"].find((p) => runs(p, ["-version"]));
if (!convert) {
    console.log("SKIP: ImageMagick's convert not found");
    process.exit(SKIP);
}
const program = path.resolve(
    process.env.DROMLISH || path.join(process.env.DROMLISH_WEB || "build/web", "native", "dromlish")
);
const work = mkdtempSync(path.join(tmpdir(), "dromlish-page-"));
let driver, page;

before(async () => {
    driver = await launch();
    page = await driver.browser.newPage();
});
after(async () => {
    await driver?.close();
    rmSync(work, { recursive: true, force: true });
});

function file(name, bytes) {
    const at = path.join(work, name);
    writeFileSync(at, bytes);
    return at;
}

// vesk.raw of the command line for a picture file, optionally turned first.
function command_line(picture, extra = []) {
    const dir = mkdtempSync(path.join(work, "cli-"));
    execFileSync(convert, [picture, ...extra, "-depth", "8", `bgr:${path.join(dir, "pic.dat")}`]);
    execFileSync(program, ["pic.dat"], { cwd: dir });
    return readFileSync(path.join(dir, "vesk.raw"));
}

function program_on(raw) {
    const dir = mkdtempSync(path.join(work, "cli-"));
    writeFileSync(path.join(dir, "pic.dat"), raw);
    execFileSync(program, ["pic.dat"], { cwd: dir });
    return readFileSync(path.join(dir, "vesk.raw"));
}

// The page with none of the settings an earlier test kept, its modules
// and its Worker started (they start after the page has loaded).
async function open_page() {
    await page.goto(page_url());
    await page.evaluate(() => localStorage.clear());
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);
}

// Runs change() on the page, then waits for the conversion it starts to end.
async function settle(change) {
    await page.evaluate(() => {
        document.body.dataset.state = "";
    });
    await change();
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), { timeout: 120000 });
}

async function choose(picture) {
    await settle(async () => (await page.$("#picture")).uploadFile(picture));
}

// Sets controls by id, as a script does: no change event.
async function set_controls(settings) {
    await page.evaluate((values) => {
        for (const [id, value] of Object.entries(values)) {
            const control = document.getElementById(id);
            if (control.type === "checkbox") control.checked = value;
            else control.value = value;
        }
    }, settings);
}

// Sets a control as the user does: its change event follows.
async function change_control(id, value) {
    await settle(() =>
        page.evaluate(
            (id, value) => {
                const control = document.getElementById(id);
                control.value = value;
                control.dispatchEvent(new Event("change"));
            },
            id,
            value
        )
    );
}

// The page's result for a file, the settings given by control id; with
// first, that file is converted before, on the same page; chosen: the
// settings the user chose, each with its change event.
async function on_page(picture, settings = {}, first = null, chosen = {}) {
    await open_page();
    await set_controls(settings);
    await page.evaluate((chosen) => {
        for (const [id, value] of Object.entries(chosen)) {
            document.getElementById(id).value = value;
            document.getElementById(id).dispatchEvent(new Event("change"));
        }
    }, chosen);
    for (const one of first ? [first, picture] : [picture]) await choose(one);
    return outcome();
}

// The state, the status and what the page offers, as it stands.
function outcome() {
    return page.evaluate(async () => {
        const link = document.getElementById("download");
        const out = {
            state: document.body.dataset.state,
            href: link.getAttribute("href"),
            status: document.getElementById("status").textContent,
            download: link.getAttribute("download"),
        };
        if (out.href) {
            const bytes = new Uint8Array(await (await fetch(out.href)).arrayBuffer());
            out.length = bytes.length;
            out.sha256 = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)), (b) =>
                b.toString(16).padStart(2, "0")
            ).join("");
            if (bytes.length <= 1 << 20) {
                let text = "";
                for (const b of bytes) text += String.fromCharCode(b);
                out.base64 = btoa(text);
            }
        }
        return out;
    });
}

// Every download the page offers: [{ download, base64 }], the first
// #download's.
function downloads() {
    return page.evaluate(() =>
        Promise.all(
            [...document.querySelectorAll(".actions a[href]")].map(async (link) => {
                const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
                let text = "";
                for (const b of bytes) text += String.fromCharCode(b);
                return { download: link.getAttribute("download"), base64: btoa(text) };
            })
        )
    );
}

function assert_bytes(result, expected, file_name = "vesk.raw") {
    assert.equal(result.state, "ready", result.status);
    assert.equal(result.download, file_name);
    assert.match(result.href, /^blob:/);
    assert.equal(result.length, expected.length);
    if (result.base64 !== undefined) {
        const got = Buffer.from(result.base64, "base64");
        const at = got.findIndex((b, i) => b !== expected[i]);
        assert.equal(at, -1, `first difference at byte ${at}`);
    }
    assert.equal(result.sha256, createHash("sha256").update(expected).digest("hex"));
}

// This test's own arithmetic: the packed pixel of 8-bit r, g, b, and of
// levels on 32/64/32.
function pack_levels(r5, g6, b5) {
    return [(r5 << 3) | (g6 >> 3), ((g6 & 7) << 5) | b5];
}
function pack_rgb(r, g, b) {
    return pack_levels(r >> 3, g >> 2, b >> 3);
}
// The 8 × 8 Bayer matrix as it is usually printed.
const bayer = [
    [0, 32, 8, 40, 2, 34, 10, 42],
    [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38],
    [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41],
    [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37],
    [63, 31, 55, 23, 61, 29, 53, 21],
];
// A channel c of alpha a onto the background's b.
const onto = (c, a, b) => Math.round((c * a) / 255) + Math.round((b * (255 - a)) / 255);
function expected_of(rgba, width, background, dither) {
    const out = Buffer.alloc(rgba.length / 2);
    for (let p = 0; p < rgba.length / 4; ++p) {
        const a = rgba[4 * p + 3];
        const [r, g, b] = [0, 1, 2].map((c) => onto(rgba[4 * p + c], a, background[c]));
        let packed;
        if (dither) {
            const t = bayer[Math.floor(p / width) % 8][(p % width) % 8];
            const level = (v, levels) => Math.floor((v * levels) / 255 + (t + 0.5) / 64);
            packed = pack_levels(level(r, 31), level(g, 63), level(b, 31));
        } else {
            packed = pack_rgb(r, g, b);
        }
        out[2 * p] = packed[0];
        out[2 * p + 1] = packed[1];
    }
    return out;
}

const opaque_333x77 = noise(333 * 77 * 3, 1);
// A small JPEG that ImageMagick makes.
function jpeg() {
    const at = path.join(work, "made.jpg");
    execFileSync(convert, ["-size", "40x20", "gradient:red-blue", "-quality", "95", at]);
    return readFileSync(at);
}
const opaque_1x1 = Uint8Array.of(0x12, 0x34, 0x56);
// Every alpha from left to right over noise colours.
const transparent = (() => {
    const rgba = noise(256 * 40 * 4, 2);
    for (let p = 0; p < 256 * 40; ++p) rgba[4 * p + 3] = p % 256;
    return rgba;
})();
// Smooth ramps, where dithering matters, with alpha on the right half.
const ramps = (() => {
    const width = 200,
        height = 48,
        rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            rgba.set([(x * 255) / (width - 1), (y * 5 + x) % 256, 255 - x, x < 100 ? 255 : 2 * x - 145], i);
        }
    }
    return rgba;
})();

const exact_cases = [
    { name: "1 x 1, opaque", picture: () => file("one.png", png(1, 1, 3, opaque_1x1)) },
    { name: "333 x 77, opaque", picture: () => file("odd.png", png(333, 77, 3, opaque_333x77)) },
    ...[90, 180, 270].map((rotation) => ({
        name: `333 x 77, turned ${rotation} degrees`,
        settings: { rotation: String(rotation) },
        picture: () => file("odd.png", png(333, 77, 3, opaque_333x77)),
        extra: ["-rotate", String(rotation)],
    })),
];

for (const c of exact_cases) {
    test(`${c.name}: the command line's bytes`, async () => {
        const picture = c.picture();
        assert_bytes(await on_page(picture, c.settings), command_line(picture, c.extra));
    });
}

test("333 x 77 fitted on a 333 x 177 panel: bars of their colour above and below", async () => {
    const picture = file("odd.png", png(333, 77, 3, opaque_333x77));
    const bar = Buffer.from(
        Array(333 * 50)
            .fill(pack_rgb(0x12, 0x34, 0x56))
            .flat()
    );
    const expected = Buffer.concat([bar, command_line(picture), bar]);
    assert_bytes(
        await on_page(picture, { "panel-width": "333", "panel-height": "177", fit: "fit", bars: "#123456" }),
        expected
    );
});

test("a raw file 333 pixels wide: the program's bytes for the same file", async () => {
    const raw = noise(333 * 20 * 3, 3);
    assert_bytes(await on_page(file("pixels.dat", raw), { "raw-width": "333" }), program_on(raw));
});

test("4096 x 4096, opaque: the command line's bytes", async () => {
    const rgb = new Uint8Array(4096 * 4096 * 3);
    for (let i = 0; i < rgb.length; ++i) rgb[i] = (i * 2654435761) >>> 24;
    const picture = file("big.png", png(4096, 4096, 3, rgb));
    assert_bytes(await on_page(picture), command_line(picture));
});

const arithmetic_cases = [
    {
        name: "every alpha, onto the default black",
        rgba: transparent,
        width: 256,
        settings: {},
        background: [0, 0, 0],
        dither: false,
    },
    {
        name: "every alpha, onto #204080",
        rgba: transparent,
        width: 256,
        settings: { background: "#204080" },
        background: [0x20, 0x40, 0x80],
        dither: false,
    },
    {
        name: "ramps, dithered",
        rgba: ramps,
        width: 200,
        settings: { dither: true },
        background: [0, 0, 0],
        dither: true,
    },
    {
        name: "ramps with alpha onto #f0e0d0, dithered",
        rgba: ramps,
        width: 200,
        settings: { dither: true, background: "#f0e0d0" },
        background: [0xf0, 0xe0, 0xd0],
        dither: true,
    },
];

for (const c of arithmetic_cases) {
    test(`${c.name}: the stated arithmetic`, async () => {
        const height = c.rgba.length / 4 / c.width;
        const picture = file("alpha.png", png(c.width, height, 4, c.rgba));
        assert_bytes(await on_page(picture, c.settings), expected_of(c.rgba, c.width, c.background, c.dither));
        // The left view is what goes into the conversion: the picture on
        // the chosen colour, before any dithering.
        const view = Buffer.from(
            await page.evaluate(() => {
                const shown = document.getElementById("original");
                const canvas = new OffscreenCanvas(shown.width, shown.height);
                const context = canvas.getContext("2d");
                context.drawImage(shown, 0, 0);
                let text = "";
                for (const b of context.getImageData(0, 0, shown.width, shown.height).data)
                    text += String.fromCharCode(b);
                return btoa(text);
            }),
            "base64"
        );
        const want = Buffer.from(
            c.rgba.map((v, i) => (i % 4 === 3 ? 255 : onto(v, c.rgba[i | 3], c.background[i % 4])))
        );
        assert.equal(view.compare(want), 0);
    });
}

// A canvas of the page as base64 RGBA, with the sizes of it and its box.
function canvas_state(id) {
    return page.evaluate((id) => {
        const canvas = document.getElementById(id),
            box = canvas.parentElement;
        let text = "";
        for (const b of canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data)
            text += String.fromCharCode(b);
        return {
            width: canvas.width,
            height: canvas.height,
            box_width: box.clientWidth,
            box_height: box.clientHeight,
            ratio: devicePixelRatio,
            left: box.scrollLeft,
            top: box.scrollTop,
            rgba: btoa(text),
        };
    }, id);
}

test("the views: canvases no larger than their boxes, the part on show drawn, zoomed and scrolled", async () => {
    const [width, height] = [1500, 1100];
    const rgb = noise(width * height * 3, 16);
    await on_page(file("views.png", png(width, height, 3, rgb)), { order: "bgr565le" });
    // What each view shows of panel pixel p: the picture's colour, and
    // its packed pixel widened back.
    const widen = (v, bits) => (v << (8 - bits)) | (v >> (2 * bits - 8));
    const shows = {
        original: (p) => [rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]],
        display: (p) => [widen(rgb[3 * p] >> 3, 5), widen(rgb[3 * p + 1] >> 2, 6), widen(rgb[3 * p + 2] >> 3, 5)],
    };
    for (const [zoom, left, top] of [
        [1, 0, 0],
        [1, 617, 403],
        [3, 2000, 1500],
        [8, 11993, 8790],
    ]) {
        await page.evaluate(
            async (zoom, left, top) => {
                const control = document.getElementById("zoom");
                control.value = String(zoom);
                control.dispatchEvent(new Event("input"));
                for (const box of document.querySelectorAll(".view")) {
                    box.scrollLeft = left;
                    box.scrollTop = top;
                }
                await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
            },
            zoom,
            left,
            top
        );
        for (const [id, colour_of] of Object.entries(shows)) {
            const state = await canvas_state(id);
            const what = `${id} at ${zoom} x, scrolled to ${state.left}, ${state.top}`;
            assert.equal(state.ratio, 1);
            assert.ok(
                state.width > 0 && state.width <= state.box_width && state.height <= state.box_height,
                `${what}: ${state.width} x ${state.height} in a box of ${state.box_width} x ${state.box_height}`
            );
            assert.ok(state.width < width && state.height < height, what);
            const got = Buffer.from(state.rgba, "base64");
            let wrong = 0;
            for (let y = 0; y < state.height; ++y) {
                for (let x = 0; x < state.width; ++x) {
                    const p = Math.floor((state.top + y) / zoom) * width + Math.floor((state.left + x) / zoom);
                    const want = colour_of(p),
                        at = 4 * (y * state.width + x);
                    if (want.some((v, c) => got[at + c] !== v) || got[at + 3] !== 255) ++wrong;
                }
            }
            assert.equal(wrong, 0, `${what}: ${wrong} pixels not as the panel's`);
        }
    }
});

// A panel taller than its box scrolls, and the scroll bar's width is the
// box's own: the inside keeps the panel's width, every column drawn.
test("a panel taller than its view box: the box's inside as wide as the panel, every column drawn", async () => {
    for (const [width, height] of [
        [8, 600],
        [16, 800],
    ]) {
        const raw = noise(width * height * 3, 17);
        await on_page(file("tall.dat", raw), { "raw-width": String(width) });
        await page.evaluate(() => new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done))));
        const state = await canvas_state("original");
        assert.equal(state.ratio, 1);
        assert.deepEqual([state.box_width, state.width], [width, width], `${width} x ${height}`);
        assert.ok(state.height > 0 && state.height < height, `${width} x ${height}: ${state.height} rows shown`);
        const got = Buffer.from(state.rgba, "base64");
        for (let p = 0; p < state.width * state.height; ++p)
            assert.deepEqual(
                [...got.subarray(4 * p, 4 * p + 4)],
                [raw[3 * p + 2], raw[3 * p + 1], raw[3 * p], 255],
                `pixel ${p}`
            );
    }
});

const error_cases = [
    {
        name: "a file that is no picture",
        file: () => file("junk.png", noise(5000, 4)),
        message: /junk\.png is no picture/,
    },
    {
        name: "a raw-looking file read as a picture",
        file: () => file("pixels.raw", noise(300, 4)),
        chosen: { format: "picture" },
        message: /pixels\.raw is no picture.*choose "raw 24-bit pixels" under "Read it as"/,
    },
    { name: "an empty file", file: () => file("empty.png", Buffer.alloc(0)), message: /^empty\.png is empty/ },
    { name: "an empty raw file", file: () => file("empty.dat", Buffer.alloc(0)), message: /^empty\.dat is empty/ },
    {
        name: "a PNG cut short",
        file: () => file("cut.png", png(333, 77, 3, opaque_333x77).subarray(0, 3000)),
        message: /^cut\.png is a damaged PNG/,
    },
    {
        name: "a transparent PNG cut short",
        file: () => file("cut.png", png(256, 40, 4, transparent).subarray(0, 3000)),
        message: /^cut\.png is a damaged PNG/,
    },
    {
        name: "a JPEG cut short",
        file: () => file("cut.jpg", jpeg().subarray(0, 400)),
        message: /^cut\.jpg is a damaged JPEG/,
    },
    // A picture larger than a panel may be, at its own size: a panel size
    // would scale it down.
    {
        name: "a picture 9000 x 9000",
        file: () => file("huge.png", png(9000, 9000, 1, new Uint8Array(9000 * 9000))),
        message: /9000 × 9000 pixels is more than this page makes.* Give a panel size to scale the picture down/,
    },
    {
        name: "a raw file of no whole number of rows",
        settings: { "raw-width": "333" },
        file: () => file("short.dat", noise(333 * 20 * 3 + 3, 5)),
        message:
            /no whole number of rows of 333 pixels \(999 bytes each\)\. Give the width its pixels were saved at under "Width of a raw file"\.$/,
    },
    {
        name: "a raw file narrower than its width",
        settings: { "raw-width": "1e300" },
        file: () => file("short.dat", noise(300, 5)),
        message: /^short\.dat holds 300 bytes, less than one row/,
    },
    {
        name: "a raw file of one byte",
        settings: { "raw-width": "1" },
        file: () => file("short.dat", noise(1, 5)),
        message: /^short\.dat holds 1 byte, less than one row of pixels/,
    },
    {
        name: "a panel too large for the browser",
        settings: { "panel-width": "40000", "panel-height": "40000" },
        file: () => file("one.png", png(1, 1, 3, opaque_1x1)),
        message: /more than this (browser|page)/,
    },
    // Past the browser's canvas: a side over 65535 pixels.
    {
        name: "a panel 70000 x 1",
        settings: { "panel-width": "70000", "panel-height": "1", fit: "stretch" },
        file: () => file("one.png", png(1, 1, 3, opaque_1x1)),
        message: /70000 × 1 pixels is more than this browser can draw\. Give a smaller panel\.$/,
    },
    // Past what the browser's download holds.
    {
        name: "a panel 16384 x 16384",
        settings: { "panel-width": "16384", "panel-height": "16384" },
        file: () => file("one.png", png(1, 1, 3, opaque_1x1)),
        message: /at most 67,108,864 pixels \(8192 × 8192\)\. Give a smaller panel\.$/,
    },
    {
        name: "a panel width of 0",
        settings: { "panel-width": "0" },
        file: () => file("one.png", png(1, 1, 3, opaque_1x1)),
        message: /panel width must be a whole number of pixels, 1 or more/,
    },
];

for (const c of error_cases) {
    test(`${c.name}: the error state, a message, nothing to save`, async () => {
        const good = file("good.png", png(1, 1, 3, opaque_1x1));
        const result = await on_page(c.file(), c.settings, good, c.chosen);
        assert.equal(result.state, "error");
        assert.match(result.status, c.message);
        assert.equal(result.href, null);
    });
}

// 16000 × 16000 grey, in blocks of 50 × 50 of one value each: onto a
// panel of 320 × 320 it is read a window of rows at a time and each block
// averaged into one pixel as it is read, which is then the panel's pixel
// as it stands, so the bytes are exact.
const block_grey = (bx, by) => (bx * 7 + by * 13) & 255;
let huge_png = null;
function huge() {
    if (!huge_png) {
        const side = 16000,
            grey = new Uint8Array(side * side);
        for (let y = 0; y < side; ++y) {
            const row = grey.subarray(y * side, (y + 1) * side);
            for (let x = 0; x < side; ++x) row[x] = block_grey(Math.floor(x / 50), Math.floor(y / 50));
        }
        huge_png = file("huge.png", png(side, side, 1, grey));
    }
    return huge_png;
}

test("a PNG of 16000 x 16000 onto a 320 x 320 panel: scaled down as it is read", async () => {
    const expected = Buffer.alloc(2 * 320 * 320);
    for (let y = 0; y < 320; ++y)
        for (let x = 0; x < 320; ++x) expected.set(pack_rgb(...Array(3).fill(block_grey(x, y))), 2 * (y * 320 + x));
    assert_bytes(await on_page(huge(), { "panel-width": "320", "panel-height": "320" }), expected);
});

test("an interlaced PNG past the size read scaled down, onto a small panel: read whole, scaled", async () => {
    const at = path.join(work, "interlaced.png");
    execFileSync(convert, ["-size", "4100x4100", "xc:#ff8000", "-interlace", "PNG", "png24:" + at]);
    assert_bytes(
        await on_page(at, { "panel-width": "100", "panel-height": "100" }),
        Buffer.from(
            Array(100 * 100)
                .fill(pack_rgb(255, 128, 0))
                .flat()
        )
    );
});

test("refusals say the limit with its unit and what to do, before the pixels are read", async () => {
    // Too large to read at its own size, onto a panel too large to read it
    // scaled down.
    let result = await on_page(huge(), { "panel-width": "8001", "panel-height": "8001" });
    assert.equal(result.state, "error");
    assert.equal(
        result.status,
        "huge.png: 16000 × 16000 pixels are more than this page reads at their own size: " +
            "at most 134,217,728 pixels. Give a panel of at most 8,000 × 8,000 pixels (turned: as the picture " +
            "lies), and it is scaled down as it is read."
    );
    // A raw file of 60 GB (sparse: nothing on the disk): refused at once for
    // its panel, never read.
    const sparse = path.join(work, "sparse.dat");
    writeFileSync(sparse, "");
    execFileSync("truncate", ["-s", String(3 * 200000 * 100000), sparse]);
    result = await on_page(sparse, { "raw-width": "200000" });
    assert.equal(result.state, "error");
    assert.match(
        result.status,
        /^sparse\.dat: a panel of 200000 × 100000 pixels is more than this page makes: at most 67,108,864 pixels \(8192 × 8192\)\. Give a panel size to scale the picture down/
    );
    rmSync(sparse);
    // A PNG that says it is 2,147,483,647 × 1 pixels: too large to read
    // whole, and too thin to be scaled down as it is read, whatever the panel.
    const line = Buffer.from(png(1, 1, 3, opaque_1x1));
    line.writeUInt32BE(0x7fffffff, 16);
    result = await on_page(file("line.png", line), { "panel-width": "320", "panel-height": "320" });
    assert.equal(result.state, "error");
    assert.equal(
        result.status,
        "line.png: 2147483647 × 1 pixels are more than this page reads at their own size: " +
            "at most 134,217,728 pixels, and a picture 1 pixel high is never scaled down as it is read. Give " +
            "the page a smaller picture."
    );
    // One animation's frames past the panels' limit: said of its frames.
    const gif = path.join(work, "anim.gif");
    animations[0][2](gif);
    result = await on_page(gif, { frames: true, "panel-width": "6000", "panel-height": "6000", fit: "stretch" });
    assert.equal(result.state, "error");
    assert.equal(
        result.status,
        "anim.gif: its 2 frames on the panel have more pixels than this page makes in one go: " +
            'at most 67,108,864 (8192 × 8192) in all. Uncheck "Every frame", or give a smaller panel.'
    );
});

// A JPEG that records a quarter turn (EXIF orientation 6) is set upright,
// as ImageMagick's -auto-orient sets it.
function with_orientation_6(jpeg) {
    const tiff = Buffer.from([
        0x4d, 0x4d, 0, 0x2a, 0, 0, 0, 8, 0, 1, 0x01, 0x12, 0, 3, 0, 0, 0, 1, 0, 6, 0, 0, 0, 0, 0, 0, 0, 0,
    ]);
    const body = Buffer.concat([Buffer.from("Exif\0\0", "latin1"), tiff]);
    const app1 = Buffer.concat([Buffer.from([0xff, 0xe1, (body.length + 2) >> 8, (body.length + 2) & 255]), body]);
    return Buffer.concat([jpeg.subarray(0, 2), app1, jpeg.subarray(2)]);
}

test("a JPEG with EXIF orientation 6: upright, the bytes of convert -auto-orient", async () => {
    const plain = path.join(work, "plain.jpg");
    execFileSync(convert, ["-size", "40x20", "gradient:red-blue", "-quality", "95", plain]);
    const turned = file("turned.jpg", with_orientation_6(readFileSync(plain)));
    assert_bytes(await on_page(turned), command_line(turned, ["-auto-orient"]));
});

test("a 16-bit PNG: each sample's high byte, every value", async () => {
    const grey = Buffer.alloc(2 * 65536);
    for (let v = 0; v < 65536; ++v) grey.writeUInt16BE(v, 2 * v);
    const bgr = Buffer.alloc(3 * 65536);
    for (let v = 0; v < 65536; ++v) bgr.fill(v >> 8, 3 * v, 3 * v + 3);
    assert_bytes(await on_page(file("deep.png", png(256, 256, 1, grey, 16))), program_on(bgr));
});

test(
    "a file changed on disk after it was chosen: said so, then taken anew when chosen again",
    { skip: browser_name === "firefox" && "Firefox reads a file changed since it was chosen without an error" },
    async () => {
        await open_page();
        const picture = file("edited.png", png(333, 77, 3, opaque_333x77));
        await choose(picture);
        assert.equal((await outcome()).state, "ready");
        const edited = noise(333 * 77 * 3, 7);
        writeFileSync(picture, png(333, 77, 3, edited));
        const later = new Date(Date.now() + 5000);
        utimesSync(picture, later, later);
        await change_control("rotation", "180");
        const stale = await outcome();
        assert.equal(stale.state, "error");
        assert.equal(stale.status, "edited.png changed since it was chosen; choose it again.");
        assert.equal(stale.href, null);
        await change_control("rotation", "0");
        await choose(picture);
        assert_bytes(await outcome(), command_line(picture));
        assert.equal(await page.$eval("#chosen", (p) => p.textContent), "Chosen: edited.png");
    }
);

test(
    "a raw file changed on disk after it was chosen: said so",
    { skip: browser_name === "firefox" && "Firefox reads a file changed since it was chosen without an error" },
    async () => {
        const raw = file("edited.dat", noise(333 * 20 * 3, 3));
        await on_page(raw, { "raw-width": "333" });
        writeFileSync(raw, noise(333 * 21 * 3, 3));
        const later = new Date(Date.now() + 5000);
        utimesSync(raw, later, later);
        await change_control("rotation", "90");
        const stale = await outcome();
        assert.equal(stale.state, "error");
        assert.equal(stale.status, "edited.dat changed since it was chosen; choose it again.");
    }
);

test("raw chosen by the user: a file named .png is still read as raw", async () => {
    const raw = noise(5 * 7 * 3, 8);
    await open_page();
    await set_controls({ "raw-width": "5" });
    await page.evaluate(() => {
        const format = document.getElementById("format");
        format.value = "raw";
        format.dispatchEvent(new Event("change"));
    });
    await choose(file("pixels.png", raw));
    assert.equal(await page.$eval("#format", (s) => s.value), "raw");
    assert_bytes(await outcome(), program_on(raw));
});

test("a dropped file: converted, its name shown", async () => {
    await open_page();
    const bytes = png(333, 77, 3, opaque_333x77);
    await settle(() =>
        page.evaluate((base64) => {
            const data = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
            const dropped = new DataTransfer();
            dropped.items.add(new File([data], "dropped.png", { type: "image/png" }));
            document.dispatchEvent(new DragEvent("drop", { dataTransfer: dropped, bubbles: true }));
        }, bytes.toString("base64"))
    );
    assert_bytes(await outcome(), command_line(file("dropped.png", bytes)));
    assert.equal(await page.$eval("#chosen", (p) => p.textContent), "Chosen: dropped.png");
});

// A file the browser saved into the driver's downloads folder, once whole:
// Firefox puts an empty file of the name there before it starts. Waited
// for up to 4 minutes: the 800 MB header of the largest panel took past 2
// beside another browser test on a loaded machine.
async function downloaded(name) {
    const at = path.join(driver.downloads, name);
    let size = -1;
    for (let tries = 0; tries < 1200; ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        const unfinished = [".part", ".crdownload"].some((end) => existsSync(at + end));
        const now = existsSync(at) && !unfinished ? statSync(at).size : -1;
        if (now > 0 && now === size) return at;
        size = now;
    }
    throw new Error(`${name} was not saved`);
}

// Clicks "Save the header" with the name given; resolves to what
// #header-problem then says.
function save_header(name) {
    return page.evaluate(async (name) => {
        document.getElementById("header-name").value = name;
        document.getElementById("header").click();
        await new Promise((resolve) => setTimeout(resolve, 50));
        return document.getElementById("header-problem").textContent;
    }, name);
}

test("the header's array name: from the file's name, C and C++ keywords refused", async () => {
    await on_page(file("My Logo-2.png", png(1, 1, 3, opaque_1x1)));
    assert.equal(await page.$eval("#header-name", (input) => input.value), "my_logo_2");
    for (const [name, problem] of [
        ["class", /keyword of C or C\+\+/],
        ["uint16_t", /ends in _t/],
        ["size", /SIZE_WIDTH/],
        ["x".repeat(65), /65 characters/],
    ])
        assert.match(await save_header(name), problem);
    assert.equal(await save_header("logo"), "");
    const text = readFileSync(await downloaded("logo.h"), "utf8");
    const bytes = pack_rgb(0x12, 0x34, 0x56)
        .map((b) => "0x" + b.toString(16).padStart(2, "0"))
        .join(", ");
    assert.match(text, /^#ifndef logo_H$/m);
    assert.match(text, new RegExp(`^static const unsigned char logo\\[\\] = \\{\n  ${bytes}\n\\};$`, "m"));
});

test("the header of the largest panel, past the longest string a browser makes: saved whole", async () => {
    // 8192 x 8192 pixels of one colour: 128 MiB of vesk.raw, 6 characters
    // a byte in the header.
    await on_page(file("one.png", png(1, 1, 3, opaque_1x1)), {
        "panel-width": "8192",
        "panel-height": "8192",
        fit: "stretch",
    });
    assert.equal((await outcome()).state, "ready");
    assert.equal(await save_header("big"), "");
    const at = await downloaded("big.h");
    const text = readFileSync(at);
    const [hi, lo] = pack_rgb(0x12, 0x34, 0x56).map((b) => "0x" + b.toString(16).padStart(2, "0"));
    // 12 bytes a line, hi and lo in turn: every line alike but the last.
    const bytes = 2 * 8192 * 8192,
        whole_lines = Math.floor(bytes / 12);
    const line = "  " + Array(6).fill(`${hi}, ${lo}`).join(", ");
    const body = Buffer.concat([
        Buffer.alloc(whole_lines * (line.length + 2), `${line},\n`),
        Buffer.from(
            `  ${Array((bytes % 12) / 2)
                .fill(`${hi}, ${lo}`)
                .join(", ")}\n};\n`
        ),
    ]);
    const start = text.indexOf("static const unsigned char big[] = {\n") + 37;
    assert.equal(text.subarray(start, start + body.length).compare(body), 0);
    assert.equal(
        text.subarray(start + body.length).toString(),
        "static const unsigned long big_len = 134217728UL;\n#endif\n"
    );
    rmSync(at);
});

test("a header for AVR's flash past avr-gcc's largest array: refused in words", async () => {
    await on_page(file("odd.png", png(333, 77, 3, opaque_333x77)), { "header-progmem": true });
    assert.match(await save_header("logo"), /at most 32,767 bytes, and this panel takes 51,282/);
});

test("the header saved while a new run starts: no error on the page", async () => {
    const errors = [];
    const listen = (error) => errors.push(error.message);
    page.on("pageerror", listen);
    await on_page(file("odd.png", png(333, 77, 3, opaque_333x77)));
    await settle(() =>
        page.evaluate(() => {
            document.getElementById("header").click();
            const rotation = document.getElementById("rotation");
            rotation.value = "90";
            rotation.dispatchEvent(new Event("change"));
        })
    );
    await new Promise((resolve) => setTimeout(resolve, 200));
    page.off("pageerror", listen);
    assert.deepEqual(errors, []);
});

test("a phone's width: long file names wrap, the page never scrolls sideways, the status in view", async () => {
    await page.setViewport({ width: 320, height: 640 });
    try {
        const long = "my_display_splash_screen_for_the_round_240x240_panel_final_version_2";
        for (const [name, bytes] of [
            [`${long}.png`, png(37, 13, 3, opaque_333x77)],
            [`${long}_no_picture.png`, noise(100, 9)],
        ]) {
            await on_page(file(name, bytes));
            const [scroll, client, status_bottom] = await page.evaluate(() => [
                document.documentElement.scrollWidth,
                document.documentElement.clientWidth,
                document.getElementById("status").getBoundingClientRect().bottom,
            ]);
            assert.ok(scroll <= client, `${name}: ${scroll} px wide in ${client}`);
            assert.ok(status_bottom <= 640, `${name}: the status ends ${status_bottom} px down, out of view`);
        }
    } finally {
        await page.setViewport(null);
    }
});

test("after a panel past what the browser draws, the next file converts", async () => {
    const small = file("small.png", png(200, 100, 3, noise(200 * 100 * 3, 10)));
    const one = file("one.png", png(1, 1, 3, opaque_1x1));
    for (const settings of [
        { "panel-width": "70000", "panel-height": "1", fit: "stretch" },
        { "panel-width": "65536", "panel-height": "2", fit: "stretch" },
    ]) {
        const failing = one;
        assert.equal((await on_page(failing, settings)).state, "error");
        await set_controls({ "panel-width": "", "panel-height": "", fit: "fit" });
        await choose(small);
        assert_bytes(await outcome(), command_line(small));
    }
});

function ffmpeg_available() {
    return runs("ffmpeg", ["-version"]);
}

// vesk.raw of the given width and height in another of ffmpeg's layouts.
function ffmpeg_layout(vesk, width, height, layout) {
    const dir = mkdtempSync(path.join(work, "ffmpeg-"));
    writeFileSync(path.join(dir, "vesk.raw"), vesk);
    execFileSync(
        "ffmpeg",
        [
            "-v",
            "error",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgb565be",
            "-s",
            `${width}x${height}`,
            "-i",
            "vesk.raw",
            "-f",
            "rawvideo",
            "-pix_fmt",
            layout,
            "out.raw",
        ],
        { cwd: dir }
    );
    return readFileSync(path.join(dir, "out.raw"));
}

test(
    "each byte and channel order: ffmpeg's layout of the program's vesk.raw, under a name that says it",
    { skip: !ffmpeg_available() && "ffmpeg not found" },
    async () => {
        const picture = file("odd.png", png(333, 77, 3, opaque_333x77));
        const vesk = command_line(picture);
        await open_page();
        await choose(picture);
        for (const [order, name] of [
            ["rgb565le", "vesk-rgb565le.raw"],
            ["bgr565be", "vesk-bgr565be.raw"],
            ["bgr565le", "vesk-bgr565le.raw"],
            ["rgb565be", "vesk.raw"],
        ]) {
            await change_control("order", order);
            assert_bytes(await outcome(), order === "rgb565be" ? vesk : ffmpeg_layout(vesk, 333, 77, order), name);
        }
    }
);

test("scaled to the nearest pixel by 4: each pixel an exact 4 x 4 block", async () => {
    const rgb = noise(3 * 2 * 3, 11);
    const picture = file("tiny.png", png(3, 2, 3, rgb));
    const small = command_line(picture);
    const expected = Buffer.alloc(12 * 8 * 2);
    for (let y = 0; y < 8; ++y)
        for (let x = 0; x < 12; ++x)
            small.copy(expected, 2 * (y * 12 + x), 2 * ((y >> 2) * 3 + (x >> 2)), 2 * ((y >> 2) * 3 + (x >> 2)) + 2);
    assert_bytes(await on_page(picture, { "panel-width": "12", "panel-height": "8", resample: "nearest" }), expected);
});

test("one side of the panel given: the other keeps the picture's shape", async () => {
    const picture = file("wide.png", png(200, 100, 3, noise(200 * 100 * 3, 12)));
    for (const [settings, width, height] of [
        [{ "panel-width": "100" }, 100, 50],
        [{ "panel-height": "25" }, 50, 25],
        [{ "panel-width": "100", rotation: "90" }, 100, 200],
    ]) {
        const result = await on_page(picture, settings);
        assert.equal(result.length, 2 * width * height, JSON.stringify(settings));
        assert.match(
            await page.$eval("#sizes", (p) => p.textContent),
            new RegExp(`On the panel: ${width} × ${height} pixels`)
        );
    }
});

test("one side given to a wide picture: it fills the panel, no column of bar colour", async () => {
    // 333 x 77 at 100 wide is 100 x 23.1, rounded to 23: fitted whole, it
    // would be 99 pixels wide beside a bar.
    const white = file("white.png", png(333, 77, 3, Buffer.alloc(333 * 77 * 3, 255)));
    assert_bytes(await on_page(white, { "panel-width": "100" }), Buffer.alloc(2 * 100 * 23, 0xff));
});

test("back to the defaults: how to read a file is taken from its name again", async () => {
    await open_page();
    // Chosen before any file: nothing converts yet.
    await page.evaluate(() => {
        const format = document.getElementById("format");
        format.value = "raw";
        format.dispatchEvent(new Event("change"));
    });
    await page.click("#defaults");
    const bytes = png(333, 77, 3, opaque_333x77);
    await hand_over("paste", [["image.png", bytes]]);
    assert_bytes(await outcome(), command_line(file("image.png", bytes)));
});

test("settings kept across a reload, and back to the defaults", async () => {
    await open_page();
    const chosen = {
        order: "bgr565le",
        rotation: "90",
        flip: "vertical",
        resample: "nearest",
        "panel-width": "240",
        dither: true,
        frames: true,
    };
    for (const [id, value] of Object.entries(chosen)) {
        await page.evaluate(
            (id, value) => {
                const control = document.getElementById(id);
                if (control.type === "checkbox") control.checked = value;
                else control.value = value;
                control.dispatchEvent(new Event("change"));
            },
            id,
            value
        );
    }
    // The zoom and a typed name, as the user sets them.
    await page.evaluate(() => {
        for (const [id, value] of [
            ["zoom", "3"],
            ["header-name", "boot_logo"],
        ]) {
            const control = document.getElementById(id);
            control.value = value;
            control.dispatchEvent(new Event("input"));
        }
    });
    chosen.zoom = "3";
    chosen["header-name"] = "boot_logo";
    const values = () =>
        page.evaluate(
            (ids) =>
                ids.map((id) => {
                    const control = document.getElementById(id);
                    return control.type === "checkbox" ? control.checked : control.value;
                }),
            Object.keys(chosen)
        );
    const reload = async () => {
        await page.reload();
        await page.waitForFunction(() => document.body.dataset.kernel);
    };
    await reload();
    assert.deepEqual(await values(), Object.values(chosen));
    // A typed name stays when a file is chosen.
    await choose(file("odd.png", png(333, 77, 3, opaque_333x77)));
    assert.equal(await page.$eval("#header-name", (input) => input.value), "boot_logo");
    assert.equal(await page.$eval("#zoom-value", (output) => output.textContent), "3 ×");
    await page.click("#defaults");
    const defaults = ["rgb565be", "0", "none", "smooth", "", false, false, "1", "odd"];
    assert.deepEqual(await values(), defaults);
    await reload();
    assert.deepEqual(await values(), [...defaults.slice(0, -1), "splash"]);
});

// Hands the page files as a drop or a paste does.
function hand_over(kind, files) {
    return settle(() =>
        page.evaluate(
            (kind, files) => {
                const data = new DataTransfer();
                for (const [name, base64] of files)
                    data.items.add(new File([Uint8Array.from(atob(base64), (c) => c.charCodeAt(0))], name));
                // Firefox's ClipboardEvent takes no clipboardData of the script's.
                const event =
                    kind === "drop"
                        ? new DragEvent("drop", { dataTransfer: data, bubbles: true })
                        : Object.defineProperty(new Event("paste", { bubbles: true }), "clipboardData", {
                              value: data,
                          });
                document.dispatchEvent(event);
            },
            kind,
            files.map(([name, bytes]) => [name, Buffer.from(bytes).toString("base64")])
        )
    );
}

test("a pasted picture, and several dropped: each picture's bytes, as it alone gives them", async () => {
    const bytes = png(333, 77, 3, opaque_333x77);
    await open_page();
    await hand_over("paste", [["image.png", bytes]]);
    assert_bytes(await outcome(), command_line(file("image.png", bytes)));
    await hand_over("drop", [
        ["first.png", bytes],
        ["second.png", png(1, 1, 3, opaque_1x1)],
    ]);
    const result = await outcome();
    assert_bytes(result, command_line(file("first.png", bytes)), "vesk-first.raw");
    assert.equal(result.status, "Converted first.png, second.png.");
    const [, second] = await downloads();
    assert.equal(second.download, "vesk-second.raw");
    assert.ok(Buffer.from(second.base64, "base64").equals(command_line(file("second.png", png(1, 1, 3, opaque_1x1)))));
});

test("raw files by name: .rgb red first, .bin blue first, a tall one straight to the kernel", async () => {
    const raw = noise(333 * 20 * 3, 13);
    const swapped = Buffer.from(raw);
    for (let i = 0; i < swapped.length; i += 3) [swapped[i], swapped[i + 2]] = [swapped[i + 2], swapped[i]];
    assert_bytes(await on_page(file("pixels.rgb", raw), { "raw-width": "333" }), program_on(swapped));
    assert_bytes(await on_page(file("pixels.bin", raw), { "raw-width": "333" }), program_on(raw));
    // 100,000 rows, taller than a browser's canvas may be: converted
    // without a canvas, and shown as any other.
    const tall = noise(3 * 100000, 14);
    const result = await on_page(file("tall.dat", tall), { "raw-width": "1" });
    assert_bytes(result, program_on(tall));
    assert.equal(result.status, "Converted tall.dat.");
});

// Two frames, red then blue, 8 x 6: a GIF from ImageMagick, an APNG from
// ffmpeg (which the page leaves to the browser).
const animations = [
    ["GIF", "anim.gif", (at) => execFileSync(convert, ["-size", "8x6", "xc:red", "xc:blue", "-loop", "0", at])],
    [
        "APNG",
        "anim.png",
        (at) =>
            execFileSync("ffmpeg", [
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "color=red:s=8x6:d=0.2:r=10",
                "-f",
                "lavfi",
                "-i",
                "color=blue:s=8x6:d=0.2:r=10",
                "-filter_complex",
                "[0][1]concat=n=2:v=1",
                "-plays",
                "0",
                "-f",
                "apng",
                at,
            ]),
    ],
];
for (const [kind, name, make] of animations) {
    test(
        `an animated ${kind}: its first frame, said so`,
        { skip: kind === "APNG" && !ffmpeg_available() && "ffmpeg not found" },
        async () => {
            const at = path.join(work, name);
            make(at);
            const result = await on_page(at);
            assert.equal(
                result.status,
                `Converted ${name}. ${name} is animated: its first frame is converted ` +
                    '(every frame: check "Every frame").'
            );
            assert_bytes(
                result,
                Buffer.from(
                    Array(48)
                        .fill(pack_rgb(255, 0, 0))
                        .flat()
                )
            );
        }
    );
}

test("the page's words: no file box text, nothing shown before a picture, bars only where there are bars", async () => {
    await open_page();
    assert.deepEqual(
        await page.evaluate(() => [
            document.getElementById("result").hidden,
            getComputedStyle(document.getElementById("picture")).opacity,
            document.getElementById("bars").disabled,
        ]),
        [true, "0", true]
    );
    await set_controls({ "panel-width": "333", "panel-height": "177" });
    await choose(file("odd.png", png(333, 77, 3, opaque_333x77)));
    assert.equal((await outcome()).status, "Converted odd.png.");
    assert.deepEqual(
        await page.evaluate(() => [document.getElementById("result").hidden, document.getElementById("bars").disabled]),
        [false, false]
    );
    await change_control("fit", "fill");
    assert.equal(await page.$eval("#bars", (input) => input.disabled), true);
});

test("Save: Enter and Space both press it", async () => {
    await on_page(file("one.png", png(1, 1, 3, opaque_1x1)));
    await page.evaluate(() => {
        globalThis.presses = 0;
        document.getElementById("download").addEventListener("click", () => ++globalThis.presses);
    });
    for (const key of ["Enter", " "]) {
        await page.focus("#download");
        await page.keyboard.press(key);
    }
    assert.equal(await page.evaluate(() => globalThis.presses), 2);
});

test("a Worker for each run and each header, handed the compiled module, ended once it has answered", async () => {
    // Every Worker the page starts, watched from before its modules run.
    const watched = await driver.browser.newPage();
    try {
        await watched.evaluateOnNewDocument(() => {
            const Real = globalThis.Worker;
            globalThis.started = [];
            globalThis.Worker = class extends Real {
                constructor(...args) {
                    super(...args);
                    this.seen = { ended: false, module: false };
                    globalThis.started.push(this.seen);
                }
                postMessage(message, transfer) {
                    this.seen.module = message?.kernel instanceof WebAssembly.Module;
                    super.postMessage(message, transfer);
                }
                terminate() {
                    this.seen.ended = true;
                    super.terminate();
                }
            };
        });
        await watched.goto(page_url());
        await watched.waitForFunction(() => document.body.dataset.kernel);
        const settled = () => watched.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state));
        await (await watched.$("#picture")).uploadFile(file("odd.png", png(333, 77, 3, opaque_333x77)));
        await settled();
        for (const rotation of ["90", "180"]) {
            await watched.evaluate((rotation) => {
                document.body.dataset.state = "";
                const control = document.getElementById("rotation");
                control.value = rotation;
                control.dispatchEvent(new Event("change"));
            }, rotation);
            await settled();
        }
        await watched.evaluate(async () => {
            document.getElementById("header-name").value = "logo";
            document.getElementById("header").click();
            while (document.getElementById("header").disabled) await new Promise((resolve) => setTimeout(resolve, 20));
        });
        assert.deepEqual(
            await watched.evaluate(() => globalThis.started),
            Array(4).fill({ ended: true, module: true })
        );
    } finally {
        await watched.close();
    }
});

test("a new choice while a large picture converts: the new one's bytes, no error", async () => {
    const rgb = new Uint8Array(4096 * 4096 * 3);
    for (let i = 0; i < rgb.length; ++i) rgb[i] = (i * 2654435761) >>> 24;
    const big = file("big.png", png(4096, 4096, 3, rgb));
    const small = file("odd.png", png(333, 77, 3, opaque_333x77));
    await open_page();
    await (await page.$("#picture")).uploadFile(big);
    await page.waitForFunction(() => document.body.dataset.state === "busy");
    await choose(small);
    assert_bytes(await outcome(), command_line(small));
    assert.match(await page.$eval("#sizes", (p) => p.textContent), /^odd\.png/);
});

// A run of every frame ended while the browser's decoder works on them:
// Firefox rejects the decoder's promises as the Worker shuts down, and
// reports as uncaught each that nothing but an await waits on. Each
// Worker's decoder is handed its file's bytes only after 20 s, and says so
// when it starts, so that the Worker is ended while the decoder waits,
// every time.
test("a run of every frame ended while the browser decodes them: nothing uncaught", async () => {
    const watched = await driver.browser.newPage();
    const errors = [];
    watched.on("pageerror", (error) => errors.push(error.message));
    try {
        await watched.evaluateOnNewDocument(() => {
            // The Worker's script as the page made it, this put before it.
            const slow = `(() => {
    const Decoder = ImageDecoder;
    self.ImageDecoder = class extends Decoder {
        constructor(init) {
            super({ ...init, data: new ReadableStream({ start(stream) {
                postMessage({ decoding: true });
                setTimeout(() => {
                    stream.enqueue(init.data);
                    stream.close();
                }, 20000);
            } }) });
        }
    };
})();
`;
            const scripts = new Map(),
                address_of = URL.createObjectURL;
            URL.createObjectURL = (blob) => {
                const address = address_of(blob);
                scripts.set(address, blob);
                return address;
            };
            const Real = globalThis.Worker;
            globalThis.Worker = class extends Real {
                constructor(address, options) {
                    super(address_of(new Blob([slow, scripts.get(address)], { type: "text/javascript" })), options);
                    this.addEventListener("message", (event) => {
                        if (event.data?.decoding) {
                            globalThis.decoding = true;
                            event.stopImmediatePropagation();
                        }
                    });
                }
            };
        });
        await watched.goto(page_url());
        await watched.waitForFunction(() => document.body.dataset.kernel);
        await watched.evaluate(() => {
            document.getElementById("frames").checked = true;
        });
        const gif = path.join(work, "anim.gif");
        animations[0][2](gif);
        await (await watched.$("#picture")).uploadFile(gif);
        await watched.waitForFunction(() => globalThis.decoding, { timeout: 60000 });
        const small = file("one.png", png(1, 1, 3, opaque_1x1));
        await (await watched.$("#picture")).uploadFile(small);
        await watched.waitForFunction(
            () =>
                document.body.dataset.state === "ready" &&
                document.getElementById("sizes").textContent.startsWith("one.png")
        );
        await new Promise((resolve) => setTimeout(resolve, 500));
        assert.deepEqual(errors, []);
    } finally {
        await watched.close();
    }
});

// The PNGs the page reads itself, of every colour type, bit depth and
// interlacing ImageMagick writes, from one transparent picture: each gives
// the stated arithmetic on the pixels ImageMagick reads back from it.
const png_kinds = [
    ["interlaced RGB", ["-alpha", "off", "-interlace", "PNG", "png24:"]],
    ["interlaced RGBA", ["-interlace", "PNG", "png32:"]],
    ["a palette", ["-alpha", "off", "-colors", "200", "png8:"]],
    ["a palette with tRNS", ["-channel", "A", "-threshold", "50%", "+channel", "-colors", "200", "png8:"]],
    [
        "grey, 1 bit",
        [
            "-alpha",
            "off",
            "-colorspace",
            "Gray",
            "-depth",
            "1",
            "-define",
            "png:bit-depth=1",
            "-define",
            "png:color-type=0",
            "png:",
        ],
    ],
    [
        "grey, 2 bits, interlaced",
        [
            "-alpha",
            "off",
            "-colorspace",
            "Gray",
            "-depth",
            "2",
            "-define",
            "png:bit-depth=2",
            "-define",
            "png:color-type=0",
            "-interlace",
            "PNG",
            "png:",
        ],
    ],
    [
        "grey, 4 bits",
        [
            "-alpha",
            "off",
            "-colorspace",
            "Gray",
            "-depth",
            "4",
            "-define",
            "png:bit-depth=4",
            "-define",
            "png:color-type=0",
            "png:",
        ],
    ],
    ["grey with alpha", ["-colorspace", "Gray", "-define", "png:color-type=4", "png:"]],
];
for (const [kind, options] of png_kinds) {
    test(`a PNG of ${kind}: the stated arithmetic on its pixels`, async () => {
        const [width, height] = [37, 23];
        const rgba = noise(width * height * 4, 15);
        const source = file("source.png", png(width, height, 4, rgba));
        const made = path.join(work, "kind.png");
        execFileSync(convert, [source, ...options.slice(0, -1), options.at(-1) + made]);
        const pixels = execFileSync(convert, [made, "-depth", "8", "rgba:-"]);
        assert_bytes(await on_page(made), expected_of(pixels, width, [0, 0, 0], false));
    });
}

// Flipped, then turned: ImageMagick's -flop (mirrored rows) or -flip
// (rows upside down), then -rotate. A PNG is laid out by the kernel, a GIF
// drawn by the browser.
test("flips before turns: the bytes of convert -flop or -flip, then -rotate", async () => {
    const picture = file("odd.png", png(333, 77, 3, opaque_333x77));
    const gif = path.join(work, "odd.gif");
    execFileSync(convert, [picture, "-colors", "200", gif]);
    for (const [flip, option] of [
        ["horizontal", "-flop"],
        ["vertical", "-flip"],
    ]) {
        for (const rotation of ["0", "90", "270"]) {
            for (const source of [picture, gif]) {
                const result = await on_page(source, { flip, rotation });
                assert_bytes(result, command_line(source, [option, "-rotate", rotation]));
            }
        }
    }
});

// Every frame of an animation, as ImageMagick's -coalesce makes each whole
// (the GIF stores its later frames as the parts that changed), or ffmpeg
// decodes them (ImageMagick reads an APNG's first frame alone; ffmpeg
// plays one for ever: its frames are counted).
const moving = [
    [
        "GIF",
        "moving.gif",
        (at) =>
            execFileSync(convert, [
                "-size",
                "40x30",
                "xc:navy",
                "(",
                "+clone",
                "-fill",
                "yellow",
                "-draw",
                "rectangle 2,2 9,9",
                ")",
                "(",
                "+clone",
                "-fill",
                "red",
                "-draw",
                "rectangle 20,10 29,19",
                ")",
                "-set",
                "delay",
                "10",
                "-layers",
                "Optimize",
                at,
            ]),
    ],
    [
        "APNG",
        "moving.png",
        (at) =>
            execFileSync("ffmpeg", [
                "-v",
                "error",
                "-y",
                "-f",
                "lavfi",
                "-i",
                "testsrc=s=40x30:d=0.3:r=10",
                "-plays",
                "0",
                "-f",
                "apng",
                at,
            ]),
    ],
];
for (const [kind, name, make] of moving) {
    test(
        `every frame of an animated ${kind}: convert -coalesce's frames, one after another`,
        { skip: kind === "APNG" && !ffmpeg_available() && "ffmpeg not found" },
        async () => {
            const at = path.join(work, name);
            make(at);
            const result = await on_page(at, { frames: true });
            const frames =
                kind === "GIF"
                    ? command_line(at, ["-coalesce"])
                    : program_on(
                          execFileSync("ffmpeg", [
                              "-v",
                              "error",
                              "-i",
                              at,
                              "-frames:v",
                              "3",
                              "-f",
                              "rawvideo",
                              "-pix_fmt",
                              "bgr24",
                              "-",
                          ])
                      );
            assert_bytes(result, frames);
            assert.match(await page.$eval("#sizes", (p) => p.textContent), /On the panel: 3 frames of 40 × 30 pixels/);
            // The views show each frame in turn.
            assert.equal(await page.$eval("#shown-field", (field) => field.hidden), false);
            const shown = await page.evaluate(async () => {
                const range = document.getElementById("shown");
                range.value = "2";
                range.dispatchEvent(new Event("input"));
                await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
                return [
                    document.getElementById("shown-name").textContent,
                    [...document.getElementById("original").getContext("2d").getImageData(25, 12, 1, 1).data],
                ];
            });
            const third = frames.subarray(2 * 1200 * 2);
            const [high, low] = [third[2 * (12 * 40 + 25)], third[2 * (12 * 40 + 25) + 1]];
            assert.equal(shown[0], `${name}, frame 3 of 3`);
            assert.deepEqual(pack_rgb(...shown[1].slice(0, 3)), [high, low]);
        }
    );
}

// Partly transparent frames go through the browser's canvas, which holds
// them with alpha multiplied in: what that gives of the first frame against
// the stated arithmetic on ffmpeg's own. (A later frame is composed over
// the one before by the browser, which ffmpeg's decoder does otherwise
// where alpha is partial, by several levels.)
test(
    "the first frame of an APNG with partial alpha: within a level of the stated arithmetic",
    { skip: !ffmpeg_available() && "ffmpeg not found" },
    async () => {
        const at = path.join(work, "alpha.apng.png");
        execFileSync("ffmpeg", [
            "-v",
            "error",
            "-y",
            "-f",
            "lavfi",
            "-i",
            "testsrc=s=64x48:d=0.2:r=10",
            "-vf",
            "format=rgba,geq=r='r(X,Y)':g='g(X,Y)':b='b(X,Y)':a='mod(X*4+Y,256)'",
            "-plays",
            "0",
            "-f",
            "apng",
            at,
        ]);
        const rgba = execFileSync("ffmpeg", [
            "-v",
            "error",
            "-i",
            at,
            "-frames:v",
            "2",
            "-f",
            "rawvideo",
            "-pix_fmt",
            "rgba",
            "-",
        ]);
        const result = await on_page(at, { frames: true });
        assert.equal(result.state, "ready", result.status);
        const got = Buffer.from(result.base64, "base64");
        const want = expected_of(rgba, 64, [0, 0, 0], false);
        assert.equal(got.length, want.length);
        got.subarray(2 * 64 * 48).copy(want, 2 * 64 * 48);
        // Each channel of each pixel from its packed bits: at most one level
        // of 5 or 6 bits apart.
        const channels = (b, i) => [b[i] >> 3, ((b[i] & 7) << 3) | (b[i + 1] >> 5), b[i + 1] & 31];
        let off = 0,
            worst = 0;
        for (let i = 0; i < got.length; i += 2) {
            const [g, w] = [channels(got, i), channels(want, i)];
            const d = Math.max(...g.map((v, c) => Math.abs(v - w[c])));
            worst = Math.max(worst, d);
            off += d > 0;
        }
        assert.ok(worst <= 1, `${off} pixels off, by up to ${worst} levels`);
    }
);

test(
    "16-bit files read back: vesk.raw by its name, saved again in each order as ffmpeg lays it out",
    { skip: !ffmpeg_available() && "ffmpeg not found" },
    async () => {
        const vesk = command_line(file("odd.png", png(333, 77, 3, opaque_333x77)));
        const chosen = file("vesk.raw", vesk);
        await open_page();
        await set_controls({ "raw-width": "333" });
        await choose(chosen);
        const result = await outcome();
        assert_bytes(result, vesk);
        assert.equal(await page.$eval("#format", (s) => s.value), "rgb565be");
        assert.match(result.status, /vesk\.raw is read as RGB565, high byte first, as its name says/);
        for (const order of ["rgb565le", "bgr565be", "bgr565le"]) {
            await change_control("order", order);
            assert_bytes(await outcome(), ffmpeg_layout(vesk, 333, 77, order), `vesk-${order}.raw`);
        }
        // The page's own name of another order, read back as that order; any
        // order chosen for a file of another name.
        const le = ffmpeg_layout(vesk, 333, 77, "bgr565le");
        assert_bytes(await on_page(file("vesk-bgr565le.raw", le), { "raw-width": "333" }), vesk);
        assert_bytes(await on_page(file("panel.bin", le), { "raw-width": "333" }, null, { format: "bgr565le" }), vesk);
        // Saved again where an earlier copy is: the number Chromium (" (1)")
        // and Firefox ("(1)") put after the name leaves its order as it says.
        for (const name of ["vesk-bgr565le (1).raw", "vesk-bgr565le(1).raw"]) {
            assert_bytes(await on_page(file(name, le), { "raw-width": "333" }), vesk);
            assert.equal(await page.$eval("#format", (s) => s.value), "bgr565le", name);
        }
        // A file one pixel wide, said so.
        const narrow = await on_page(file("vesk-narrow.raw", Buffer.from([0x12, 0x34])), { "raw-width": "1" });
        assert.match(narrow.status, /vesk-narrow\.raw is read as RGB565, high byte first, .* \(1 pixel wide\)/);
        // Already on the display's levels: saved again in its own order, the
        // same bytes whether dithering is checked or not, and the page says so.
        const dithered = await on_page(chosen, { "raw-width": "333", dither: true });
        assert_bytes(dithered, vesk);
        assert.match(dithered.status, /vesk\.raw is not dithered: its pixels are already on the display's levels\./);
    }
);

// How a file is read is each file's own name's until the user chooses:
// a name that says nothing leaves it to the file's first bytes, whatever
// the name before said.
test("a file whose name says nothing, after a vesk.raw: read as its bytes say, not as the file before", async () => {
    const vesk = program_on(noise(123 * 45 * 3, 5));
    await open_page();
    await set_controls({ "raw-width": "123" });
    await choose(file("vesk.raw", vesk));
    assert_bytes(await outcome(), vesk);
    const photo = file("photo", png(8, 8, 3, noise(8 * 8 * 3, 4)));
    await choose(photo);
    assert_bytes(await outcome(), command_line(photo));
    assert.equal(await page.$eval("#format", (s) => s.value), "picture");
});

test(
    "several pictures: one header, an array each, each the bytes that picture alone gives, every frame too",
    { skip: !has_gcc() && "gcc not found" },
    async () => {
        const first = file("logo.png", png(333, 77, 3, opaque_333x77));
        const second = file("icon.png", png(3, 2, 3, noise(18, 30)));
        const animated = path.join(work, "moving.gif");
        moving[0][2](animated);
        await open_page();
        await set_controls({ frames: true });
        await settle(async () => (await page.$("#picture")).uploadFile(first, second, animated));
        const got = await downloads();
        assert.deepEqual(
            got.map((d) => d.download),
            ["vesk-logo.raw", "vesk-icon.raw", "vesk-moving.raw"]
        );
        const alone = [command_line(first), command_line(second), command_line(animated, ["-coalesce"])];
        got.forEach((d, i) => assert.ok(Buffer.from(d.base64, "base64").equals(alone[i]), d.download));
        assert.equal(await save_header("images"), "");
        const at = await downloaded("images.h");
        const dir = mkdtempSync(path.join(work, "cc-"));
        writeFileSync(
            path.join(dir, "send.c"),
            sender(
                [at],
                ["logo", "icon", "moving"],
                "MOVING_FRAMES * MOVING_WIDTH * MOVING_HEIGHT * 2 == moving_len && ICON_WIDTH == 3 ? 0 : 1"
            )
        );
        execFileSync("gcc", ["-Wall", "-Werror", "send.c", "-o", "send"], { cwd: dir });
        assert.deepEqual(
            execFileSync(path.join(dir, "send")).toString().trim().split("\n"),
            alone.map((b) => b.toString("hex"))
        );
        const text = readFileSync(at, "latin1");
        assert.match(text, /^\/\* From logo\.png, icon\.png, moving\.gif: their pixels/);
        assert.match(text, /Defines images_H, LOGO_WIDTH, LOGO_HEIGHT, logo, logo_len, ICON_WIDTH/);
        rmSync(at);
    }
);

// A C program that includes the headers and prints each array's bytes in
// hex, a line each, then ends with the status given.
function sender(headers, arrays, status) {
    return `#include <stdio.h>
${headers.map((h) => `#include "${h}"\n`).join("")}static void send(const unsigned char *bytes, unsigned long count)
{
    for (unsigned long i = 0; i < count; i++)
        printf("%02x", bytes[i]);
    printf("\\n");
}
int main(void)
{
${arrays.map((name) => `    send(${name}, ${name}_len);\n`).join("")}    return ${status};
}
`;
}

function has_gcc() {
    return runs("gcc");
}

// a_len.png's array is named as a.png's length would be, and two files of
// one name in two folders: each array takes names no other defines, and
// the header builds in C and C++ as strictly as firmware builds it.
test(
    "several pictures whose names would meet (a_len beside a, one name twice): the header builds in gcc and g++",
    { skip: !(has_gcc() && runs("g++")) && "gcc or g++ not found" },
    async () => {
        const dir = mkdtempSync(path.join(work, "names-"));
        mkdirSync(path.join(dir, "other"));
        const chosen = [
            ["a_len.png", 3, 2],
            ["a.png", 2, 2],
            ["logo.png", 1, 2],
            ["other/logo.png", 2, 1],
            ["logo_2.png", 1, 1],
        ].map(([name, width, height], i) => {
            const at = path.join(dir, name);
            writeFileSync(at, png(width, height, 3, noise(width * height * 3, 40 + i)));
            return at;
        });
        await open_page();
        await settle(async () => (await page.$("#picture")).uploadFile(...chosen));
        const got = await downloads();
        assert.equal(new Set(got.map((d) => d.download)).size, chosen.length, got.map((d) => d.download).join(", "));
        assert.equal(await save_header("images"), "");
        const at = await downloaded("images.h");
        const text = readFileSync(at, "latin1");
        rmSync(at);
        const arrays = [...text.matchAll(/^static const unsigned char (\w+)\[\]/gm)].map((m) => m[1]);
        assert.equal(arrays.length, chosen.length);
        writeFileSync(path.join(dir, "images.h"), text);
        writeFileSync(path.join(dir, "send.c"), sender(["images.h", "images.h"], arrays, "0"));
        for (const [cc, language] of [
            ["gcc", "c"],
            ["g++", "c++"],
        ]) {
            execFileSync(cc, ["-Wall", "-Wextra", "-pedantic", "-Werror", "-x", language, "send.c", "-o", "send"], {
                cwd: dir,
            });
            assert.deepEqual(
                execFileSync(path.join(dir, "send")).toString().trim().split("\n"),
                chosen.map((at) => command_line(at).toString("hex")),
                cc
            );
        }
    }
);

// The macros that sketches and display settings often define themselves,
// warned of for each array of several pictures, as for one.
test("several pictures whose macros are common ones (screen, tft_logo): each array's warned of", async () => {
    await open_page();
    await settle(async () =>
        (await page.$("#picture")).uploadFile(
            file("screen.png", png(4, 4, 3, noise(48, 1))),
            file("tft_logo.png", png(4, 4, 3, noise(48, 2)))
        )
    );
    const note = await page.$eval("#header-note", (p) => p.textContent);
    assert.match(note, /SCREEN_WIDTH and SCREEN_HEIGHT begin with SCREEN, as macros that sketches/);
    assert.match(note, /TFT_LOGO_WIDTH and TFT_LOGO_HEIGHT begin with TFT, as macros that sketches/);
});

test("names: a file named as a library's name gets _image; refused names, shared macros and boards said", async () => {
    await on_page(file("clock.png", png(16383, 1, 3, noise(16383 * 3, 31))), { "header-progmem": true });
    assert.equal(await page.$eval("#header-name", (input) => input.value), "clock_image");
    assert.match(
        await page.$eval("#header-note", (p) => p.textContent),
        /^In flash: 32,766 bytes, more than an Uno \(32,256 bytes for a sketch\), a Nano \(30,720\) or a Leonardo or Micro \(28,672\) holds\. Left for the rest of a sketch: 221,186 bytes on a Mega 2560/
    );
    for (const name of ["index", "time", "y0", "setup"])
        assert.match(await save_header(name), /is declared by C, C\+\+, POSIX or Arduino headers/, name);
    const note = await page.evaluate(() => {
        const input = document.getElementById("header-name");
        input.value = "Screen";
        input.dispatchEvent(new Event("input"));
        return document.getElementById("header-note").textContent;
    });
    assert.match(note, /SCREEN_WIDTH and SCREEN_HEIGHT are also the macros of screen/);
    assert.match(note, /begin with SCREEN, as macros that sketches and display settings often define/);
});

test("the display first: its view and Save in the first screen at 1280 x 800, before the header on a phone", async () => {
    for (const [width, height] of [
        [1280, 800],
        [390, 844],
    ]) {
        await page.setViewport({ width, height });
        try {
            await on_page(file("odd.png", png(333, 77, 3, opaque_333x77)));
            const [view, save, form] = await page.evaluate(() =>
                ["display", "download", "header-form"].map((id) => {
                    const box = document.getElementById(id).getBoundingClientRect();
                    return { top: box.top + scrollY, bottom: box.bottom + scrollY };
                })
            );
            if (width === 1280) {
                assert.ok(
                    view.top < height && save.bottom <= height,
                    `the view at ${view.top}, Save ending at ${save.bottom}`
                );
            } else {
                assert.ok(
                    view.bottom < form.top && save.bottom < form.top,
                    "the view and Save after the header's form"
                );
            }
        } finally {
            await page.setViewport(null);
        }
    }
});

test("small things: no list cut short, a disabled colour looks so, one full stop, the error readable in dark mode", async () => {
    await page.setViewport({ width: 1280, height: 800 });
    try {
        await on_page(file("odd.png", png(333, 77, 3, opaque_333x77)));
        // Each list as wide as its longest choice needs.
        const cut = await page.evaluate(() =>
            [...document.querySelectorAll("select")]
                .filter((select) => {
                    const free = select.cloneNode(true);
                    free.style.maxWidth = "none";
                    free.style.position = "absolute";
                    document.body.append(free);
                    const needs = free.getBoundingClientRect().width;
                    free.remove();
                    return select.getBoundingClientRect().width + 0.5 < needs;
                })
                .map((select) => select.id)
        );
        assert.deepEqual(cut, []);
        // The bars' colour, disabled and enabled, is labelled otherwise (the
        // browsers draw the box itself alike but for its colour).
        const look = async (disabled) => {
            await page.evaluate((disabled) => {
                document.getElementById("bars").disabled = disabled;
            }, disabled);
            const box = await page.$eval("label[for=bars]", (label) => {
                const r = label.getBoundingClientRect();
                return { x: r.x, y: r.y, width: r.width, height: r.height };
            });
            return Buffer.from(await page.screenshot({ clip: box })).toString("base64");
        };
        assert.notEqual(await look(true), await look(false));
    } finally {
        await page.setViewport(null);
    }
    // A PNG whose data the browser's inflating refuses: its message, and
    // one full stop after it.
    const good = png(333, 77, 3, opaque_333x77);
    const bad = Buffer.from(good);
    const idat = bad.indexOf("IDAT");
    bad.fill(0x55, idat + 6, idat + 40);
    const result = await on_page(file("bad.png", bad));
    assert.equal(result.state, "error");
    assert.match(result.status, /^bad\.png is a damaged PNG: .*[^.]\.$/);
    // In dark mode: 4.5 : 1 at least, the error's colour against the page's.
    let dark = page,
        other = null;
    if (browser_name === "firefox") {
        other = await launch({ firefox_prefs: { "layout.css.prefers-color-scheme.content-override": 0 } });
        dark = await other.browser.newPage();
    } else {
        await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "dark" }]);
    }
    try {
        await dark.goto(page_url());
        await dark.waitForFunction(() => document.body.dataset.kernel);
        const ratio = await dark.evaluate(() => {
            document.body.dataset.state = "error";
            const probe = document.createElement("div");
            probe.style.background = "Canvas";
            document.body.append(probe);
            const rgb = (text) =>
                text
                    .match(/[\d.]+/g)
                    .slice(0, 3)
                    .map(Number);
            const luminance = (c) =>
                c
                    .map((v) => v / 255)
                    .map((v) => (v <= 0.04045 ? v / 12.92 : ((v + 0.055) / 1.055) ** 2.4))
                    .reduce((sum, v, i) => sum + v * [0.2126, 0.7152, 0.0722][i], 0);
            const [a, b] = [
                getComputedStyle(document.getElementById("status")).color,
                getComputedStyle(probe).backgroundColor,
            ].map((t) => luminance(rgb(t)));
            return [
                matchMedia("(prefers-color-scheme: dark)").matches,
                (Math.max(a, b) + 0.05) / (Math.min(a, b) + 0.05),
            ];
        });
        assert.equal(ratio[0], true);
        assert.ok(ratio[1] >= 4.5, `contrast ${ratio[1].toFixed(2)} : 1`);
    } finally {
        if (other) await other.close();
        else await page.emulateMediaFeatures([{ name: "prefers-color-scheme", value: "light" }]);
    }
});
