// Makes the README's screenshot of the page, docs/web-page.png: the page
// opened from the build in headless chromium, with the sample that comes
// with the sources (examples/gradient.dat, 64 pixels wide) loaded as a raw
// file and shown 4 times its size.
//
//     node docs/make_screenshot.mjs [BUILD]                 write docs/web-page.png
//     node docs/make_screenshot.mjs --check WORKDIR [BUILD] make it in WORKDIR and
//                                                           compare it with docs/
//
// BUILD is the web build (build/web unless DROMLISH_WEB says otherwise).
// --check compares pixels, since another chromium may draw text a little
// differently: the sizes must be equal and at most 1% of the pixels may
// differ, by more than 48 in any channel. It exits 1 when the screenshot
// is stale, 77 (skipped) without chromium or puppeteer-core.
import { mkdirSync, readFileSync, rmSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

const here = path.dirname(fileURLToPath(import.meta.url));
const sources = path.dirname(here);
const committed = path.join(here, "web-page.png");
const args = process.argv.slice(2);
const check = args[0] === "--check";
const work = check ? path.resolve(args[1]) : null;
const build = args[check ? 2 : 0];
if (build) process.env.DROMLISH_WEB = path.resolve(build);

const { launch, page_url, skip_unless_ready } = await import(path.join(sources, "tests", "web", "browser.mjs"));
skip_unless_ready();

const viewport = { width: 1280, height: 800, deviceScaleFactor: 1 };

async function screenshot(browser, out) {
    const page = await browser.newPage();
    await page.setViewport(viewport);
    await page.goto(page_url());
    await page.evaluate(() => {
        document.getElementById("raw-width").value = "64";
    });
    await (await page.$("#picture")).uploadFile(path.join(sources, "examples", "gradient.dat"));
    await page.waitForFunction(() => ["ready", "error"].includes(document.body.dataset.state));
    await page.evaluate(() => {
        const zoom = document.getElementById("zoom");
        zoom.value = "4";
        zoom.dispatchEvent(new Event("input"));
        // No caret or focus ring in the picture.
        document.activeElement.blur();
    });
    // The page laid out anew at its zoom, with its fonts, before the picture
    // is taken: else its height may still be the viewport's.
    await page.evaluate(async () => {
        await document.fonts.ready;
        await new Promise((done) => requestAnimationFrame(() => requestAnimationFrame(done)));
    });
    await page.screenshot({ path: out, fullPage: true, captureBeyondViewport: true });
    await page.close();
}

// In the browser: { same_size, differing, pixels } of two PNG files.
async function compare(browser, a, b) {
    const page = await browser.newPage();
    const result = await page.evaluate(
        async (first, second) => {
            async function pixels(base64) {
                const bytes = Uint8Array.from(atob(base64), (c) => c.charCodeAt(0));
                const image = await createImageBitmap(new Blob([bytes]));
                const canvas = new OffscreenCanvas(image.width, image.height);
                const context = canvas.getContext("2d");
                context.drawImage(image, 0, 0);
                return context.getImageData(0, 0, image.width, image.height);
            }
            const [x, y] = [await pixels(first), await pixels(second)];
            if (x.width !== y.width || x.height !== y.height)
                return { same_size: false, sizes: `${x.width} x ${x.height}, ${y.width} x ${y.height}` };
            let differing = 0;
            for (let i = 0; i < x.data.length; i += 4) {
                for (let c = 0; c < 3; ++c) {
                    if (Math.abs(x.data[i + c] - y.data[i + c]) > 48) {
                        ++differing;
                        break;
                    }
                }
            }
            return { same_size: true, differing, pixels: x.width * x.height };
        },
        readFileSync(a).toString("base64"),
        readFileSync(b).toString("base64")
    );
    await page.close();
    return result;
}

const driver = await launch({ viewport });
try {
    if (!check) {
        await screenshot(driver.browser, committed);
        console.log(`wrote ${committed}`);
    } else {
        rmSync(work, { recursive: true, force: true });
        mkdirSync(work, { recursive: true });
        const made = path.join(work, "web-page.png");
        await screenshot(driver.browser, made);
        const result = await compare(driver.browser, made, committed);
        if (!result.same_size) {
            console.log(`docs/web-page.png is stale: sizes ${result.sizes}; ` + "run node docs/make_screenshot.mjs");
            process.exitCode = 1;
        } else if (result.differing > result.pixels / 100) {
            console.log(
                `docs/web-page.png is stale: ${result.differing} of ${result.pixels} pixels ` +
                    "differ; run node docs/make_screenshot.mjs"
            );
            process.exitCode = 1;
        } else {
            console.log(`docs/web-page.png is current (${result.differing} pixels differ)`);
        }
    }
} finally {
    await driver.close();
}
