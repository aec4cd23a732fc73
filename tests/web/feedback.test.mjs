// What the page tells its user while it works and when it refuses, in
// headless chromium or Firefox (DROMLISH_BROWSER): a run or a header
// cancelled (the button or Escape) ends its Worker and leaves the last
// result byte for byte as it was; a long run shows its progress; every
// refusal names the file, what is wrong and what to do, in its own words
// (never the browser's); and what a screen reader hears of the controls.
//
// The names are read from each browser's own accessibility tree (the
// ARIA query, which Chromium answers from its tree over CDP and Firefox
// over WebDriver BiDi's accessibility locator). The descriptions are
// chromium's tree's; Firefox offers no way to read them over BiDi, so
// there they are worked out from the page by the accname rules (below),
// and in chromium that working is checked against the tree's.
//
// Where a run is to last, the test puts a script before the Worker's
// own: one that never finishes reading a file, or one whose clock jumps
// a second at each reading and holds the answer until the test lets it
// go. Skipped (status 77) without the browser, puppeteer-core or
// ImageMagick.
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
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
const work = mkdtempSync(path.join(tmpdir(), "dromlish-feedback-"));
let driver, page;

// Every Worker the page starts, watched (ended or not, in
// globalThis.workers), its script with globalThis.worker_prefix before it.
function watch_workers() {
    const scripts = new Map(),
        address_of = URL.createObjectURL;
    URL.createObjectURL = (blob) => {
        const address = address_of(blob);
        if (blob.type === "text/javascript") scripts.set(address, blob);
        return address;
    };
    const Real = globalThis.Worker;
    globalThis.workers = [];
    globalThis.Worker = class extends Real {
        constructor(address, options) {
            const prefix = globalThis.worker_prefix;
            super(
                prefix ? address_of(new Blob([prefix, scripts.get(address)], { type: "text/javascript" })) : address,
                options
            );
            this.seen = { ended: false };
            globalThis.workers.push(this.seen);
            globalThis.last_worker = this;
        }
        terminate() {
            this.seen.ended = true;
            super.terminate();
        }
    };
}

// A Worker that never finishes reading a file or a download's bytes,
// whole or as a stream.
const never_reads = `Blob.prototype.arrayBuffer = () => new Promise(() => {});
Blob.prototype.stream = () => new ReadableStream({ pull: () => new Promise(() => {}) });
`;
// A Worker whose clock jumps a second at each reading, so that it posts
// progress at every row; its answer held until it is posted { go: true }.
const every_row = `(() => {
    let now = 0;
    performance.now = () => (now += 1000);
    const post = self.postMessage.bind(self);
    let go;
    const gate = new Promise((resolve) => (go = resolve));
    self.addEventListener("message", (event) => {
        if (event.data?.go) {
            event.stopImmediatePropagation();
            go();
        }
    });
    self.postMessage = (message, transfer) =>
        message?.kind === "converted" ? gate.then(() => post(message, transfer)) : post(message, transfer);
})();
`;

before(async () => {
    driver = await launch();
    page = await driver.browser.newPage();
    await page.evaluateOnNewDocument(watch_workers);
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
// every download's bytes, the display's view as drawn.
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
        view: document.getElementById("display").toDataURL(),
    }));
}

const set_prefix = (prefix) => page.evaluate((prefix) => (globalThis.worker_prefix = prefix), prefix);

// The zoom moved as the user moves it, the views redrawn.
async function zoom(factor) {
    await page.evaluate((factor) => {
        const control = document.getElementById("zoom");
        control.value = String(factor);
        control.dispatchEvent(new Event("input"));
    }, factor);
    await page.evaluate(() => new Promise((resolve) => requestAnimationFrame(() => requestAnimationFrame(resolve))));
}

async function downloaded(name) {
    const at = path.join(driver.downloads, name);
    let size = -1;
    for (let tries = 0; tries < 300; ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        const unfinished = [".part", ".crdownload"].some((end) => existsSync(at + end));
        const now = existsSync(at) && !unfinished ? statSync(at).size : -1;
        if (now > 0 && now === size) return readFileSync(at, "utf8");
        size = now;
    }
    throw new Error(`${name} was not saved`);
}

