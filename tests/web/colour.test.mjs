// Pictures with a colour profile in headless chromium or Firefox
// (DROMLISH_BROWSER): the page takes a picture's colours to sRGB as its
// profile means them, against LittleCMS (ImageMagick's `convert pic.png
// -profile sRGB.icc -depth 8 bgr:`, then the program): within one step of
// the display's levels on every pixel, for Display P3 and Adobe RGB (1998)
// in PNG and JPEG, and a PNG of gamma 1/1.8. A picture that says it is
// sRGB, or a profile unchecked, gives the stored values byte for byte; a
// profile the page cannot read is said, and its stored values kept.
//
// The Display P3 and gamma 1.8 profiles are made by LittleCMS itself
// (colour_profiles.c); sRGB and Adobe RGB (1998) are Debian's
// (icc-profiles-free, colord-data).
//
// Skipped (status 77) without the browser, puppeteer-core, ImageMagick, a
// C compiler with LittleCMS, or Debian's profiles.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { fileURLToPath } from "node:url";
import { deflateSync } from "node:zlib";
import { SKIP, launch, page_url, skip_unless_ready } from "./browser.mjs";
import { chunk, png } from "./png.mjs";
import { runs } from "./tools.mjs";

skip_unless_ready();
const here = path.dirname(fileURLToPath(import.meta.url));
const srgb_icc = "/usr/share/color/icc/sRGB.icc";
const adobe_icc = "/usr/share/color/icc/colord/AdobeRGB1998.icc";
const convert = ["/usr/bin/convert", "/usr/local/bin/convert"].find((p) => runs(p, ["-version"]));
const missing = [
    [!convert, "ImageMagick's convert"],
    [!existsSync(srgb_icc) || !existsSync(adobe_icc), "Debian's sRGB and Adobe RGB (1998) profiles"],
    [!runs("cc", ["--version"]) || !existsSync("/usr/include/lcms2.h"), "cc with LittleCMS (liblcms2-dev)"],
].find(([absent]) => absent);
if (missing) {
    console.log(`SKIP: ${missing[1]} not found`);
    process.exit(SKIP);
}
const program = path.resolve(
    process.env.DROMLISH || path.join(process.env.DROMLISH_WEB || "build/web", "native", "dromlish")
);
const work = mkdtempSync(path.join(tmpdir(), "dromlish-colour-"));
const at = (name) => path.join(work, name);
let driver, page;

before(async () => {
    execFileSync("cc", ["-O2", "-o", at("profiles"), path.join(here, "colour_profiles.c"), "-llcms2"]);
    execFileSync(at("profiles"), [at("P3.icc"), at("gamma18.icc"), at("P3-large.icc")]);
    driver = await launch();
    page = await driver.browser.newPage();
});
after(async () => {
    await driver?.close();
    rmSync(work, { recursive: true, force: true });
});

// 64 × 48 pixels of every kind of colour: ramps of each channel and of
// grey, saturated mixtures, and the corners of the cube.
function pixels() {
    const width = 64,
        height = 48;
    const out = new Uint8Array(3 * width * height);
    for (let y = 0; y < height; ++y)
        for (let x = 0; x < width; ++x) {
            const v = Math.round((x * 255) / (width - 1));
            const band = y >> 3;
            const rgb = [
                [v, 0, 0],
                [0, v, 0],
                [0, 0, v],
                [v, v, v],
                [v, (y * 37) & 255, 255 - v],
                [(x * 53 + y * 11) & 255, (x * 7 + y * 97) & 255, (x * 131 + y * 29) & 255],
            ][band];
            out.set(rgb, 3 * (y * width + x));
        }
    return { width, height, pixels: out };
}

// A PNG of pixels() with extra chunks after its header.
function png_with(chunks) {
    const { width, height, pixels: p } = pixels();
    const plain = png(width, height, 3, p);
    // The header chunk ends at 8 + 25.
    return Buffer.concat([plain.subarray(0, 33), ...chunks, plain.subarray(33)]);
}

function file(name, bytes) {
    writeFileSync(at(name), bytes);
    return at(name);
}

function magick(...args) {
    execFileSync(convert, args);
}

// vesk.raw of the command line for a picture, ImageMagick's options first.
function command_line(picture, options = []) {
    const dir = mkdtempSync(path.join(work, "cli-"));
    magick(picture, ...options, "-depth", "8", `bgr:${path.join(dir, "pic.dat")}`);
    execFileSync(program, ["pic.dat"], { cwd: dir });
    return readFileSync(path.join(dir, "vesk.raw"));
}

