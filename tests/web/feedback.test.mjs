// What the page tells its user when it refuses a file, in headless
// chromium or Firefox (DROMLISH_BROWSER): every refusal names the file,
// what is wrong and what to do, in its own words (never the browser's).
//
// Skipped (status 77) without the browser, puppeteer-core or ImageMagick.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { SKIP, launch, page_url, skip_unless_ready } from "./browser.mjs";
import { noise, png } from "./png.mjs";
import { page_modules } from "./sources.mjs";
import { runs } from "./tools.mjs";
import { words_of } from "../../web/shared/protocol.js";

skip_unless_ready();
const convert = ["/usr/bin/convert", "/usr/local/bin/convert"].find((p) => runs(p, ["-version"]));
if (!convert) {
    console.log("SKIP: ImageMagick's convert not found");
    process.exit(SKIP);
}
const work = mkdtempSync(path.join(tmpdir(), "dromlish-feedback-"));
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

async function open_page() {
    await page.goto(page_url());
    await page.evaluate(() => localStorage.clear());
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);
}

const state_is = (...states) =>
    page.waitForFunction((states) => states.includes(document.body.dataset.state), { timeout: 60000 }, states);

async function choose(picture) {
    await page.evaluate(() => {
        document.body.dataset.state = "";
    });
    await (await page.$("#picture")).uploadFile(picture);
    await state_is("ready", "error");
}

// What the page offers and shows as it stands: the status, the sizes,
// every download's bytes.
function offered() {
    return page.evaluate(async () => ({
        state: document.body.dataset.state,
        status: document.getElementById("status").textContent,
        sizes: document.getElementById("sizes").textContent,
        downloads: await Promise.all(
            [...document.querySelectorAll(".actions a[href]")].map(async (link) => {
                const bytes = new Uint8Array(await (await fetch(link.href)).arrayBuffer());
                let text = "";
                for (const b of bytes) text += String.fromCharCode(b);
                return { download: link.getAttribute("download"), base64: btoa(text) };
            })
        ),
    }));
}

// A JPEG whose scan data is broken in its middle by a marker no JPEG has.
function broken_jpeg() {
    const at = path.join(work, "made.jpg");
    execFileSync(convert, ["-size", "333x77", "gradient:red-blue", "-quality", "95", at]);
    const bytes = readFileSync(at);
    let scan = bytes.indexOf(Buffer.from([0xff, 0xda]));
    scan += 2 + bytes.readUInt16BE(scan + 2);
    const middle = scan + Math.floor((bytes.length - scan) / 2);
    noise(64, 3).forEach((b, i) => (bytes[middle + i] = b));
    bytes[middle] = 0xff;
    bytes[middle + 1] = 0x3a;
    return bytes;
}
function damaged_png() {
    const bytes = Buffer.from(png(333, 77, 3, noise(333 * 77 * 3, 7)));
    const idat = bytes.indexOf("IDAT");
    bytes.fill(0x55, idat + 6, idat + 40);
    return bytes;
}

const again = /; nothing of it is converted\. Save it again from the program that made it, and choose it again\.$/;
const whole_again = /; nothing of it is converted\. Copy it again whole, and choose it again\.$/;
const refusals = [
    {
        name: "a PNG whose data does not inflate",
        file: () => file("bad.png", damaged_png()),
        said: [/^bad\.png is a damaged PNG: its pixel data is not valid;/, again],
    },
    {
        name: "a PNG cut short",
        file: () => file("cut.png", png(333, 77, 3, noise(333 * 77 * 3, 7)).subarray(0, 3000)),
        said: [/^cut\.png is a damaged PNG: it is cut short;/, whole_again],
    },
    {
        name: "a JPEG whose data breaks",
        file: () => file("broken.jpg", broken_jpeg()),
        said: [
            /^broken\.jpg is a damaged JPEG: its header was read \(333 × 77 pixels\), its data breaks at byte [\d,]+ of [\d,]+ and nothing after that is read;/,
            again,
        ],
    },
    {
        name: "a JPEG cut short",
        file: () => {
            execFileSync(convert, ["-size", "40x20", "gradient:red-blue", path.join(work, "made.jpg")]);
            return file("cut.jpg", readFileSync(path.join(work, "made.jpg")).subarray(0, 400));
        },
        said: [/^cut\.jpg is a damaged JPEG: it is cut short/, whole_again],
    },
    {
        name: "a GIF of no pixels",
        file: () => file("bad.gif", Buffer.concat([Buffer.from("GIF89a"), Buffer.from(noise(200, 4))])),
        said: [/^bad\.gif is a damaged GIF file: this browser cannot decode it;/, again],
    },
    {
        name: "an empty file",
        file: () => file("empty.png", Buffer.alloc(0)),
        said: [/^empty\.png is empty: it holds no bytes\. Choose a file that holds them\.$/],
    },
    {
        name: "a panel past what the browser draws",
        settings: { "panel-width": "70000", "panel-height": "1", fit: "stretch" },
        file: () => file("one.png", png(1, 1, 3, Uint8Array.of(1, 2, 3))),
        said: [/^one\.png: a panel of 70000 × 1 pixels is more than this browser can draw\. Give a smaller panel\.$/],
    },
    {
        name: "a raw file with no width",
        settings: { "raw-width": "" },
        file: () => file("pixels.dat", noise(30, 5)),
        said: [/^pixels\.dat: a raw file needs its width: give it under "Width of a raw file", in whole pixels\.$/],
    },
];

for (const c of refusals) {
    test(`${c.name}: the file named, what is wrong, what to do`, async () => {
        await open_page();
        await page.evaluate((values) => {
            for (const [id, value] of Object.entries(values)) document.getElementById(id).value = value;
        }, c.settings ?? {});
        await choose(c.file());
        const { state, status } = await offered();
        assert.equal(state, "error", status);
        for (const said of c.said) assert.match(status, said);
        assert.doesNotMatch(status, /compressed data|incorrect|Junk|corrupt|failed|error/i);
    });
}

test("every refusal the page's modules throw: the file named, and what to do", () => {
    const facts = {
        file: "a.png",
        what: "the picture's pixels",
        limit: 1,
        width: 2,
        height: 2,
        pixels: 4,
        size: 5,
        bpp: 3,
        row: 6,
        frames: 2,
        several: false,
        verb: "draw",
        kind: "GIF",
        reason: "A requested file or directory could not be found.",
        holds: "bytes",
        damage: "data",
        at: 3,
        message: "x is undefined",
        advice: null,
    };
    const thrown = new Set();
    for (const source of Object.values(page_modules()))
        for (const [, code] of source.matchAll(/\bproblem\("(\w+)"/g)) thrown.add(code);
    // header.js words its own problems, which the page shows before it asks.
    thrown.delete("header");
    for (const code of [...thrown, "unexpected"]) {
        const said = words_of({ ...facts, code });
        assert.match(said, /\ba\.png\b/, code);
        assert.match(said, /\b(choose|give|save|copy|uncheck|reload|close)\b/i, code);
    }
});
