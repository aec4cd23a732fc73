// The page's own reading of a PNG file: a browser's canvas may hold pixels
// with their alpha multiplied in, and so give back a colour a level off
// where alpha is partial, and browsers differ in how they take 16-bit
// samples and gamma, and in what they show of a file cut short. This reads
// the samples as stored (a colour profile is applied after, colour.js),
// every bit depth and colour type, interlaced or not, with tRNS; 16-bit
// samples keep their high byte, as the browsers do.
//
// The browser's DecompressionStream inflates the data; the kernel undoes
// the rows' filters and moves the pixels. Rows are read a window at a
// time and go straight to the form the layout wants (pixels.js), so that
// a large picture is never held whole where it is scaled down; the file's
// data goes to the inflate only as fast as its rows are taken, so what it
// inflates never piles up either.
import { rows_to } from "./pixels.js";
import { colour_rows } from "./colour.js";
import { max_whole_pixels } from "./layout.js";
import { problem } from "../shared/protocol.js";

const png_signature = [0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a];
// The bytes of filtered rows the kernel works on at once.
const window_bytes = 1 << 20;

// What is wrong with a damaged file, as a problem (shared/protocol.js's
// damaged_png); its reader names the file.
const damaged = (damage) => problem("damaged_png", { damage });

export function is_png(bytes) {
    return png_signature.every((b, i) => bytes[i] === b);
}

function u32(bytes, at) {
    return ((bytes[at] << 24) | (bytes[at + 1] << 16) | (bytes[at + 2] << 8) | bytes[at + 3]) >>> 0;
}

// The file's chunks: { header, palette, transparency, data: [IDAT...],
// frames (acTL's count, 1 without), orientation (eXIf present), and what
// says its colours: srgb (sRGB present), profile, gamma, chromaticities
// (iCCP, gAMA, cHRM bodies, colour.js) }. Throws on a file cut short.
export function png_chunks(bytes) {
    const found = { header: null, palette: null, transparency: null, data: [], frames: 1, orientation: false };
    let at = 8;
    for (;;) {
        if (at + 12 > bytes.length) throw damaged("cut_short");
        const length = u32(bytes, at);
        const type = String.fromCharCode(...bytes.subarray(at + 4, at + 8));
        const body = bytes.subarray(at + 8, at + 8 + length);
        if (body.length !== length) throw damaged("cut_short");
        at += 12 + length;
        if (type === "IHDR") found.header = body;
        else if (type === "PLTE") found.palette = body;
        else if (type === "tRNS") found.transparency = body;
        else if (type === "IDAT") found.data.push(body);
        else if (type === "acTL" && length >= 4) found.frames = Math.max(1, u32(body, 0));
        else if (type === "eXIf") found.orientation = true;
        else if (type === "sRGB") found.srgb = true;
        else if (type === "iCCP") found.profile = body;
        else if (type === "gAMA") found.gamma = body;
        else if (type === "cHRM") found.chromaticities = body;
        else if (type === "IEND") return found;
    }
}

// The compressed bytes handed to the inflate a piece at a time.
const input_piece = 1 << 15;

// parts' bytes as a stream of pieces, each made only when the inflate is
// ready for it: a piece of a highly compressible file inflates to up to a
// thousand times its size, so the inflate's output waiting to be taken
// stays near one piece's, whatever the file's ratio.
function pieces_of(parts) {
    let part = 0,
        at = 0;
    return new ReadableStream(
        {
            pull(controller) {
                while (part < parts.length && at >= parts[part].length) [part, at] = [part + 1, 0];
                if (part === parts.length) return controller.close();
                const end = Math.min(parts[part].length, at + input_piece);
                controller.enqueue(parts[part].subarray(at, end));
                at = end;
            },
        },
        { highWaterMark: 0 }
    );
}

// Calls take(bytes) with the inflated data a piece at a time, as it
// comes; rejects where there is more than size bytes or less.
async function inflate(parts, size, take) {
    let used = 0;
    const reader = pieces_of(parts).pipeThrough(new DecompressionStream("deflate")).getReader();
    for (;;) {
        const { done, value } = await reader.read();
        if (done) break;
        if (used + value.length > size) {
            reader.cancel();
            throw damaged("data");
        }
        take(value);
        used += value.length;
    }
    if (used !== size) throw damaged("data");
}

