// The page's heavy work, off its thread, one Worker for each job, which the
// page ends once it has the answer: each chosen file read by the reader of
// its kind (every frame of an animation, where asked), laid out on the
// panel, put into the program's input, converted by the kernel and put
// into the panel's byte order, and handed over as the downloads and the
// views' pixels; or the C header of a finished conversion.
//
// Messages in, each with kernel: the kernel's compiled WebAssembly.Module:
//   { run: settings, files: [{ file, format }] }  answered { done } or { error }
//   { header: options, arrays, names }          answered { header: Blob } or { error }
import { read_picture, read_raw, sentence } from "./decode.js";
import { plan, check_size, source_form, place, draw_picture, as_it_stands, max_panel_pixels } from "./layout.js";
import { kernel_of } from "./kernel.js";
import { header_problem, header_pieces, use_declared } from "./header.js";
import { orders } from "./order.js";

// The pixels dithered, converted or flattened at a time, whole rows of
// them, through small buffers.
const piece_pixels = 1 << 18;

function css_colour([r, g, b]) {
    return `rgb(${r}, ${g}, ${b})`;
}

// The panel's rows, 3 bytes a pixel, as they are laid out, a piece at a
// time, for each frame: kept for the left view, dithered if asked,
// converted, put into the panel's order and kept for the download and the
// display's view. So the panel goes through the kernel's memory in pieces,
// and what the page is handed is made as it goes, never copied out whole
// at the end.
function output_of(kernel, s, width, height, frames) {
    let original, display;
    try {
        original = new Uint8Array(3 * width * height * frames);
        display = new Uint8Array(2 * width * height * frames);
    } catch {
        throw new Error(`The panel's pixels need ${Math.ceil(5 * width * height * frames / 2 ** 20).toLocaleString("en")} MiB ` +
                        "of memory, more than this browser gives the page: give a smaller panel, or close other tabs");
    }
    const rows_at_once = Math.max(1, Math.floor(piece_pixels / width));
    const dithered = s.dither ? kernel.take(3 * width * rows_at_once) : 0;
    const packed = kernel.take(2 * width * rows_at_once);
    return {
        rows_at_once,
        // count rows (rows_at_once at most) at address, from row y of
        // frame, each frame dithered as a picture of its own.
        rows(address, y, count, frame = 0) {
            const pixels = width * count, at = width * (frame * height + y);
            original.set(kernel.bytes(address, 3 * pixels), 3 * at);
            if (s.dither)
                kernel.dither(address, width, count, y, dithered);
            kernel.pack(s.dither ? dithered : address, pixels, packed);
            kernel.reorder(packed, pixels, s.order, false, packed);
            display.set(kernel.bytes(packed, 2 * pixels), 2 * at);
        },
        done: () => ({ original: original.buffer, display: display.buffer,
                       saved: new Blob([display], { type: "application/octet-stream" }) }),
    };
}

// One file onto its panel; used: the panel pixels the run's earlier files
// took; several: whether the run has more files than this. A file of
// 16-bit pixels is already on the display's levels: it is never dithered,
// so that saved again in its own order it gives its own bytes.
async function picture_of(s, file, format, kernel, used, several) {
    const started = performance.now();
    const levels_already = s.dither && orders[format] !== undefined;
    if (levels_already)
        s = { ...s, dither: false };
    let layout = null, advice = "", output = null;
    // Asked by the reader once the picture's size and frames are known,
    // before its pixels are read.
    const wanted = (width, height, frames = 1) => {
        layout = plan({ width, height }, s);
        const own_size = s.panel_width === null && s.panel_height === null;
        advice = own_size ? ` Give a panel size to scale the picture down (its own is ${layout.width} × ${layout.height}).`
                          : " Give a smaller panel.";
        check_size(layout, advice);
        if (used + layout.width * layout.height * frames > max_panel_pixels) {
            const limit = `more pixels than this page makes in one go: at most ${max_panel_pixels.toLocaleString("en")} ` +
                          "(8192 × 8192) in all.";
            throw new Error(several
                ? `${file.name}: the panels of these pictures${frames > 1 ? " and frames" : ""} have ${limit} ` +
                  "Convert fewer at once, or give a smaller panel."
                : `${file.name}: its ${frames.toLocaleString("en")} frames on the panel have ${limit} ` +
                  'Uncheck "Every frame", or give a smaller panel.');
        }
        let form;
        try {
            form = source_form(layout, width, height, s.rotation);
        } catch (error) {
            throw new Error(`${file.name}: ${error.message}`);
        }
        output = output_of(kernel, s, layout.width, layout.height, frames);
        // A picture that is the panel as it stands goes to the output row
        // by row as it is read.
        return form.form === "three" && as_it_stands(s, layout, width, height) ? { ...form, output } : form;
    };
    const picture = format === "picture"
        ? await read_picture(file, wanted, kernel, s.background, s.frames)
        : await read_raw(file, s.raw_width, format === "raw-rgb" ? "rgb" : format === "raw" ? "bgr" : format, wanted,
                         kernel, s.background);
    const decoded = performance.now();
    try {
        if (!picture.pixels?.streamed)
            await lay_out(s, picture, layout, advice, kernel, output);
    } finally {
        picture.image?.close();
        picture.frames_of?.close();
    }
    const { width, height } = layout;
    return {
        ...output.done(), source: file.name, width, height, frames: picture.frames_of ? picture.frames : 1,
        picture_width: picture.width, picture_height: picture.height,
        notes: [...picture.notes,
                ...(levels_already ? [`${file.name} is not dithered: its pixels are already on the display's levels.`] : [])],
        times: { decode: decoded - started, work: performance.now() - decoded },
    };
}

