// Headless chromium or Firefox for the page's tests, screenshot and
// benchmark: the system's browser driven by puppeteer-core from the
// build's npm folder, Chromium over its own protocol, Firefox over
// WebDriver BiDi. skip_unless_ready() ends the process with status 77
// (skipped), saying why, where the browser or the driver is missing.
import { createRequire } from "node:module";
import { existsSync, mkdtempSync, rmSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

export const SKIP = 77;
const browsers = {
    chromium: process.env.CHROMIUM || "/usr/bin/chromium",
    firefox: process.env.FIREFOX || "/usr/bin/firefox-esr",
};
// The browser the tests drive: DROMLISH_BROWSER, chromium unless set.
export const browser_name = process.env.DROMLISH_BROWSER || "chromium";
const default_browser = browser_name;

export function web_dir() {
    return path.resolve(process.env.DROMLISH_WEB || "build/web");
}

// The page of the build in dir (web_dir() unless given), as a file: address.
export function page_url(dir = web_dir()) {
    return pathToFileURL(path.join(dir, "index.html")).href;
}

function driver_path() {
    return path.resolve(process.env.DROMLISH_NPM || path.join(web_dir(), "npm"), "package.json");
}

export function skip_unless_ready(names = [browser_name]) {
    let why = null;
    for (const name of names) {
        const executable = browsers[name];
        if (!executable) why ||= `no browser named ${name}`;
        else if (!existsSync(executable))
            why ||= `${executable} not found (apt-get install ${name === "firefox" ? "firefox-esr" : "chromium"})`;
    }
    if (!why && !existsSync(path.join(path.dirname(driver_path()), "node_modules", "puppeteer-core")))
        why = "puppeteer-core not installed (the web_browser_driver test installs it; npm could not)";
    if (why) {
        console.log(`SKIP: ${why}`);
        process.exit(SKIP);
    }
}

// Resolves to { browser, downloads, close }: what the browser saves goes
// into the folder downloads; close() also removes it and the fresh profile.
// options.browser: "chromium" or "firefox", DROMLISH_BROWSER's unless given;
// options.firefox_prefs: more of Firefox's preferences.
export async function launch(options = {}) {
    const browser_name = options.browser || default_browser;
    const puppeteer = createRequire(driver_path())("puppeteer-core");
    const profile = mkdtempSync(path.join(tmpdir(), `dromlish-${browser_name}-`));
    const downloads = mkdtempSync(path.join(tmpdir(), "dromlish-downloads-"));
    let browser;
    if (browser_name === "firefox") {
        // BiDi has no call that says where downloads go: the preferences do.
        browser = await puppeteer.launch({
            browser: "firefox",
            executablePath: browsers.firefox,
            headless: true,
            userDataDir: profile,
            defaultViewport: options.viewport || null,
            extraPrefsFirefox: {
                "browser.download.folderList": 2,
                "browser.download.dir": downloads,
                "browser.download.useDownloadDir": true,
                "browser.download.always_ask_before_handling_new_types": false,
                "browser.helperApps.neverAsk.saveToDisk": "text/plain,application/octet-stream",
                "browser.download.alwaysOpenPanel": false,
                ...options.firefox_prefs,
            },
        });
    } else {
        const args = [
            "--headless",
            "--disable-gpu",
            "--disable-quic",
            "--no-first-run",
            "--disable-background-networking",
            "--disable-component-update",
            "--disable-sync",
            `--user-data-dir=${profile}`,
            ...(options.args || []),
        ];
        // Chromium's sandbox cannot start as root.
        if (process.getuid?.() === 0) args.push("--no-sandbox");
        browser = await puppeteer.launch({
            executablePath: browsers.chromium,
            headless: true,
            args,
            defaultViewport: options.viewport || null,
        });
        const session = await browser.target().createCDPSession();
        await session.send("Browser.setDownloadBehavior", { behavior: "allow", downloadPath: downloads });
    }
    return {
        browser,
        downloads,
        async close() {
            await browser.close();
            rmSync(profile, { recursive: true, force: true });
            rmSync(downloads, { recursive: true, force: true });
        },
    };
}