const passes = [
    // Adam7: x0, y0, dx, dy
    [0, 0, 8, 8],
    [4, 0, 8, 8],
    [0, 4, 4, 8],
    [2, 0, 4, 4],
    [0, 2, 2, 4],
    [1, 0, 2, 2],
    [0, 1, 1, 2],
];

// The header's facts, or throws saying what is wrong.
export function png_header(chunks) {
    const { header, palette } = chunks;
    if (!header || header.length !== 13 || chunks.data.length === 0) throw damaged("header");
    const width = u32(header, 0),
        height = u32(header, 4);
    const [depth, type, , , interlace] = header.subarray(8);
    const channels = { 0: 1, 2: 3, 3: 1, 4: 2, 6: 4 }[type];
    const depths = { 0: [1, 2, 4, 8, 16], 2: [8, 16], 3: [1, 2, 4, 8], 4: [8, 16], 6: [8, 16] }[type];
    if (!channels || !depths.includes(depth) || interlace > 1 || width === 0 || height === 0) throw damaged("header");
    if (type === 3 && !palette) throw damaged("header");
    return { width, height, depth, type, interlace, channels, bits: channels * depth };
}

// Writes w pixels of straight RGBA to rgba at o, from one unfiltered row
// of samples at row in raw, every x-th pixel (dx apart) of the output.
function samples_to_rgba(png, chunks, raw, row, w, rgba, o, dx) {
    const { depth, type, channels } = png;
    const { palette, transparency } = chunks;
    const max = (1 << depth) - 1;
    const key =
        transparency && (type === 0 || type === 2)
            ? Array.from({ length: channels }, (_, c) => (transparency[2 * c] << 8) | transparency[2 * c + 1])
            : null;
    const sample_at = (index) => {
        if (depth === 8) return raw[row + index];
        if (depth === 16) return (raw[row + 2 * index] << 8) | raw[row + 2 * index + 1];
        const bit = index * depth;
        return (raw[row + (bit >> 3)] >> (8 - depth - (bit & 7))) & max;
    };
    const eight = (v) => (depth === 16 ? v >> 8 : depth === 8 ? v : (v * 255) / max);
    const grey = channels < 3;
    if (depth === 8 && type !== 3) {
        // The common case, without reading samples one by one.
        for (let x = 0, i = row; x < w; ++x, o += 4 * dx, i += channels) {
            rgba[o] = raw[i];
            rgba[o + 1] = raw[grey ? i : i + 1];
            rgba[o + 2] = raw[grey ? i : i + 2];
            rgba[o + 3] =
                channels === 2 || channels === 4
                    ? raw[i + channels - 1]
                    : key && raw[i] === key[0] && (grey || (raw[i + 1] === key[1] && raw[i + 2] === key[2]))
                      ? 0
                      : 255;
        }
        return;
    }
    for (let x = 0; x < w; ++x, o += 4 * dx) {
        const samples = Array.from({ length: channels }, (_, c) => sample_at(x * channels + c));
        if (type === 3) {
            const i = samples[0];
            if (3 * i + 2 >= palette.length) throw damaged("data");
            rgba[o] = palette[3 * i];
            rgba[o + 1] = palette[3 * i + 1];
            rgba[o + 2] = palette[3 * i + 2];
            rgba[o + 3] = transparency && i < transparency.length ? transparency[i] : 255;
            continue;
        }
        rgba[o] = eight(samples[0]);
        rgba[o + 1] = eight(grey ? samples[0] : samples[1]);
        rgba[o + 2] = eight(grey ? samples[0] : samples[2]);
        rgba[o + 3] =
            channels === 2 || channels === 4
                ? eight(samples[channels - 1])
                : key && samples.every((v, c) => v === key[c])
                  ? 0
                  : 255;
    }
}

