// The page's heavy work, off its thread, one Worker for each job, which the
// page ends once it has the answer: each chosen file read by the reader of
// its kind (every frame of an animation, where asked), laid out on the
// panel, put into the program's input, converted by the kernel and put
// into the panel's byte order, and handed over as the downloads and the
// views' pixels; or the C header of a finished conversion. The messages
// it takes and answers are shared/protocol.js's.
import { open_picture, open_raw } from "./readers.js";
import { plan, check_size, source_form, place, draw_picture, as_it_stands, max_panel_pixels } from "./layout.js";
import { kernel_of } from "../shared/kernel.js";
import { header_problem, header_pieces } from "../shared/header.js";
import { orders } from "../shared/byte_orders.js";
import { converted, failed, header_made, problem, problem_of } from "../shared/protocol.js";
import { of_file, progress, view_made } from "../shared/protocol.js";

// The pixels dithered, converted or flattened at a time, whole rows of
// them, through small buffers.
const piece_pixels = 1 << 18;
// The most of a panel's 3-byte pixels handed over whole for the left view;
// a larger panel's are made again from its file, an area at a time, as
// they are shown, but for its first frame's top left corner of first_side
// pixels a side, handed over as where the view starts.
const whole_view_bytes = 16 << 20,
    first_side = 2048;

// What the page is told of a file's progress: rows (or frames) done of
// total, posted every 100 ms at most, none in a run's first 100 ms.
let last_posted = 0;
function progress_of(file, total, unit) {
    let done = 0;
    return (count) => {
        done += count;
        const now = performance.now();
        if (now - last_posted < 100) return;
        last_posted = now;
        postMessage(progress(file.name, done, total, unit));
    };
}

function css_colour([r, g, b]) {
    return `rgb(${r}, ${g}, ${b})`;
}

// The panel's rows, 3 bytes a pixel, as they are laid out, a piece at a
// time, for each frame: kept for the left view, dithered if asked,
// converted, put into the panel's order and saved. So the panel goes
// through the kernel's memory in pieces, and what the page is handed is
// made as it goes, never copied out whole at the end. The saved bytes are
// held once, as the Blob the download and the display's view both read:
// each piece becomes a Blob of its own as it is packed, and the saved one
// is made of those, not copied again. With area ({ frame, x0, y0, w, h
// }), only that area of the 3-byte pixels is kept, nothing converted.
function output_of(kernel, settings, width, height, frames, area) {
    if (area) return area_of(kernel, width, area);
    let original = null,
        first = null;
    try {
        if (3 * width * height * frames <= whole_view_bytes) original = new Uint8Array(3 * width * height * frames);
        else first = { frame: 0, x0: 0, y0: 0, w: Math.min(width, first_side), h: Math.min(height, first_side) };
    } catch {
        throw problem("memory", {
            what: "the panel's pixels",
            limit: Math.ceil((5 * width * height * frames) / 2 ** 20),
        });
    }
    const rows_at_once = Math.max(1, Math.floor(piece_pixels / width));
    const dithered = settings.dither ? kernel.allocate(3 * width * rows_at_once) : 0;
    const packed = kernel.allocate(2 * width * rows_at_once);
    const pieces = [];
    const corner = first && area_of(kernel, width, first);
    return {
        rows_at_once,
        // count rows (rows_at_once at most) at address, from row y of
        // frame, each frame dithered as a picture of its own; the rows
        // come in order, frame after frame.
        rows(address, y, count, frame = 0) {
            const pixels = width * count,
                at = width * (frame * height + y);
            original?.set(kernel.bytes(address, 3 * pixels), 3 * at);
            corner?.rows(address, y, count, frame);
            if (settings.dither) kernel.dither(address, width, count, y, dithered);
            kernel.pack(settings.dither ? dithered : address, pixels, packed);
            kernel.reorder(packed, pixels, settings.order, false, packed);
            pieces.push(new Blob([kernel.bytes(packed, 2 * pixels)]));
        },
        done: () => ({
            original: original?.buffer ?? null,
            first: corner && { ...first, pixels: corner.done().original },
            saved: new Blob(pieces, { type: "application/octet-stream" }),
        }),
    };
}

