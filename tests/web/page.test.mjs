// The page in headless chromium, opened from disk as a user opens it: it
// takes pictures and raw files the test makes, and its vesk.raw must be
// byte for byte what the command line gives (ImageMagick's `convert
// pic.png -depth 8 bgr:pic.dat`, then the program) wherever no pixel is
// resampled; where it puts transparent parts onto a colour or dithers, its
// bytes must be those of this test's own working of the arithmetic the
// README states. A file it cannot use must end in the error state with a
// message and nothing to save, even after an earlier conversion.
//
// Skipped (status 77) without chromium, puppeteer-core or ImageMagick.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { createHash } from "node:crypto";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { SKIP, launch, page_url, skip_unless_ready } from "./browser.mjs";
import { noise, png } from "./png.mjs";

skip_unless_ready();
const convert = ["/usr/bin/convert", "/usr/local/bin/convert"].find((p) => {
    try { execFileSync(p, ["-version"], { stdio: "ignore" }); return true; } catch { return false; }
});
if (!convert) {
    console.log("SKIP: ImageMagick's convert not found");
    process.exit(SKIP);
}
const program = path.resolve(process.env.DROMLISH || path.join(process.env.DROMLISH_WEB || "build/web",
                                                               "native", "dromlish"));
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

// The page's result for a file, the settings given by control id; with
// first, that file is converted before, on the same page.
async function on_page(picture, settings = {}, first = null) {
    await page.goto(page_url());
    await page.evaluate((values) => {
        for (const [id, value] of Object.entries(values)) {
            const control = document.getElementById(id);
            if (control.type === "checkbox")
                control.checked = value;
            else
                control.value = value;
        }
    }, settings);
    for (const one of first ? [first, picture] : [picture]) {
        await page.evaluate(() => { document.body.dataset.state = ""; });
        await (await page.$("#picture")).uploadFile(one);
        await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state),
                                   { timeout: 120000 });
    }
    return page.evaluate(async () => {
        const link = document.getElementById("download");
        const out = { state: document.body.dataset.state, href: link.getAttribute("href"),
                      status: document.getElementById("status").textContent,
                      download: link.getAttribute("download") };
        if (out.href) {
            const bytes = new Uint8Array(await (await fetch(out.href)).arrayBuffer());
            out.length = bytes.length;
            out.sha256 = Array.from(new Uint8Array(await crypto.subtle.digest("SHA-256", bytes)),
                                    (b) => b.toString(16).padStart(2, "0")).join("");
            if (bytes.length <= 1 << 20) {
                let text = "";
                for (const b of bytes)
                    text += String.fromCharCode(b);
                out.base64 = btoa(text);
            }
        }
        return out;
    });
}