// The page's vesk.raw and status for a picture, with the colour profile
// checkbox as given, and "Every frame".
async function on_page(picture, convert_colours = true, every_frame = false) {
    await page.goto(page_url());
    await page.evaluate(() => localStorage.clear());
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);
    await page.evaluate(
        (checked, frames) => {
            // A page without the choice (one before it) converts nothing.
            const choice = document.getElementById("colour-profile");
            if (choice) choice.checked = checked;
            document.getElementById("frames").checked = frames;
            document.body.dataset.state = "";
        },
        convert_colours,
        every_frame
    );
    await (await page.$("#picture")).uploadFile(picture);
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), { timeout: 120000 });
    return page.evaluate(async () => {
        const link = document.getElementById("download");
        const out = { state: document.body.dataset.state, status: document.getElementById("status").textContent };
        if (link.getAttribute("href"))
            out.bytes = Array.from(new Uint8Array(await (await fetch(link.href)).arrayBuffer()));
        return out;
    });
}

// The C header the page saves of its result, as text.
function header_text() {
    return page.evaluate(async () => {
        const saved = new Promise((resolve) => {
            HTMLAnchorElement.prototype.click = function () {
                resolve(this.href);
            };
        });
        document.getElementById("header").click();
        return (await fetch(await saved)).text();
    });
}

// The largest difference, in the display's levels (32 of red and blue,
// 64 of green), between two vesk.raw of the same size.
function worst_steps(a, b) {
    assert.equal(a.length, b.length);
    let worst = 0;
    for (let i = 0; i < a.length; i += 2) {
        const [x, y] = [(a[i] << 8) | a[i + 1], (b[i] << 8) | b[i + 1]];
        for (const [shift, mask] of [
            [11, 31],
            [5, 63],
            [0, 31],
        ])
            worst = Math.max(worst, Math.abs(((x >> shift) & mask) - ((y >> shift) & mask)));
    }
    return worst;
}

function assert_ready(result) {
    assert.equal(result.state, "ready", result.status);
}

// The pictures of each profile: a PNG of pixels() with the profile
// embedded by ImageMagick (its stored values unchanged), a JPEG of them,
// and the PNG interlaced.
function pictures_of(icc, name) {
    const plain = file(`${name}-plain.png`, png_with([]));
    magick(plain, "-profile", icc, at(`${name}.png`));
    magick(plain, "-profile", icc, "-quality", "95", at(`${name}.jpg`));
    magick(plain, "-profile", icc, "-interlace", "PNG", at(`${name}-interlaced.png`));
    return [at(`${name}.png`), at(`${name}.jpg`), at(`${name}-interlaced.png`)];
}

// A PNG with an eXIf chunk (orientation 1, as it stands) after its header.
function exif_of(picture) {
    const bytes = readFileSync(picture);
    const tiff = Buffer.from([0x4d, 0x4d, 0, 42, 0, 0, 0, 8, 0, 1, 1, 0x12, 0, 3, 0, 0, 0, 1, 0, 1, 0, 0, 0, 0, 0, 0]);
    const out = picture.replace(/\.png$/, "-exif.png");
    writeFileSync(out, Buffer.concat([bytes.subarray(0, 33), chunk("eXIf", tiff), bytes.subarray(33)]));
    return out;
}

test("a picture with a profile is converted to sRGB as LittleCMS converts it, and said", async () => {
    const cases = [
        ["Display P3", () => pictures_of(at("P3.icc"), "p3")],
        ["Compatible with Adobe RGB (1998)", () => pictures_of(adobe_icc, "adobe")],
        // A PNG with an EXIF orientation, which the browser decodes.
        ["Display P3", () => [exif_of(at("p3.png"))]],
        // Its profile in four APP2 markers of the JPEG.
        ["Display P3", () => pictures_of(at("P3-large.icc"), "p3-large").slice(1, 2)],
    ];
    for (const [name, make] of cases) {
        for (const picture of make()) {
            const result = await on_page(picture);
            assert_ready(result);
            const expected = command_line(picture, ["-profile", srgb_icc]);
            const stored = command_line(picture);
            const worst = worst_steps(Buffer.from(result.bytes), expected);
            console.log(`# ${path.basename(picture)}: at most ${worst} step(s) from LittleCMS`);
            assert.ok(worst <= 1, `${path.basename(picture)}: ${worst} steps from LittleCMS's`);
            assert.ok(worst_steps(stored, expected) > 1, `${path.basename(picture)} is a test of nothing`);
            assert.ok(result.status.includes(`${name}, converted to sRGB`), result.status);
            assert.ok((await header_text()).includes(`   ${path.basename(picture)}: ${name}, converted to sRGB.\n`));
        }
    }
});

