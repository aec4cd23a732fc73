// The page's heavy work, off its thread, one Worker for each job, which the
// page ends once it has the answer: a chosen file read by the reader of
// its kind, laid out on the panel, put into the program's input,
// converted by the kernel and put into the panel's byte order, and handed
// over as the download and the views' pixels; or the C header of a
// finished conversion.
//
// Messages in, each with kernel: the kernel's compiled WebAssembly.Module:
//   { run: settings, file }                    answered { done } or { error }
//   { header: options, saved, width, height }  answered { header: Blob } or { error }
import { read_picture, read_raw } from "./decode.js";
import { plan, check_size, source_form, place, draw_picture } from "./layout.js";
import { kernel_of } from "./kernel.js";
import { orders } from "./order.js";
import { header_problem, header_pieces } from "./header.js";

// The pixels flattened or dithered at a time, through a small buffer.
const piece_pixels = 1 << 18;

function css_colour([r, g, b]) {
    return `rgb(${r}, ${g}, ${b})`;
}

async function run(s, file, kernel) {
    const started = performance.now();
    let layout = null, advice = "";
    // Asked by the reader once the picture's size is known, before its
    // pixels are read.
    const wanted = (width, height) => {
        layout = plan({ width, height }, s);
        const own_size = s.panel_width === null && s.panel_height === null;
        advice = own_size ? ` Give a panel size to scale the picture down (its own is ${layout.width} × ${layout.height}).`
                          : "";
        check_size(layout, advice);
        return source_form(layout, width, height, s.rotation);
    };
    const picture = s.format === "picture"
        ? await read_picture(file, wanted, kernel, s.background)
        : await read_raw(file, s.raw_width, s.format === "raw-rgb" ? "rgb" : "bgr", wanted, kernel, s.background);
    try {
        return await convert(s, picture, layout, advice, kernel, performance.now() - started);
    } finally {
        picture.image?.close();
    }
}

// The panel as the program's input (3 bytes a pixel), from a picture of
// 3-byte pixels at its own size by the kernel's turn, else drawn.
async function lay_out(s, picture, layout, advice, kernel) {
    const { pixels } = picture;
    if (pixels?.bytes === 3)
        return place(kernel, pixels.address, pixels.width, pixels.height, layout, s);
    const image = picture.image || await createImageBitmap(
        new ImageData(new Uint8ClampedArray(kernel.memory().buffer, pixels.address, 4 * pixels.width * pixels.height),
                      pixels.width, pixels.height),
        { premultiplyAlpha: "none", colorSpaceConversion: "none" });
    let drawn;
    try {
        drawn = draw_picture(image, layout, { ...s, bars_css: css_colour(s.bars) }, advice).data;
    } finally {
        if (!picture.image)
            image.close();
    }
    const count = layout.width * layout.height;
    const panel = kernel.take(3 * count, "The panel's pixels");
    const mark = kernel.mark();
    const piece = kernel.take(4 * piece_pixels);
    for (let at = 0; at < count; at += piece_pixels) {
        const n = Math.min(piece_pixels, count - at);
        kernel.memory().set(drawn.subarray(4 * at, 4 * (at + n)), piece);
        kernel.flatten(piece, n, s.background, panel + 3 * at);
    }
    kernel.give_back(mark);
    return panel;
}

async function convert(s, picture, layout, advice, kernel, decode_time) {
    const decoded = performance.now();
    const { width, height } = layout;
    const count = width * height;
    const panel = await lay_out(s, picture, layout, advice, kernel);
    const packed = kernel.take(2 * count, "The packed pixels");
    if (s.dither) {
        // Dithered a piece of rows at a time: the panel stays as it goes
        // into the conversion before dithering, for the left view.
        const rows = Math.max(1, Math.floor(piece_pixels / width));
        const piece = kernel.take(3 * width * rows);
        for (let y = 0; y < height; y += rows) {
            const n = Math.min(rows, height - y);
            kernel.dither(panel + 3 * width * y, width, n, y, piece);
            kernel.pack(piece, width * n, packed + 2 * width * y);
        }
    } else {
        kernel.pack(panel, count, packed);
    }
    kernel.reorder(packed, count, s.order, false, packed);
    const memory = kernel.memory();
    const saved = new Blob([memory.subarray(packed, packed + 2 * count)], { type: "application/octet-stream" });
    // What the views show, kept by the page as compact as here.
    const display = memory.slice(packed, packed + 2 * count).buffer;
    const original = memory.slice(panel, panel + 3 * count).buffer;
    postMessage({
        done: {
            saved, file_name: orders[s.order].file, width, height, frames: picture.frames,
            picture_width: picture.width, picture_height: picture.height, original, display, notes: picture.notes,
            times: { decode: decode_time, work: performance.now() - decoded },
        },
    }, [display, original]);
}

async function header(options, saved, width, height, kernel) {
    const problem = header_problem(saved.size, options);
    if (problem)
        throw new Error(problem);
    // The header's values come from the kernel's order: the saved bytes are
    // put back into it first.
    const at = kernel.take(saved.size, "The header's pixels");
    kernel.memory().set(new Uint8Array(await saved.arrayBuffer()), at);
    kernel.reorder(at, saved.size / 2, options.order, true, at);
    const packed = kernel.bytes(at, saved.size);
    postMessage({ header: new Blob(header_pieces(packed, width, height, options), { type: "text/plain" }) });
}

addEventListener("message", async ({ data }) => {
    try {
        const kernel = kernel_of(data.kernel);
        if (data.run)
            await run(data.run, data.file, kernel);
        else if (data.header)
            await header(data.header, data.saved, data.width, data.height, kernel);
    } catch (error) {
        postMessage({ error: error.message || String(error) });
    }
});