function assert_bytes(result, expected) {
    assert.equal(result.state, "ready", result.status);
    assert.equal(result.download, "vesk.raw");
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
    [0, 32, 8, 40, 2, 34, 10, 42], [48, 16, 56, 24, 50, 18, 58, 26],
    [12, 44, 4, 36, 14, 46, 6, 38], [60, 28, 52, 20, 62, 30, 54, 22],
    [3, 35, 11, 43, 1, 33, 9, 41], [51, 19, 59, 27, 49, 17, 57, 25],
    [15, 47, 7, 39, 13, 45, 5, 37], [63, 31, 55, 23, 61, 29, 53, 21],
];
function expected_of(rgba, width, background, dither) {
    const out = Buffer.alloc(rgba.length / 2);
    for (let p = 0; p < rgba.length / 4; ++p) {
        const a = rgba[4 * p + 3];
        const [r, g, b] = [0, 1, 2].map((c) =>
            Math.round(rgba[4 * p + c] * a / 255) + Math.round(background[c] * (255 - a) / 255));
        let packed;
        if (dither) {
            const t = bayer[Math.floor(p / width) % 8][p % width % 8];
            const level = (v, levels) => Math.floor(v * levels / 255 + (t + 0.5) / 64);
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
const opaque_1x1 = Uint8Array.of(0x12, 0x34, 0x56);
// Every alpha from left to right over noise colours.
const transparent = (() => {
    const rgba = noise(256 * 40 * 4, 2);
    for (let p = 0; p < 256 * 40; ++p)
        rgba[4 * p + 3] = p % 256;
    return rgba;
})();
// Smooth ramps, where dithering matters, with alpha on the right half.
const ramps = (() => {
    const width = 200, height = 48, rgba = new Uint8Array(width * height * 4);
    for (let y = 0; y < height; ++y) {
        for (let x = 0; x < width; ++x) {
            const i = 4 * (y * width + x);
            rgba.set([x * 255 / (width - 1), (y * 5 + x) % 256, 255 - x, x < 100 ? 255 : 2 * x - 145], i);
        }
    }
    return rgba;
})();

const exact_cases = [
    { name: "1 x 1, opaque", picture: () => file("one.png", png(1, 1, 3, opaque_1x1)) },
    { name: "333 x 77, opaque", picture: () => file("odd.png", png(333, 77, 3, opaque_333x77)) },
    ...[90, 180, 270].map((rotation) => ({
        name: `333 x 77, turned ${rotation} degrees`, settings: { rotation: String(rotation) },
        picture: () => file("odd.png", png(333, 77, 3, opaque_333x77)), extra: ["-rotate", String(rotation)],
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
    const bar = Buffer.from(Array(333 * 50).fill(pack_rgb(0x12, 0x34, 0x56)).flat());
    const expected = Buffer.concat([bar, command_line(picture), bar]);
    assert_bytes(await on_page(picture, { "panel-width": "333", "panel-height": "177", fit: "fit",
                                          bars: "#123456" }), expected);
});

test("a raw file 333 pixels wide: the program's bytes for the same file", async () => {
    const raw = noise(333 * 20 * 3, 3);
    assert_bytes(await on_page(file("pixels.dat", raw), { "raw-width": "333" }), program_on(raw));
});

test("4096 x 4096, opaque: the command line's bytes", async () => {
    const rgb = new Uint8Array(4096 * 4096 * 3);
    for (let i = 0; i < rgb.length; ++i)
        rgb[i] = (i * 2654435761) >>> 24;
    const picture = file("big.png", png(4096, 4096, 3, rgb));
    assert_bytes(await on_page(picture), command_line(picture));
});

const arithmetic_cases = [
    { name: "every alpha, onto the default black", rgba: transparent, width: 256, settings: {},
      background: [0, 0, 0], dither: false },
    { name: "every alpha, onto #204080", rgba: transparent, width: 256,
      settings: { background: "#204080" }, background: [0x20, 0x40, 0x80], dither: false },
    { name: "ramps, dithered", rgba: ramps, width: 200, settings: { dither: true },
      background: [0, 0, 0], dither: true },
    { name: "ramps with alpha onto #f0e0d0, dithered", rgba: ramps, width: 200,
      settings: { dither: true, background: "#f0e0d0" }, background: [0xf0, 0xe0, 0xd0], dither: true },
];

for (const c of arithmetic_cases) {
    test(`${c.name}: the stated arithmetic`, async () => {
        const height = c.rgba.length / 4 / c.width;
        const picture = file("alpha.png", png(c.width, height, 4, c.rgba));
        assert_bytes(await on_page(picture, c.settings),
                     expected_of(c.rgba, c.width, c.background, c.dither));
    });
}

const error_cases = [
    { name: "a file that is no picture", file: () => file("junk.png", noise(5000, 4)),
      message: /junk\.png is no picture/ },
    { name: "a raw file of no whole number of rows", settings: { "raw-width": "333" },
      file: () => file("short.dat", noise(333 * 20 * 3 + 3, 5)), message: /no whole number of rows/ },
    { name: "a panel too large for the browser", settings: { "panel-width": "40000", "panel-height": "40000" },
      file: () => file("one.png", png(1, 1, 3, opaque_1x1)), message: /more than this (browser|page)/ },
];

for (const c of error_cases) {
    test(`${c.name}: the error state, a message, nothing to save`, async () => {
        const good = file("good.png", png(1, 1, 3, opaque_1x1));
        const result = await on_page(c.file(), c.settings, good);
        assert.equal(result.state, "error");
        assert.match(result.status, c.message);
        assert.equal(result.href, null);
    });
}
