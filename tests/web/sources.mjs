// The page's modules as the build embeds them: { "side/name.js": source
// text } for every module in web/'s side folders.
import { readFileSync, readdirSync } from "node:fs";
import path from "node:path";
import { fileURLToPath } from "node:url";

export const web = path.resolve(path.dirname(fileURLToPath(import.meta.url)), "../../web");
export const sides = ["page", "worker", "shared"];

export function page_modules() {
    return Object.fromEntries(
        sides.flatMap((side) =>
            readdirSync(path.join(web, side))
                .filter((f) => f.endsWith(".js") && f !== "load.js")
                .map((f) => [`${side}/${f}`, readFileSync(path.join(web, side, f), "utf8")])
        )
    );
}