const odd = () => file("odd.png", png(333, 77, 3, noise(333 * 77 * 3, 7)));
const other = () => file("other.png", png(64, 64, 3, noise(64 * 64 * 3, 8)));

// A run whose Worker never ends, started by start(): the Cancel button
// shown, then cancel() ends it; the page must be as the first run left it.
async function cancelled_run(start, cancel) {
    await open_page();
    await choose(odd());
    await zoom(1);
    const first = await offered();
    assert.equal(first.state, "ready", first.status);
    await set_prefix(never_reads);
    await start();
    await state_is("busy");
    await page.waitForFunction(() => !document.getElementById("busy").hidden);
    const button = await page.$('aria/Cancel[role="button"]');
    assert.equal(await button?.evaluate((b) => b.id), "cancel");
    await cancel();
    await state_is("ready");
    await set_prefix("");
    const after = await offered();
    assert.equal(after.status, `Cancelled; as before: ${first.status}`);
    assert.equal(after.sizes, first.sizes);
    assert.deepEqual(after.downloads, first.downloads);
    assert.equal(after.view, first.view);
    assert.deepEqual(
        await page.evaluate(() => [
            globalThis.workers.every((w) => w.ended),
            document.querySelector(".actions").inert,
            document.getElementById("busy").hidden,
        ]),
        [true, false, true]
    );
    // The views and the header still work on the result kept.
    await zoom(2);
    assert.notEqual((await offered()).view, first.view);
    await zoom(1);
    assert.equal((await offered()).view, first.view);
    return first;
}

test("a run cancelled by its button: the Worker ended, the last result and its choice as they were", async () => {
    const first = await cancelled_run(
        async () => (await page.$("#picture")).uploadFile(other()),
        () => page.click("#cancel")
    );
    await page.evaluate(() => {
        document.getElementById("header-name").value = "kept";
        document.getElementById("header").click();
    });
    const header = await downloaded("kept.h");
    assert.deepEqual(
        Buffer.from([...header.matchAll(/0x([0-9a-f]{2})/g)].map((m) => parseInt(m[1], 16))),
        Buffer.from(first.downloads[0].base64, "base64")
    );
    // The choice cancelled is dropped: a new setting converts the file before it.
    await page.evaluate(() => {
        document.body.dataset.state = "";
        const control = document.getElementById("rotation");
        control.value = "180";
        control.dispatchEvent(new Event("change"));
    });
    await state_is("ready", "error");
    assert.match((await offered()).sizes, /^odd\.png/);
});

test("a run cancelled by Escape: the setting that started it back as it was", async () => {
    await cancelled_run(
        () =>
            page.evaluate(() => {
                const control = document.getElementById("order");
                control.value = "bgr565le";
                control.dispatchEvent(new Event("change"));
            }),
        () => page.keyboard.press("Escape")
    );
    assert.equal(await page.$eval("#order", (control) => control.value), "rgb565be");
});

test("a header cancelled: its Worker ended, the button back, the result as it was", async () => {
    await open_page();
    await choose(odd());
    const first = await offered();
    await set_prefix(never_reads);
    await page.click("#header");
    await page.waitForFunction(() => !document.getElementById("header-cancel").hidden);
    await page.click("#header-cancel");
    await set_prefix("");
    assert.deepEqual(
        await page.evaluate(() => [
            document.getElementById("header").textContent,
            document.getElementById("header").disabled,
            document.getElementById("header-cancel").hidden,
            document.getElementById("header-problem").textContent,
            globalThis.workers.every((w) => w.ended),
        ]),
        ["Save the header", false, true, "", true]
    );
    assert.deepEqual(await offered(), first);
});

