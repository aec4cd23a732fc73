// How a file's name says to read it, which the page uses to guess and the
// Worker to advise.
import { orders } from "./byte_orders.js";

// Names that raw pixels are often saved under, and those of pictures.
export const raw_name = /\.(raw|dat|bgr|rgb|bin)$/i;
export const picture_name = /\.(png|jpe?g|gif|bmp|webp|avif|ico)$/i;

// The orders a saved file's name may end in (the program's own,
// rgb565be, it never says).
const named_orders = Object.keys(orders)
    .filter((order) => order !== "rgb565be")
    .join("|");
const output_name = new RegExp(`^vesk.*?(?:-(${named_orders}))?(?: ?\\(\\d+\\))?\\.raw$`, "i");

// Whether a file's name says how to read it: "raw" (blue, green, red),
// "raw-rgb", "picture", one of the orders of 16-bit pixels, or null. A
// file named as the program's output or the page's (vesk*.raw) holds
// RGB565, high byte first, unless its name ends in another order as the
// page names them (vesk-bgr565le.raw), before the number a browser puts
// after the name of a file saved again beside an earlier copy
// ("vesk-bgr565le (1).raw" in Chromium, "vesk-bgr565le(1).raw" in Firefox).
export function format_of_name(name) {
    const output = output_name.exec(name);
    if (output) return output[1]?.toLowerCase() ?? "rgb565be";
    if (/\.rgb$/i.test(name)) return "raw-rgb";
    if (raw_name.test(name)) return "raw";
    if (picture_name.test(name)) return "picture";
    return null;
}