// The panel as the program's input (3 bytes a pixel) to the output: from
// a picture of 3-byte pixels at its own size by the kernel's turn, else
// drawn, each frame of an animation in turn, and its pixels flattened a
// piece of rows at a time.
async function lay_out(s, picture, layout, advice, kernel, output) {
    const { pixels, frames_of } = picture;
    const { width, height } = layout;
    const rows = output.rows_at_once;
    if (pixels?.bytes === 3) {
        const panel = place(kernel, pixels.address, pixels.width, pixels.height, layout, s);
        for (let y = 0; y < height; y += rows)
            output.rows(panel + 3 * width * y, y, Math.min(rows, height - y));
        return;
    }
    const options = { ...s, bars_css: css_colour(s.bars) };
    const rgba = kernel.take(4 * width * rows), bgr = kernel.take(3 * width * rows);
    const frames = frames_of ? frames_of.count : 1;
    for (let frame = 0; frame < frames; ++frame) {
        const image = frames_of ? await frames_of.frame(frame) : picture.image || await createImageBitmap(
            new ImageData(new Uint8ClampedArray(kernel.memory().buffer, pixels.address, 4 * pixels.width * pixels.height),
                          pixels.width, pixels.height),
            { premultiplyAlpha: "none", colorSpaceConversion: "none" });
        let drawn;
        try {
            drawn = draw_picture(image, layout, options, advice).data;
        } finally {
            if (!picture.image)
                image.close();
        }
        for (let y = 0; y < height; y += rows) {
            const n = Math.min(rows, height - y);
            kernel.memory().set(drawn.subarray(4 * width * y, 4 * width * (y + n)), rgba);
            kernel.flatten(rgba, width * n, s.background, bgr);
            output.rows(bgr, y, n, frame);
        }
    }
}

// Every file of the run in turn, each through the kernel's memory and
// given back after it.
async function run(s, files, kernel) {
    const pictures = [];
    let used = 0;
    for (const { file, format } of files) {
        const mark = kernel.mark();
        const picture = await picture_of(s, file, format, kernel, used, files.length > 1);
        kernel.give_back(mark);
        used += picture.width * picture.height * picture.frames;
        pictures.push(picture);
    }
    const moved = pictures.flatMap((p) => [p.original, p.display]);
    postMessage({ done: { pictures } }, moved);
}

async function header(options, arrays, kernel) {
    const problem = header_problem(arrays.map((a) => a.saved.size), options);
    if (problem)
        throw new Error(problem);
    // The header's values come from the kernel's order: the saved bytes are
    // put back into it first.
    const packed = [];
    for (const a of arrays) {
        const at = kernel.take(a.saved.size, "The header's pixels");
        kernel.memory().set(new Uint8Array(await a.saved.arrayBuffer()), at);
        kernel.reorder(at, a.saved.size / 2, options.order, true, at);
        packed.push(at);
    }
    const with_pixels = arrays.map((a, i) => ({ ...a, packed: kernel.bytes(packed[i], a.saved.size) }));
    postMessage({ header: new Blob(header_pieces(with_pixels, options), { type: "text/plain" }) });
}

addEventListener("message", async ({ data }) => {
    try {
        const kernel = kernel_of(data.kernel);
        if (data.run) {
            await run(data.run, data.files, kernel);
        } else if (data.header) {
            use_declared(data.names);
            await header(data.header, data.arrays, kernel);
        }
    } catch (error) {
        postMessage({ error: sentence(error.message || String(error)) });
    }
});