test("a long run: its progress shown, rows read advancing to the last, gone once it has ended", async () => {
    await open_page();
    await set_prefix(every_row);
    await page.evaluate(() => {
        globalThis.progress_seen = [];
        new MutationObserver(() => {
            const bar = document.getElementById("progress");
            if (bar.hasAttribute("value")) globalThis.progress_seen.push([bar.value, bar.max]);
        }).observe(document.getElementById("progress"), { attributes: true, attributeFilter: ["value"] });
        document.body.dataset.state = "";
    });
    const rows = 300;
    await (await page.$("#picture")).uploadFile(file("tall.png", png(40, rows, 3, noise(40 * rows * 3, 9))));
    await page.waitForFunction(
        (rows) => !document.getElementById("busy").hidden && document.getElementById("progress").value === rows,
        { timeout: 60000 },
        rows
    );
    const bar = await page.$('aria/How far the conversion is[role="progressbar"]');
    assert.equal(await bar?.evaluate((b) => b.id), "progress");
    assert.equal(await page.$eval("#progress-words", (s) => s.textContent), `tall.png: ${rows} of ${rows} rows read`);
    const seen = await page.evaluate(() => globalThis.progress_seen);
    assert.ok(seen.length > 10, `${seen.length} steps seen`);
    assert.ok(
        seen.every(([done, max], i) => max === rows && done > 0 && (i === 0 || done > seen[i - 1][0])),
        JSON.stringify(seen.slice(0, 20))
    );
    await page.evaluate(() => globalThis.last_worker.postMessage({ go: true }));
    await state_is("ready");
    assert.equal(await page.$eval("#busy", (busy) => busy.hidden), true);
});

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

// The accessible description of the element of id, by the accname rules:
// the text of each element aria-describedby names, where one named is
// shown its hidden parts left out (a closed disclosure's body), where it
// is hidden itself all of it; without aria-describedby, its title.
function description_of(id) {
    const shown = (node) =>
        node.nodeType === Node.TEXT_NODE
            ? (() => {
                  const range = document.createRange();
                  range.selectNodeContents(node);
                  return range.getClientRects().length > 0;
              })()
            : node.checkVisibility();
    const text = (node, whole) => {
        if (node.nodeType === Node.TEXT_NODE) return whole || shown(node) ? node.textContent : "";
        if (node.nodeType !== Node.ELEMENT_NODE || (!whole && !shown(node))) return "";
        return [...node.childNodes].map((child) => text(child, whole)).join("");
    };
    const control = document.getElementById(id);
    const ids = (control.getAttribute("aria-describedby") || "").split(/\s+/).filter(Boolean);
    if (ids.length === 0) return control.title;
    return ids
        .map((named) => document.getElementById(named))
        .filter(Boolean)
        .map((element) => text(element, !shown(element)).replace(/\s+/g, " ").trim())
        .filter(Boolean)
        .join(" ");
}