// The output of an area of a panel width wide: its 3-byte pixels alone.
function area_of(kernel, width, { frame, x0, y0, w, h }) {
    const pixels = new Uint8Array(3 * w * h);
    return {
        rows_at_once: Math.max(1, Math.floor(piece_pixels / width)),
        rows(address, y, count, of = 0) {
            if (of !== frame) return;
            for (let r = Math.max(y, y0); r < Math.min(y + count, y0 + h); ++r)
                pixels.set(kernel.bytes(address + 3 * (width * (r - y) + x0), 3 * w), 3 * w * (r - y0));
        },
        done: () => ({ original: pixels.buffer }),
    };
}

// How a picture of width × height with frames lies on its panel, checked
// against the page's limits: { layout, advice, form } (layout.js's plan(),
// what check_size() takes, source_form()). used: the panel pixels the
// run's earlier files took; several: whether the run has more files than
// this.
function plan_of(settings, file, width, height, frames, used, several) {
    const layout = plan({ width, height }, settings);
    const own_size = settings.panel_width === null && settings.panel_height === null;
    const advice = own_size ? { width: layout.width, height: layout.height } : null;
    check_size(layout, advice);
    if (used + layout.width * layout.height * frames > max_panel_pixels)
        throw problem("run_too_large", { file: file.name, frames, several, limit: max_panel_pixels });
    let form;
    try {
        form = source_form(layout, width, height, settings.rotation);
    } catch (error) {
        throw Object.assign(error, { problem: { ...problem_of(error), file: file.name } });
    }
    return { layout, advice, form };
}

// One file onto its panel: opened by the reader of its kind, which
// reports the picture's size; planned; then read in the form the plan
// wants, a picture that is the panel as it stands going to the output row
// by row as it is read (with area, only that area of it is kept:
// output_of()). A file of 16-bit pixels is already on the
// display's levels: it is never dithered, so that saved again in its own
// order it gives its own bytes.
async function picture_of(settings, file, format, kernel, used, several, area = null) {
    const started = performance.now();
    const levels_already = settings.dither && orders[format] !== undefined;
    if (levels_already) settings = { ...settings, dither: false };
    const source =
        format === "picture"
            ? await open_picture(file, kernel, settings.background, settings.frames, settings.colour_profile !== false)
            : open_raw(
                  file,
                  settings.raw_width,
                  format === "raw-rgb" ? "rgb" : format === "raw" ? "bgr" : format,
                  kernel,
                  settings.background
              );
    try {
        const frames = source.every_frame ? source.frames : 1;
        const { layout, advice, form } = plan_of(settings, file, source.width, source.height, frames, used, several);
        const output = output_of(kernel, settings, layout.width, layout.height, frames, area);
        const streamed = form.form === "three" && as_it_stands(settings, layout, source.width, source.height);
        const advance = progress_of(file, source.height, "rows read");
        const read = await source.read(streamed ? { ...form, output, advance } : { ...form, advance });
        const decoded = performance.now();
        if (!read.pixels?.streamed)
            await lay_out(
                settings,
                read,
                layout,
                advice,
                kernel,
                output,
                progress_of(file, layout.height * frames, "rows laid out")
            );
        return {
            ...output.done(),
            source: file.name,
            width: layout.width,
            height: layout.height,
            frames,
            picture_width: source.width,
            picture_height: source.height,
            colour: source.colour ?? null,
            notes: [
                ...source.notes,
                ...(levels_already
                    ? [`${file.name} is not dithered: its pixels are already on the display's levels.`]
                    : []),
            ],
            times: { decode: decoded - started, work: performance.now() - decoded },
        };
    } finally {
        source.close();
    }
}

// RGBA pixels ({ address, width, height }) in the kernel's memory as a
// picture to draw: opaque ones put onto a canvas of their own, in this
// Worker (Firefox makes an ImageBitmap of pixels on the page's thread,
// which held the page up to seconds on a large picture); any with alpha as
// an ImageBitmap, unpremultiplied, so that their colours are drawn as they
// stand.
async function drawable(kernel, { address, width, height }) {
    const buffer = kernel.memory().buffer;
    const pixels = new ImageData(new Uint8ClampedArray(buffer, address, 4 * width * height), width, height);
    const words = new Uint32Array(buffer, address, width * height);
    let opaque = true;
    for (let i = 0; i < words.length && opaque; ++i) opaque = words[i] >= 0xff000000;
    const canvas = opaque ? new OffscreenCanvas(width, height) : null;
    const context = canvas?.getContext("2d");
    if (context && canvas.width === width && canvas.height === height) {
        context.putImageData(pixels, 0, 0);
        return canvas;
    }
    return createImageBitmap(pixels, { premultiplyAlpha: "none", colorSpaceConversion: "none" });
}

