// The page's heavy work, off its thread: a chosen file decoded, laid out
// on the panel, put into the program's input, converted by the kernel,
// rearranged into the panel's byte order, and made into the download and
// the two views; or the C header of a finished conversion. The page
// starts a Worker for each and ends one still running when a new choice
// makes its work useless.
//
// Messages in: { kernels: { scalar, simd } } once, then
//   { run: settings, file }               answered { done } or { error }
//   { header: options, saved, width, height }  answered { header: Blob } or { error }
import { decode_picture, decode_raw } from "./decode.js";
import { plan, check_size, place_pixels, draw_picture } from "./layout.js";
import { load_kernel } from "./kernel.js";
import { orders, reorder } from "./order.js";
import { header_problem, header_pieces } from "./header.js";

let kernel = null;
let kernel_failure = "The page's kernel is not loaded.";

function css_colour([r, g, b]) {
    return `rgb(${r}, ${g}, ${b})`;
}

// A view of the panel's pixels (RGBA, opaque) as an ImageBitmap, or null
// where the browser cannot draw one so large: a canvas it hands out with
// nothing behind it reads back its last pixel transparent.
function view_of(rgba, width, height) {
    try {
        const canvas = new OffscreenCanvas(width, height);
        const context = canvas.getContext("2d");
        context.putImageData(new ImageData(rgba, width, height), 0, 0);
        if (context.getImageData(width - 1, height - 1, 1, 1).data[3] !== 255)
            return null;
        const bitmap = canvas.transferToImageBitmap();
        return bitmap.width === width && bitmap.height === height ? bitmap : null;
    } catch {
        return null;
    }
}

// The program's input (3 bytes a pixel, blue, green, red) as RGBA.
function widen_input(bgr, pixels) {
    const rgba = new Uint8ClampedArray(4 * pixels);
    const out = new Uint32Array(rgba.buffer);
    const opaque = new Uint32Array(Uint8Array.of(0, 0, 0, 255).buffer)[0];
    const one = new Uint32Array(Uint8Array.of(1, 0, 0, 0).buffer)[0];
    const [red, green, blue] = [one, one === 1 ? 1 << 8 : 1 << 16, one === 1 ? 1 << 16 : 1 << 8];
    for (let p = 0, i = 0; p < pixels; ++p, i += 3)
        out[p] = opaque + bgr[i + 2] * red + bgr[i + 1] * green + bgr[i] * blue;
    return rgba;
}

async function run(s, file) {
    const started = performance.now();
    const picture = s.format === "picture" ? await decode_picture(file)
                                          : await decode_raw(file, s.raw_width, s.format === "raw-rgb" ? "rgb" : "bgr");
    try {
        await convert(s, picture, started);
    } finally {
        // A run that failed lets its decoded picture go too.
        picture.image?.close();
    }
}

async function convert(s, picture, started) {
    const decoded = performance.now();
    const layout = plan(picture, s);
    const own_size = s.panel_width === null && s.panel_height === null;
    const advice = own_size ? ` Give a panel size to scale the picture down (its own is ${layout.width} × ${layout.height}).` : "";
    check_size(layout, advice);
    const pixels = layout.width * layout.height;
    kernel.reserve(pixels);
    const input = kernel.input();
    const straight = picture.raw && !layout.scaled && s.rotation === 0 && !s.dither &&
                     layout.width === picture.width && layout.height === picture.height;
    if (straight) {
        // A raw file at its own size, unturned: its bytes are the input.
        input.set(picture.raw);
        if (picture.order === "rgb") {
            for (let i = 0; i < input.length; i += 3) {
                const r = input[i];
                input[i] = input[i + 2];
                input[i + 2] = r;
            }
        }
    } else {
        if (picture.raw) {
            const rgba = new Uint8Array(4 * picture.width * picture.height);
            const [r, b] = picture.order === "rgb" ? [0, 2] : [2, 0];
            for (let i = 0, o = 0; i < picture.raw.length; i += 3, o += 4) {
                rgba[o] = picture.raw[i + r];
                rgba[o + 1] = picture.raw[i + 1];
                rgba[o + 2] = picture.raw[i + b];
                rgba[o + 3] = 255;
            }
            picture.rgba = rgba;
        }
        const options = { ...s, bars_css: css_colour(s.bars) };
        if (picture.rgba && !layout.scaled) {
            place_pixels(picture, layout, options, kernel.panel());
        } else {
            const image = picture.image ||
                await createImageBitmap(new ImageData(new Uint8ClampedArray(picture.rgba.buffer), picture.width,
                                                      picture.height), { premultiplyAlpha: "none" });
            try {
                kernel.panel().set(draw_picture(image, layout, options, advice).data);
            } finally {
                image.close();
            }
        }
        kernel.flatten(layout.width, s.background, false);
    }
    // The left view is the program's input before any dithering.
    const original = view_of(widen_input(input, pixels), layout.width, layout.height);
    if (s.dither)
        kernel.flatten(layout.width, s.background, true);
    const packed = kernel.pack();
    const display = view_of(kernel.widen(), layout.width, layout.height);
    reorder(packed, s.order);
    const saved = new Blob([packed], { type: "application/octet-stream" });
    const notes = [...picture.notes];
    if (!original || !display)
        notes.push(`The views are not shown: ${layout.width} × ${layout.height} pixels are more than this browser draws.`);
    const views = [original, display].filter(Boolean);
    postMessage({
        done: {
            saved, file_name: orders[s.order].file, width: layout.width, height: layout.height,
            picture_width: picture.width, picture_height: picture.height, original, display, notes,
            times: { decode: decoded - started, work: performance.now() - decoded },
        },
    }, views);
}

async function header(options, saved, width, height) {
    const problem = header_problem(saved.size, options);
    if (problem)
        throw new Error(problem);
    const packed = new Uint8Array(await saved.arrayBuffer());
    // The header's values come from the kernel's order: the saved bytes are
    // put back into it first.
    reorder(packed, options.order, true);
    postMessage({ header: new Blob(header_pieces(packed, width, height, options), { type: "text/plain" }) });
}

addEventListener("message", async ({ data }) => {
    try {
        if (data.kernels) {
            try {
                kernel = load_kernel(data.kernels);
            } catch (error) {
                kernel_failure = `The page's kernel could not be loaded: ${error.message}`;
                throw error;
            }
            postMessage({ kernel: kernel.name });
        } else if (data.run) {
            if (!kernel)
                throw new Error(kernel_failure);
            await run(data.run, data.file);
        } else if (data.header) {
            await header(data.header, data.saved, data.width, data.height);
        }
    } catch (error) {
        postMessage({ error: error.message || String(error) });
    }
});
