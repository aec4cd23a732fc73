// What the page holds after its runs, in headless chromium or Firefox
// (DROMLISH_BROWSER): a run hands the page the saved bytes once, as the
// Blob the download and the display's view read, beside the left view's
// 3-byte pixels; a run taken back lets go of those pixels at once, not at
// the browser's next collection of garbage; no address of a Blob is left
// behind; and the display's view, reading its Blob a band of rows at a
// time, shows the right pixels wherever it is scrolled. The Worker's
// messages are watched by a Worker wrapped before the page's own script
// runs.
//
// Skipped (status 77) without the browser or puppeteer-core.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { mkdtempSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launch, page_url, skip_unless_ready } from "./browser.mjs";
import { noise, png } from "./png.mjs";

/* global watched -- what watch() keeps, in the page */

skip_unless_ready();
const work = mkdtempSync(path.join(tmpdir(), "dromlish-load-"));
let driver, page;

// Before the page's script: each message a Worker hands the page kept in
// watched.messages, and the Blob addresses made and not yet revoked in
// watched.addresses.
function watch() {
    const watched = (globalThis.watched = { messages: [], addresses: new Set() });
    const { createObjectURL, revokeObjectURL } = URL;
    URL.createObjectURL = (blob) => {
        const address = createObjectURL(blob);
        watched.addresses.add(address);
        return address;
    };
    URL.revokeObjectURL = (address) => {
        watched.addresses.delete(address);
        revokeObjectURL(address);
    };
    const Original = globalThis.Worker;
    globalThis.Worker = class extends Original {
        constructor(...args) {
            super(...args);
            this.addEventListener("message", ({ data }) => watched.messages.push(data));
        }
    };
}

before(async () => {
    driver = await launch();
    page = await driver.browser.newPage();
    await page.evaluateOnNewDocument(watch);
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

async function open_page(panel_width = "") {
    await page.goto(page_url());
    await page.evaluate(() => localStorage.clear());
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);
    await page.evaluate((width) => {
        document.getElementById("panel-width").value = width;
    }, panel_width);
}

async function choose(picture) {
    await page.evaluate(() => {
        document.body.dataset.state = "";
    });
    await (await page.$("#picture")).uploadFile(picture);
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), { timeout: 120000 });
    assert.equal(await page.evaluate(() => document.body.dataset.state), "ready");
}

// What the last run's message handed over: each picture's ArrayBuffers'
// bytes, its saved Blob's size, its panel's pixels.
const handed = () =>
    page.evaluate(() =>
        watched.messages
            .filter((m) => m.kind === "converted")
            .at(-1)
            .pictures.map((p) => ({
                buffers: Object.values(p)
                    .filter((v) => v instanceof ArrayBuffer)
                    .reduce((sum, b) => sum + b.byteLength, 0),
                saved: p.saved.size,
                pixels: p.width * p.height,
            }))
    );

test("a run hands the page its saved bytes once, as a Blob, beside the left view's 3 bytes a pixel", async () => {
    const picture = file("held.png", png(300, 200, 3, noise(300 * 200 * 3, 3)));
    for (const [how, width, pixels] of [
        ["at its own size", "", 300 * 200],
        ["scaled down", "150", 150 * 100],
    ]) {
        await open_page(width);
        await choose(picture);
        const [one] = await handed();
        assert.equal(one.pixels, pixels, how);
        assert.equal(one.saved, 2 * pixels, how);
        assert.ok(one.buffers <= 3 * pixels, `${how}: ${one.buffers} bytes of ArrayBuffers for ${pixels} pixels`);
    }
});

test("runs in a row: each one taken back lets go of its pixels at once, and of its Blob's address", async () => {
    const pictures = [1, 2].map((n) => file(`row-${n}.png`, png(256, 256, 3, noise(256 * 256 * 3, n))));
    await open_page();
    const runs = 6;
    await choose(pictures[0]);
    const after_one = await page.evaluate(() => watched.addresses.size);
    for (let r = 1; r < runs; ++r) await choose(pictures[r % 2]);
    const { kept, addresses } = await page.evaluate(() => ({
        // The buffers of every run but the last, as the page was handed them.
        kept: watched.messages
            .filter((m) => m.kind === "converted")
            .slice(0, -1)
            .flatMap((m) => m.pictures.flatMap((p) => Object.values(p).filter((v) => v instanceof ArrayBuffer)))
            .map((b) => b.byteLength),
        addresses: watched.addresses.size,
    }));
    assert.ok(kept.length >= runs - 1, `${kept.length} buffers watched`);
    assert.deepEqual(
        kept.filter((length) => length > 0),
        [],
        "the buffers of the runs taken back"
    );
    // The page's modules, the Worker's script and the last run's download.
    assert.equal(addresses, after_one);
});

// A panel whose saved bytes are more than the display's view reads at once
// (8 MiB), and whose 3-byte pixels are more than the page keeps (16 MiB):
// wherever it is scrolled, each pixel of the left view is the picture's,
// of the display's view its packed pixel widened.
test("both views scrolled over a panel larger than what they read at once", async () => {
    const [width, height] = [2600, 2200];
    const rgb = noise(width * height * 3, 9);
    await open_page();
    await choose(file("band.png", png(width, height, 3, rgb)));
    const [one] = await handed();
    assert.equal(one.buffers, 0, "no 3-byte panel handed over whole");
    const widen = (v, bits) => (v << (8 - bits)) | (v >> (2 * bits - 8));
    const shows = {
        original: (p) => [rgb[3 * p], rgb[3 * p + 1], rgb[3 * p + 2]],
        display: (p) => [widen(rgb[3 * p] >> 3, 5), widen(rgb[3 * p + 1] >> 2, 6), widen(rgb[3 * p + 2] >> 3, 5)],
    };
    for (const [left, top] of [
        [0, 0],
        [1900, 2200],
        [300, 700],
        [0, 0],
    ]) {
        for (const [id, colour_of] of Object.entries(shows)) {
            const state = await page.evaluate(
                async (id, left, top) => {
                    const canvas = document.getElementById(id),
                        box = canvas.parentElement;
                    box.scrollLeft = left;
                    box.scrollTop = top;
                    // Until what is read again is drawn.
                    const frames = () =>
                        new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
                    await frames();
                    await new Promise((done) => setTimeout(done, 1500));
                    await frames();
                    let text = "";
                    for (const b of canvas.getContext("2d").getImageData(0, 0, canvas.width, canvas.height).data)
                        text += String.fromCharCode(b);
                    return {
                        width: canvas.width,
                        height: canvas.height,
                        left: box.scrollLeft,
                        top: box.scrollTop,
                        rgba: btoa(text),
                    };
                },
                id,
                left,
                top
            );
            const got = Buffer.from(state.rgba, "base64");
            assert.ok(state.width > 0 && state.height > 0);
            let wrong = 0;
            for (let y = 0; y < state.height; ++y) {
                for (let x = 0; x < state.width; ++x) {
                    const p = (state.top + y) * width + state.left + x;
                    const at = 4 * (y * state.width + x);
                    if (colour_of(p).some((v, c) => got[at + c] !== v) || got[at + 3] !== 255) ++wrong;
                }
            }
            assert.equal(wrong, 0, `${id} scrolled to ${state.left}, ${state.top}: ${wrong} pixels not as the panel's`);
        }
    }
});
