// "For the library" on the page, in the browser DROMLISH_BROWSER names:
// choosing a library sets the byte order it sends and the form it takes;
// the header the page saves then, in every order the library takes (and
// both uint16_t forms for TFT_eSPI), draws through the library's stub
// (tests/web/library_stubs.mjs) exactly the pixels the page offers for the
// panel, the bytes its view shows; the choice is kept across a reload and
// undone by "Back to the defaults".
import { test, before, after } from "node:test";
import assert from "node:assert/strict";
import { existsSync, mkdtempSync, readFileSync, rmSync, statSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { launch, page_url, skip_unless_ready } from "./browser.mjs";
import { noise, png } from "./png.mjs";
import { build, drawn, expected, languages, unit_of } from "./library_stubs.mjs";
import { orders } from "../../web/shared/byte_orders.js";
import { runs } from "./tools.mjs";

skip_unless_ready();
const work = mkdtempSync(path.join(tmpdir(), "dromlish-library-page-"));
let driver, page;

before(async () => {
    driver = await launch();
    page = await driver.browser.newPage();
});
after(async () => {
    await driver?.close();
    rmSync(work, { recursive: true, force: true });
});

async function open_page() {
    await page.goto(page_url());
    await page.evaluate(() => localStorage.clear());
    await page.goto(page_url());
    await page.waitForFunction(() => document.body.dataset.kernel);
}

// Sets a control as the user does; waits for the run it may start.
async function change(id, value) {
    await page.evaluate(
        (id, value) => {
            document.body.dataset.state = "";
            const control = document.getElementById(id);
            const before = document.getElementById("order").value;
            control.value = value;
            control.dispatchEvent(new Event("change"));
            if (document.getElementById("order").value === before && id !== "order")
                document.body.dataset.state = "ready";
        },
        id,
        value
    );
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state), { timeout: 120000 });
}

const controls = () =>
    page.evaluate(() =>
        Object.fromEntries(
            ["library", "order", "header-form", "header-progmem"].map((id) => {
                const c = document.getElementById(id);
                return [id, c.type === "checkbox" ? c.checked : c.value];
            })
        )
    );

// The panel's bytes the page offers, as its view shows them.
function offered() {
    return page.evaluate(async () => {
        const bytes = new Uint8Array(await (await fetch(document.getElementById("download").href)).arrayBuffer());
        return Array.from(bytes);
    });
}

async function saved_header(name) {
    const problem = await page.evaluate(async (name) => {
        document.getElementById("header-name").value = name;
        document.getElementById("header-name").dispatchEvent(new Event("input"));
        document.getElementById("header").click();
        await new Promise((resolve) => setTimeout(resolve, 50));
        return document.getElementById("header-problem").textContent;
    }, name);
    assert.equal(problem, "");
    const at = path.join(driver.downloads, `${name}.h`);
    let size = -1;
    for (let tries = 0; tries < 600; ++tries) {
        await new Promise((resolve) => setTimeout(resolve, 200));
        const unfinished = [".part", ".crdownload"].some((end) => existsSync(at + end));
        const now = existsSync(at) && !unfinished ? statSync(at).size : -1;
        if (now > 0 && now === size) {
            const text = readFileSync(at, "latin1");
            rmSync(at);
            return text;
        }
        size = now;
    }
    throw new Error(`${name}.h was not saved`);
}

// What each library sets when chosen on a page set to BGR565, low byte
// first: its byte order (the channels kept), its form and its flash.
const chosen = {
    tft_espi: { order: "bgr565be", "header-form": "words", "header-progmem": false },
    adafruit_gfx: { order: "bgr565be", "header-form": "words", "header-progmem": true },
    lvgl8: { order: "bgr565le", "header-form": "bytes", "header-progmem": false },
    lvgl9: { order: "bgr565le", "header-form": "bytes", "header-progmem": false },
    esp_lcd: { order: "bgr565be", "header-form": "bytes", "header-progmem": false },
};

test(
    "each library: chosen, it sets its order and form; its header draws the page's pixels in every order it takes",
    { skip: !runs("g++") && "g++ not found" },
    async () => {
        await open_page();
        // 13 x 5: rows of an odd width, where a wrong stride shows.
        const picture = path.join(work, "logo.png");
        writeFileSync(picture, png(13, 5, 3, noise(13 * 5 * 3, 9)));
        await page.evaluate(() => {
            document.body.dataset.state = "";
        });
        await (await page.$("#picture")).uploadFile(picture);
        await page.waitForFunction(() => document.body.dataset.state === "ready", { timeout: 120000 });
        let n = 0;
        for (const library of Object.keys(chosen)) {
            await change("library", "");
            await change("order", "bgr565le");
            await change("library", library);
            assert.deepEqual(await controls(), { library, ...chosen[library] }, library);
            for (const order of Object.keys(orders)) {
                if (library === "lvgl9" && !orders[order].low_first) continue;
                await change("order", order);
                for (const form of library === "tft_espi" ? ["words", "memory"] : [chosen[library]["header-form"]]) {
                    await change("header-form", form);
                    const name = `logo${++n}`;
                    const text = await saved_header(name);
                    const dir = mkdtempSync(path.join(work, "cc-"));
                    const file = path.join(dir, `${name}.h`);
                    writeFileSync(file, text);
                    const low_first = orders[order].low_first;
                    const unit = unit_of(dir, library, `${name}.h`, { name, form, low_first });
                    const lvgl8_swap = library === "lvgl8" ? [`-DLV_COLOR_16_SWAP=${low_first ? 0 : 1}`] : [];
                    const want = expected(library, await offered(), orders[order]);
                    for (const language of languages[library])
                        assert.equal(
                            drawn(build(dir, unit, language, lvgl8_swap)),
                            want,
                            `${library}, ${order}, ${form}, ${language}`
                        );
                }
            }
        }
    }
);

test("the library chosen is kept across a reload, and the defaults undo it", async () => {
    await open_page();
    await page.evaluate(() => {
        document.getElementById("library").value = "lvgl8";
        document.getElementById("library").dispatchEvent(new Event("change"));
    });
    await page.reload();
    await page.waitForFunction(() => document.body.dataset.kernel);
    assert.deepEqual(await controls(), {
        library: "lvgl8",
        order: "rgb565le",
        "header-form": "bytes",
        "header-progmem": false,
    });
    assert.equal(await page.$eval("#header-form", (s) => s.disabled), true);
    await page.evaluate(() => document.getElementById("defaults").click());
    assert.equal(await page.$eval("#library", (s) => s.value), "");
    assert.equal(await page.$eval("#header-form", (s) => s.disabled), false);
    assert.equal(await page.$eval("#header-progmem", (s) => s.disabled), false);
});