// The panel as the program's input (3 bytes a pixel) to the output: from
// a picture of 3-byte pixels at its own size by the kernel's turn, else
// drawn, each frame of an animation in turn, and its pixels flattened a
// piece of rows at a time.
async function lay_out(settings, picture, layout, advice, kernel, output, advance) {
    const { pixels, frames_of, image: decoded } = picture;
    const { width, height } = layout;
    const rows = output.rows_at_once;
    if (pixels?.bytes === 3) {
        const panel = place(kernel, pixels.address, pixels.width, pixels.height, layout, settings);
        for (let y = 0; y < height; y += rows) {
            output.rows(panel + 3 * width * y, y, Math.min(rows, height - y));
            advance(Math.min(rows, height - y));
        }
        return;
    }
    const options = { ...settings, bars_css: css_colour(settings.bars) };
    const rgba = kernel.allocate(4 * width * rows),
        bgr = kernel.allocate(3 * width * rows);
    const frames = frames_of ? frames_of.count : 1;
    for (let frame = 0; frame < frames; ++frame) {
        const image = frames_of ? await frames_of.frame(frame) : decoded || (await drawable(kernel, pixels));
        let drawn;
        try {
            drawn = draw_picture(image, layout, options, advice).data;
        } finally {
            if (!decoded) image.close?.();
        }
        for (let y = 0; y < height; y += rows) {
            const n = Math.min(rows, height - y);
            kernel.memory().set(drawn.subarray(4 * width * y, 4 * width * (y + n)), rgba);
            kernel.flatten(rgba, width * n, settings.background, bgr);
            output.rows(bgr, y, n, frame);
            advance(n);
        }
    }
}

// Every file of the run in turn, each through the kernel's memory and
// given back after it.
async function convert(settings, files, kernel) {
    const pictures = [];
    let used = 0;
    for (const { file, format } of files) {
        const mark = kernel.mark();
        const picture = await picture_of(settings, file, format, kernel, used, files.length > 1).catch((error) => {
            throw of_file(error, file.name);
        });
        kernel.give_back(mark);
        used += picture.width * picture.height * picture.frames;
        pictures.push(picture);
    }
    const moved = pictures.flatMap((p) => [p.original, p.first?.pixels]).filter(Boolean);
    postMessage(converted(pictures), moved);
}

// declared: the names the libraries declare, a Set.
async function make_header(options, arrays, declared, kernel) {
    const said = header_problem(
        arrays.map((a) => a.saved.size),
        options,
        declared,
        arrays
    );
    if (said) throw problem("header", { said });
    // The header's values come from the kernel's order: the saved bytes are
    // put back into it first.
    const packed = [];
    for (const a of arrays) {
        const at = kernel.allocate(a.saved.size, "the header's pixels");
        kernel.memory().set(new Uint8Array(await a.saved.arrayBuffer()), at);
        kernel.reorder(at, a.saved.size / 2, options.order, true, at);
        packed.push(at);
    }
    const with_pixels = arrays.map((a, i) => ({ ...a, packed: kernel.bytes(packed[i], a.saved.size) }));
    postMessage(header_made(new Blob(header_pieces(with_pixels, options), { type: "text/plain" })));
}

addEventListener("message", async ({ data }) => {
    try {
        const kernel = kernel_of(data.kernel);
        last_posted = performance.now();
        if (data.kind === "convert") await convert(data.settings, data.files, kernel);
        else if (data.kind === "view") {
            const { file, format } = data.file;
            const { original } = await picture_of(data.settings, file, format, kernel, 0, false, data.area);
            postMessage(view_made(original), [original]);
        } else if (data.kind === "make_header")
            await make_header(data.options, data.arrays, new Set(data.names), kernel);
    } catch (error) {
        postMessage(failed(problem_of(error)));
    }
});