// Reads the PNG's pixels into the form the layout asked for (pixels.js:
// form and reduce, as layout.js's source_form() gives them), in the
// kernel's memory; background: the colour transparent parts go onto where
// the form is 3 bytes a pixel; tables: those that take its colours to sRGB
// (colour.js), or null to keep them as stored. Resolves to the form's
// { address, width, height } of the pixels; rejects with a problem
// (shared/protocol.js) saying what is damaged or what this page does not
// read, or with the browser's error where the data does not inflate.
export async function png_pixels(png, chunks, kernel, form, background, tables = null) {
    const { width, height, bits, depth, type, interlace } = png;
    // An interlaced picture's rows come in passes: it is read whole.
    if (interlace && form.reduce > 1) {
        if (width * height > max_whole_pixels)
            throw problem("interlaced_too_large", { pixels: width * height, limit: max_whole_pixels });
        form = { ...form, reduce: 1 };
    }
    const bpp = Math.max(1, bits >> 3);
    const straight_rgb = type === 2 && depth === 8 && !chunks.transparency;
    const straight_rgba = type === 6 && depth === 8;
    // What each row of pixels goes to, and the RGBA row a row of other
    // samples is widened into first.
    const to_layout = rows_to(kernel, form, width, height, background);
    const sink = tables ? colour_rows(kernel, to_layout, tables, width) : to_layout;
    const rgba_row = straight_rgb || straight_rgba ? 0 : kernel.allocate(4 * width);
    const put = (row, w, y) => {
        if (straight_rgb) {
            sink.put(row, y, "rgb");
        } else if (straight_rgba) {
            sink.put(row, y, "rgba");
        } else {
            samples_to_rgba(png, chunks, kernel.memory(), row, w, kernel.memory(), rgba_row, 1);
            sink.put(rgba_row, y, "rgba");
        }
        form.advance?.(1);
    };

    if (interlace) {
        // Every pass inflated whole, unfiltered, then its pixels put in
        // their places of the whole picture.
        const images = passes
            .map(([x0, y0, dx, dy]) => [Math.ceil((width - x0) / dx), Math.ceil((height - y0) / dy)])
            .map(([w, h]) => (w > 0 && h > 0 ? [w, h] : [0, 0]));
        const size = images.reduce((sum, [w, h]) => sum + (w > 0 ? h * (Math.ceil((w * bits) / 8) + 1) : 0), 0);
        const raw = kernel.allocate(size, "the picture's rows");
        let used = 0;
        await inflate(chunks.data, size, (piece) => {
            kernel.memory().set(piece, raw + used);
            used += piece.length;
        });
        const whole = kernel.allocate(4 * width * height, "the picture's pixels");
        let at = raw;
        images.forEach(([w, h], pass) => {
            if (w === 0) return;
            const stride = Math.ceil((w * bits) / 8);
            if (!kernel.unfilter(at, h, stride, bpp, 0)) throw damaged("data");
            const [x0, y0, dx, dy] = passes[pass];
            for (let y = 0; y < h; ++y)
                samples_to_rgba(
                    png,
                    chunks,
                    kernel.memory(),
                    at + y * (stride + 1) + 1,
                    w,
                    kernel.memory(),
                    whole + 4 * ((y0 + y * dy) * width + x0),
                    dx
                );
            at += h * (stride + 1);
        });
        for (let y = 0; y < height; ++y) sink.put(whole + 4 * y * width, y, "rgba");
        return sink.done();
    }

    // A window of whole rows after the row before them.
    const stride = Math.ceil((width * bits) / 8);
    const rows = Math.max(1, Math.min(height, Math.floor(window_bytes / (stride + 1))));
    const prior = kernel.allocate(stride + rows * (stride + 1), "a window of the picture's rows");
    const first = prior + stride;
    let filled = 0,
        y = 0;
    const flush = (count) => {
        if (!kernel.unfilter(first, count, stride, bpp, y > 0 ? prior : 0)) throw damaged("data");
        for (let r = 0; r < count; ++r) put(first + r * (stride + 1) + 1, width, y + r);
        y += count;
        const memory = kernel.memory();
        memory.copyWithin(prior, first + (count - 1) * (stride + 1) + 1, first + count * (stride + 1));
        filled = 0;
    };
    await inflate(chunks.data, height * (stride + 1), (piece) => {
        const memory = kernel.memory();
        for (let at = 0; at < piece.length;) {
            const room = rows * (stride + 1) - filled;
            const part = Math.min(room, piece.length - at);
            memory.set(piece.subarray(at, at + part), first + filled);
            filled += part;
            at += part;
            if (filled === rows * (stride + 1)) flush(rows);
        }
    });
    if (filled > 0) flush(filled / (stride + 1));
    return sink.done();
}
