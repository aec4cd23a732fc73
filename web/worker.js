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

// The pixels dithered, converted or flattened at a time, whole rows of
// them, through small buffers.
const piece_pixels = 1 << 18;

function css_colour([r, g, b]) {
    return `rgb(${r}, ${g}, ${b})`;
}

// The panel's rows, 3 bytes a pixel, as they are laid out, a piece at a
// time: kept for the left view, dithered if asked, converted, put into
// the panel's order and kept for the download and the display's view. So
// the panel goes through the kernel's memory in pieces, and what the page
// is handed is made as it goes, never copied out whole at the end.
function output_of(kernel, s, width, height) {
    let original, display;
    try {
        original = new Uint8Array(3 * width * height);
        display = new Uint8Array(2 * width * height);
    } catch {
        throw new Error(`The panel's pixels need ${Math.ceil(5 * width * height / 2 ** 20).toLocaleString("en")} MiB ` +
                        "of memory, more than this browser gives the page: give a smaller panel, or close other tabs");
    }
    const rows_at_once = Math.max(1, Math.floor(piece_pixels / width));
    const dithered = s.dither ? kernel.take(3 * width * rows_at_once) : 0;
    const packed = kernel.take(2 * width * rows_at_once);
    return {
        rows_at_once,
        // count rows (rows_at_once at most) at address, from row y.
        rows(address, y, count) {
            const pixels = width * count;
            original.set(kernel.bytes(address, 3 * pixels), 3 * width * y);
            if (s.dither)
                kernel.dither(address, width, count, y, dithered);
            kernel.pack(s.dither ? dithered : address, pixels, packed);
            kernel.reorder(packed, pixels, s.order, false, packed);
            display.set(kernel.bytes(packed, 2 * pixels), 2 * width * y);
        },
        done: () => ({ original: original.buffer, display: display.buffer,
                       saved: new Blob([display], { type: "application/octet-stream" }) }),
    };
}

async function run(s, file, kernel) {
    const started = performance.now();
    let layout = null, advice = "", output = null;
    // Asked by the reader once the picture's size is known, before its
    // pixels are read.
    const wanted = (width, height) => {
        layout = plan({ width, height }, s);
        const own_size = s.panel_width === null && s.panel_height === null;
        advice = own_size ? ` Give a panel size to scale the picture down (its own is ${layout.width} × ${layout.height}).`
                          : " Give a smaller panel.";
        check_size(layout, advice);
        let form;
        try {
            form = source_form(layout, width, height, s.rotation);
        } catch (error) {
            throw new Error(`${file.name}: ${error.message}`);
        }
        output = output_of(kernel, s, layout.width, layout.height);
        // A picture that is the panel as it stands goes to the output row
        // by row as it is read.
        const straight = form.form === "three" && s.rotation === 0 && layout.left === 0 && layout.top === 0 &&
                         layout.width === width && layout.height === height;
        return straight ? { ...form, output } : form;
    };
    const picture = s.format === "picture"
        ? await read_picture(file, wanted, kernel, s.background)
        : await read_raw(file, s.raw_width, s.format === "raw-rgb" ? "rgb" : "bgr", wanted, kernel, s.background);
    try {
        return await convert(s, picture, layout, advice, kernel, output, performance.now() - started);
    } finally {
        picture.image?.close();
    }
}

// The panel as the program's input (3 bytes a pixel) to the output: from
// a picture of 3-byte pixels at its own size by the kernel's turn, else
// drawn, and its pixels flattened a piece of rows at a time.
async function lay_out(s, picture, layout, advice, kernel, output) {
    const { pixels } = picture;
    const { width, height } = layout;
    const rows = output.rows_at_once;
    if (pixels?.bytes === 3) {
        const panel = place(kernel, pixels.address, pixels.width, pixels.height, layout, s);
        for (let y = 0; y < height; y += rows)
            output.rows(panel + 3 * width * y, y, Math.min(rows, height - y));
        return;
    }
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
    const rgba = kernel.take(4 * width * rows), bgr = kernel.take(3 * width * rows);
    for (let y = 0; y < height; y += rows) {
        const n = Math.min(rows, height - y);
        kernel.memory().set(drawn.subarray(4 * width * y, 4 * width * (y + n)), rgba);
        kernel.flatten(rgba, width * n, s.background, bgr);
        output.rows(bgr, y, n);
    }
}

async function convert(s, picture, layout, advice, kernel, output, decode_time) {
    const decoded = performance.now();
    const { width, height } = layout;
    if (!picture.pixels?.streamed)
        await lay_out(s, picture, layout, advice, kernel, output);
    const { original, display, saved } = output.done();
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
        const message = error.message || String(error);
        postMessage({ error: /[.!?]$/.test(message) ? message : `${message}.` });
    }
});
