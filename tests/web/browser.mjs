// Headless chromium for the page's tests, screenshot and benchmark: the
// system's browser driven by puppeteer-core from the build's npm folder.
// skip_unless_ready() ends the process with status 77 (skipped), saying
// why, where the browser or the driver is missing.
import { createRequire } from "node:module";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const SKIP = 77;
const chromium = process.env.CHROMIUM || "/usr/bin/chromium";

export function web_dir() {
    return path.resolve(process.env.DROMLISH_WEB || "build/web");
}

export function page_url() {
    return pathToFileURL(path.join(web_dir(), "index.html")).href;
}

function driver_path() {
    return path.resolve(process.env.DROMLISH_NPM || path.join(web_dir(), "npm"), "package.json");
}

export function skip_unless_ready() {
    let why = null;
    if (!existsSync(chromium))
        why = `${chromium} not found (apt-get install chromium)`;
    else if (!existsSync(path.join(path.dirname(driver_path()), "node_modules", "puppeteer-core")))
        why = "puppeteer-core not installed (npm not found when the page was built)";
    if (why) {
        console.log(`SKIP: ${why}`);
        process.exit(SKIP);
    }
}

// Resolves to { browser, close }; close() also removes the fresh profile.
export async function launch(options = {}) {
    const puppeteer = createRequire(driver_path())("puppeteer-core");
    const profile = mkdtempSync(path.join(tmpdir(), "dromlish-chromium-"));
    const args = ["--headless", "--disable-gpu", "--no-first-run", "--disable-background-networking",
                  "--disable-component-update", "--disable-sync", `--user-data-dir=${profile}`,
                  ...(options.args || [])];
    // Chromium's sandbox cannot start as root.
    if (process.getuid && process.getuid() === 0)
        args.push("--no-sandbox");
    const browser = await puppeteer.launch({ executablePath: chromium, headless: true, args,
                                             defaultViewport: options.viewport || null });
    return {
        browser,
        async close() {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
        },
    };
}