test("what a screen reader hears: each control's name in the browser's tree, and a description that says what it does", async () => {
    await open_page();
    await choose(odd());
    const controls = [
        ["choose", "button", "Choose pictures or raw files", /^Chosen: odd\.png Or drop files on the page/],
        ["format", "combobox", "Read it as", /^From the file's name Until you choose: \.raw, \.dat/],
        [
            "frames",
            "checkbox",
            "Every frame of an animation",
            /^How A GIF's or an APNG's frames as the browser composes/,
        ],
        ["panel-width", "spinbutton", "Panel width", /^Both empty: the picture's size One given: the other keeps/],
        ["rotation", "combobox", "Turned clockwise by", /^Photos upright first A photo that records how the camera/],
        ["order", "combobox", "The panel takes", /^Which one RGB565 high byte first is the program's vesk\.raw/],
        [
            "header-progmem",
            "checkbox",
            "In flash on AVR (PROGMEM)",
            /^What fits Plain const elsewhere\. One array holds/,
        ],
        ["cancel", "button", "Cancel", /^Ends the conversion; the last one stays as it was \(Escape\)$/],
    ];
    // The tree's own descriptions, where the browser offers them.
    const tree = browser_name === "chromium" ? await page.accessibility.snapshot({ interestingOnly: false }) : null;
    const in_tree = (node, role, name) =>
        node.role === role && node.name === name
            ? node
            : (node.children || []).reduce((found, child) => found || in_tree(child, role, name), null);
    // Cancel is in the tree while a run goes.
    await page.evaluate(() => document.getElementById("busy")?.removeAttribute("hidden"));
    for (const [id, role, name, described] of controls) {
        // Waited for: Firefox's tree follows the page a moment later.
        const found = await page.waitForSelector(`aria/${name}[role="${role}"]`, { timeout: 10000 }).catch(() => null);
        assert.equal(await found?.evaluate((element) => element.id), id, `${role} "${name}"`);
        const worked_out = await page.evaluate(description_of, id);
        assert.match(worked_out, described, id);
        const node = tree && in_tree(tree, role, name);
        if (tree && id !== "cancel") {
            assert.equal(node?.description, worked_out, id);
            assert.notEqual(node.value, "No file chosen", id);
        }
    }
    // An input kind's options say their group: the 16-bit ones are not
    // the panel's orders of the same names.
    const option = await page.$('aria/16-bit pixels, as saved here: RGB565, high byte first[role="option"]');
    assert.deepEqual(await option?.evaluate((o) => [o.parentElement.parentElement.id, o.value]), [
        "format",
        "rgb565be",
    ]);
});

// Whether the left view, read back to 5-6-5, shows what the display's
// view shows, pixel for pixel: the number of pixels that differ.
const views_differ = () =>
    page.evaluate(() => {
        const [a, b] = ["original", "display"].map((id) => document.getElementById(id));
        const [left, right] = [a, b].map((c) => c.getContext("2d").getImageData(0, 0, c.width, c.height).data);
        let differ = 0;
        for (let i = 0; i < left.length; i += 4) {
            const [r, g, bl] = [left[i] >> 3, left[i + 1] >> 2, left[i + 2] >> 3];
            const wide = [(r << 3) | (r >> 2), (g << 2) | (g >> 4), (bl << 3) | (bl >> 2)];
            if (wide.some((v, c) => v !== right[i + c])) ++differ;
        }
        return differ;
    });

// Both views' boxes scrolled to top, left.
const scroll_to = (top, left) =>
    page.evaluate(
        (top, left) => {
            for (const canvas of document.querySelectorAll("#display, #original")) {
                let box = canvas.parentElement;
                while (box && box.scrollHeight <= box.clientHeight) box = box.parentElement;
                box.scrollTop = top;
                box.scrollLeft = left;
                box.dispatchEvent(new Event("scroll"));
            }
        },
        top,
        left
    );

test("a run cancelled over a large panel just scrolled: the left view drawn again as it is scrolled", async () => {
    // 8192 x 4096 keeps no 3-byte panel: the left view's part on show is
    // made again by a Worker of its own, which a new run ends.
    await open_page();
    await page.evaluate(() => {
        for (const [id, value] of [
            ["panel-width", "8192"],
            ["panel-height", "4096"],
        ])
            document.getElementById(id).value = value;
        document.getElementById("dither").checked = false;
    });
    await choose(odd());
    await zoom(2);
    await scroll_to(3000, 100);
    await new Promise((resolve) => setTimeout(resolve, 2000));
    assert.equal(await views_differ(), 0, "before the run");
    // Scrolled, and a new run chosen while the part on show is being made.
    await set_prefix(never_reads);
    await scroll_to(12000, 20000);
    await page.evaluate(() => {
        document.body.dataset.state = "";
    });
    await (await page.$("#picture")).uploadFile(other());
    await state_is("busy");
    await page.keyboard.press("Escape");
    await state_is("ready");
    await set_prefix("");
    await scroll_to(500, 700);
    await new Promise((resolve) => setTimeout(resolve, 3000));
    assert.equal(await views_differ(), 0, "after the cancelled run, scrolled");
});