test("a PNG of gamma 1/1.8 (gAMA, no profile) is converted as its profile of gamma 1.8 would be", async () => {
    const gamma = Buffer.alloc(4);
    gamma.writeUInt32BE(55556);
    const picture = file("gamma18.png", png_with([chunk("gAMA", gamma)]));
    const plain = file("gamma18-plain.png", png_with([]));
    const result = await on_page(picture);
    assert_ready(result);
    const expected = command_line(plain, ["-profile", at("gamma18.icc"), "-profile", srgb_icc]);
    const worst = worst_steps(Buffer.from(result.bytes), expected);
    console.log(`# gamma18.png: at most ${worst} step(s) from LittleCMS`);
    assert.ok(worst <= 1, `${worst} steps from LittleCMS's`);
    assert.ok(worst_steps(command_line(plain), expected) > 1, "a test of nothing");
    assert.match(result.status, /gamma 1\/1\.8, converted to sRGB/);
});

test("a picture that says it is sRGB, or is left as stored, gives its stored values byte for byte", async () => {
    const srgb_chunk = file("srgb-chunk.png", png_with([chunk("sRGB", Buffer.from([0]))]));
    const plain = file("srgb-plain.png", png_with([]));
    const srgb_profile = at("srgb-profile.png"),
        by_magick = at("by-magick.png");
    magick(plain, "-profile", srgb_icc, srgb_profile);
    magick(plain, by_magick);
    const [p3] = pictures_of(at("P3.icc"), "p3-kept");
    const cases = [
        ["an sRGB chunk", srgb_chunk, true, null],
        ["an sRGB profile", srgb_profile, true, null],
        ["ImageMagick's gAMA and cHRM", by_magick, true, null],
        ["Display P3, unchecked", p3, false, /Display P3, kept as stored\./],
    ];
    for (const [what, picture, checked, said] of cases) {
        const result = await on_page(picture, checked);
        assert_ready(result);
        assert.deepEqual(Buffer.from(result.bytes), command_line(picture), what);
        if (said) assert.match(result.status, said, what);
        else assert.doesNotMatch(result.status, /converted to sRGB|kept as stored|cannot be read/, what);
        assert.doesNotMatch(await header_text(), /sRGB/, what);
    }
});

test("a profile the page cannot read is said, and the stored values kept", async () => {
    const profile = readFileSync(at("P3.icc"));
    const iccp = (bytes) => Buffer.concat([Buffer.from("P3\0\0", "latin1"), deflateSync(bytes)]);
    // A profile cut short inside its tags, and one of lookup tables (Lab).
    const cut = file("cut.png", png_with([chunk("iCCP", iccp(profile.subarray(0, 200)))]));
    const lab = file("lab.png", png_with([chunk("iCCP", iccp(readFileSync("/usr/share/color/icc/ITULab.icc")))]));
    const stored = command_line(file("stored.png", png_with([])));
    for (const [picture, said] of [
        [cut, /its colour profile cannot be read \(it is damaged\): kept as stored/],
        [lab, /ITULab cannot be read \(it is made of lookup tables[^)]*\): kept as stored/],
    ]) {
        const result = await on_page(picture);
        assert_ready(result);
        assert.deepEqual(Buffer.from(result.bytes), stored, picture);
        assert.match(result.status, said);
    }
});

test("an animation with a profile, every frame read: its stored colours kept, and said", async () => {
    const apng = at("two-frames.png");
    execFileSync("ffmpeg", [
        ...["-y", "-v", "error", "-f", "lavfi", "-i", "color=red:s=8x6:d=0.2:r=10"],
        ...["-f", "lavfi", "-i", "color=blue:s=8x6:d=0.2:r=10", "-filter_complex", "[0][1]concat=n=2:v=1"],
        ...["-plays", "0", "-f", "apng", apng],
    ]);
    const bytes = readFileSync(apng);
    const iccp = Buffer.concat([Buffer.from("P3\0\0", "latin1"), deflateSync(readFileSync(at("P3.icc")))]);
    const p3 = file(
        "two-frames-p3.png",
        Buffer.concat([bytes.subarray(0, 33), chunk("iCCP", iccp), bytes.subarray(33)])
    );
    const [plain, profiled] = [await on_page(apng, true, true), await on_page(p3, true, true)];
    assert_ready(profiled);
    assert.deepEqual(profiled.bytes, plain.bytes);
    assert.match(profiled.status, /Display P3, kept as stored in every frame/);
});
