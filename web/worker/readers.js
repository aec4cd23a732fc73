// A chosen file to pixels the page can lay out, in the Worker: one reader
// for each kind of file. Opened, a file reports the picture's size and
// frames and what the page must say of it; the Worker plans its layout from
// that, and then the opened file reads its pixels in the form the layout
// wants. A picture the browser decodes (no
// colour-space conversion, alpha kept apart from the colours, an EXIF
// orientation applied) comes as an ImageBitmap; a PNG the page reads
// itself (png.js) and a raw file (3 bytes a pixel: blue, green, red, or
// red, green, blue, in rows of a given width) come as pixels in the
// kernel's memory (pixels.js).
import { is_png, png_chunks, png_header, png_pixels } from "./png.js";
import { rows_to } from "./pixels.js";
import { colour_rows, colour_tables, icc_colour, png_colour } from "./colour.js";
import { problem, of_file, words_of } from "../shared/protocol.js";

const exact = { colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "from-image" };

// What a file's first bytes say it is, to name a damaged one.
function kind_of(bytes) {
    const text = String.fromCharCode(...bytes.subarray(0, 12));
    if (is_png(bytes)) return "PNG";
    if (bytes[0] === 0xff && bytes[1] === 0xd8) return "JPEG";
    if (text.startsWith("GIF8")) return "GIF";
    if (text.startsWith("BM")) return "BMP";
    if (text.startsWith("RIFF") && text.slice(8, 12) === "WEBP") return "WebP";
    if (bytes[0] === 0 && bytes[1] === 0 && bytes[2] === 1 && bytes[3] === 0) return "ICO";
    return null;
}

// A GIF's frames: the header, the screen's colour table, then blocks; each
// image is one descriptor (0x2c).
function gif_frames(bytes) {
    let at = 13,
        images = 0;
    if (bytes[10] & 0x80) at += 3 << ((bytes[10] & 7) + 1);
    const skip_blocks = () => {
        while (at < bytes.length && bytes[at] !== 0) at += bytes[at] + 1;
        ++at;
    };
    while (at < bytes.length) {
        const block = bytes[at];
        if (block === 0x21) {
            at += 2;
            skip_blocks();
        } else if (block === 0x2c) {
            ++images;
            const flags = bytes[at + 9];
            at += 10 + (flags & 0x80 ? 3 << ((flags & 7) + 1) : 0) + 1;
            skip_blocks();
        } else {
            break;
        }
    }
    return Math.max(1, images);
}

// A WebP's frames: its ANMF chunks, where its VP8X header says it is
// animated.
function webp_frames(bytes) {
    if (bytes.length <= 20 || String.fromCharCode(...bytes.subarray(12, 16)) !== "VP8X" || !(bytes[20] & 2)) return 1;
    let frames = 0;
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (bytes[at + 7] << 24);
        if (String.fromCharCode(...bytes.subarray(at, at + 4)) === "ANMF") ++frames;
        at += 8 + size + (size & 1);
    }
    return Math.max(2, frames);
}

// Where a JPEG's data breaks, or -1 where it does not, and its header's
// size: its segments in turn, the bytes between them skipped as decoders
// skip them (a scan's data, its 0xff 0 and restart markers), until a
// marker no JPEG has, at which a decoder stops (some browsers show the
// rest of the picture grey), or a segment past the file's end.
function jpeg_break(bytes) {
    let at = 2,
        size = null;
    for (;;) {
        const next = () => bytes[at + 1];
        while (at + 1 < bytes.length && (bytes[at] !== 0xff || [0, 0xff].includes(next()) || (next() & 0xf8) === 0xd0))
            ++at;
        const m = next(),
            length = (bytes[at + 2] << 8) | bytes[at + 3];
        if (m === 0xd9) return { at: -1, size };
        if (!((m >= 0xc0 && m < 0xd0) || (m > 0xd9 && m < 0xf0) || m === 0xfe) || at + 2 + length > bytes.length)
            return { at, size };
        if ((m & 0xf0) === 0xc0 && ![0xc4, 0xc8, 0xcc].includes(m))
            size = { height: (bytes[at + 5] << 8) | bytes[at + 6], width: (bytes[at + 7] << 8) | bytes[at + 8] };
        at += 2 + length;
    }
}

// Whether a JPEG's end marker stands near its end (some files carry a few
// bytes more).
function has_end_of_jpeg(bytes) {
    for (let at = bytes.length - 2; at >= 0; --at) if (bytes[at] === 0xff && bytes[at + 1] === 0xd9) return true;
    return false;
}

async function bytes_of(blob, file) {
    try {
        return new Uint8Array(await blob.arrayBuffer());
    } catch (error) {
        throw unreadable(error, file);
    }
}

// A file the browser no longer reads is one changed on disk after it was
// chosen: the browser keeps the choice, not the file's bytes.
function unreadable(error, file) {
    if (error.name === "NotReadableError") return problem("changed", { file: file.name });
    return problem("unreadable", { file: file.name, reason: error.message });
}

// What every reader reports of a file opened: { width, height (the
// picture's own), frames, notes: [sentences], every_frame: whether frames
// come apart (below), read(form), close() }. read(form) resolves to the
// pixels in the form the Worker asks for (layout.js's source_form(), and
// output where the rows go straight to it): { image } (an ImageBitmap),
// { frames_of } (every frame, below) or { pixels } ({ address, width,
// height, bytes: 3 or 4 } in the kernel's memory, as pixels.js lays them
// out, or { streamed } where they went to the output). close() gives back
// what the browser holds of the file (an image, a decoder), read or not.
function opened(file, width, height, frames, every_frame, read, close = () => {}) {
    const notes =
        frames > 1 && !every_frame
            ? [`${file.name} is animated: its first frame is converted (every frame: check "Every frame").`]
            : [];
    return { width, height, frames, notes, every_frame, read, close };
}

// An opened file with what its colour profile says (colour.js's answer
// said) taken in: tables, to take its colours to sRGB (null: kept as
// stored), the page's note of it, and colour, the name of the profile
// converted from, for the header; convert: the user's choice. A picture
// the browser decoded is taken to sRGB as its rows are drawn back, a band
// at a time, into the form the layout wants (pixels.js).
function with_colour(source, file, said, convert, kernel, background) {
    const tables = said && !said.reason && convert ? colour_tables(said) : null;
    if (said && convert && !said.reason && !tables) said.reason = "it lies too far from sRGB";
    const code = !said ? null : said.reason ? "unread" : tables ? "converted" : "kept";
    if (code) source.notes.push(words_of({ code: `colour_${code}`, file: file.name, ...said }));
    const read = source.read;
    source.read = async (form) => {
        const got = await read(form),
            image = got.image;
        if (!image || !tables) return got;
        const { width, height } = image;
        const sink = colour_rows(kernel, rows_to(kernel, form, width, height, background), tables, width);
        const band = Math.min(height, Math.ceil(65536 / width));
        const context = new OffscreenCanvas(width, band).getContext("2d", { willReadFrequently: true });
        const rows = kernel.allocate(4 * width * band);
        for (let y = 0; y < height; y += band) {
            const n = Math.min(band, height - y);
            context.drawImage(image, 0, y, width, n, 0, 0, width, n);
            kernel.memory().set(context.getImageData(0, 0, width, n).data, rows);
            for (let r = 0; r < n; ++r) sink.put(rows + 4 * width * r, y + r, "rgba");
        }
        return { pixels: sink.done() };
    };
    return Object.assign(source, { tables, colour: tables && said.name });
}

// A run ended while the decoder below works ends its Worker, and as the
// Worker shuts down Firefox rejects the decoder's promises and reports each
// that only an await or Promise.all waits on as uncaught ("AbortError:
// Shutdown"): each promise is caught where it is made, in the function
// that awaits it (caught by a helper function, tracks.ready was still
// reported, as tried in Firefox 153).
const ignore = () => {};

// Every frame of an animation, each as the browser composes it, by its
// ImageDecoder. What it reads: frames_of: { count, frame(i): a VideoFrame,
// close() }.
async function open_frames(file, kind, bytes) {
    const type = { GIF: "image/gif", PNG: "image/apng", WebP: "image/webp" }[kind];
    if (typeof ImageDecoder === "undefined" || !(await ImageDecoder.isTypeSupported(type)))
        throw problem("no_frames", { file: file.name });
    const decoder = new ImageDecoder({ data: bytes, type, colorSpaceConversion: "none", premultiplyAlpha: "none" });
    try {
        let count, first;
        try {
            const ready = decoder.tracks.ready,
                completed = decoder.completed;
            ready.catch(ignore);
            completed.catch(ignore);
            await Promise.all([ready, completed]);
            count = decoder.tracks.selectedTrack.frameCount;
            const decoding = decoder.decode({ frameIndex: 0 });
            decoding.catch(ignore);
            first = (await decoding).image;
        } catch {
            throw problem("damaged_frames", { file: file.name, kind });
        }
        const frames_of = {
            count,
            // The first as decoded already; each frame closed once drawn.
            async frame(i) {
                if (i === 0) return first;
                const decoding = decoder.decode({ frameIndex: i });
                decoding.catch(ignore);
                return (await decoding).image;
            },
            close: () => decoder.close(),
        };
        // The first frame is closed with the decoder unless it is drawn.
        let drawing = false;
        return opened(
            file,
            first.displayWidth,
            first.displayHeight,
            count,
            true,
            async () => {
                drawing = true;
                return { frames_of };
            },
            () => {
                if (!drawing) first.close();
                decoder.close();
            }
        );
    } catch (error) {
        decoder.close();
        throw error;
    }
}

// By the browser, decoded whole as it is opened.
async function open_by_browser(file, kind, frames) {
    let image;
    try {
        image = await createImageBitmap(file, exact);
    } catch {
        throw kind ? problem("damaged", { file: file.name, kind }) : problem("no_picture", { file: file.name });
    }
    return opened(
        file,
        image.width,
        image.height,
        frames,
        false,
        async () => ({ image }),
        () => image.close()
    );
}

// A PNG: read by the page, unless animated (a browser shows the first
// frame, which IDAT need not be) or with an EXIF orientation (which the
// browser applies).
async function open_png(file, kernel, background, every_frame, convert) {
    const bytes = await bytes_of(file, file);
    let chunks, png;
    try {
        chunks = png_chunks(bytes);
        if (chunks.frames > 1 && every_frame)
            return open_frames(file, "PNG", bytes).then(async (source) => {
                // Every frame is drawn as the browser composes it, in its
                // stored colours: said where it has a profile.
                const said = await png_colour(chunks);
                if (said) source.notes.push(words_of({ code: "colour_frames", file: file.name, ...said }));
                return source;
            });
        if (chunks.frames > 1 || chunks.orientation)
            return open_by_browser(file, "PNG", chunks.frames).then(async (source) =>
                with_colour(source, file, await png_colour(chunks), convert, kernel, background)
            );
        png = png_header(chunks);
    } catch (error) {
        throw of_file(error, file.name);
    }
    const source = opened(file, png.width, png.height, 1, false, async (form) => {
        try {
            return { pixels: await png_pixels(png, chunks, kernel, form, background, source.tables) };
        } catch (error) {
            // What the page does not read, said of this file; anything else
            // is the browser's inflating refusing the data.
            if (error.problem) throw of_file(error, file.name);
            throw problem("damaged_png", { file: file.name, damage: "data" });
        }
    });
    return with_colour(source, file, await png_colour(chunks), convert, kernel, background);
}

// The reader of a kind of picture that may be animated: its frames counted
// from its own bytes, every one of them read where they are asked for.
function animation_reader(kind, count_frames) {
    return async (file, kernel, background, every_frame) => {
        const bytes = await bytes_of(file, file),
            frames = count_frames(bytes);
        return frames > 1 && every_frame ? open_frames(file, kind, bytes) : open_by_browser(file, kind, frames);
    };
}

// Every reader of a picture, by the kind its first bytes say.
const readers = {
    PNG: open_png,
    async JPEG(file, kernel, background, every_frame, convert) {
        // A file cut short would be shown in part by some browsers, the
        // rest left empty: it is refused.
        const tail = await bytes_of(file.slice(Math.max(0, file.size - 4096)), file);
        if (!has_end_of_jpeg(tail)) throw problem("jpeg_cut_short", { file: file.name });
        // A file whose data breaks is refused in every browser, not shown
        // grey from there on by some.
        const bytes = await bytes_of(file, file);
        const { at, size: header } = jpeg_break(bytes);
        if (at >= 0 && header) throw problem("jpeg_damaged", { file: file.name, at, size: file.size, ...header });
        if (at >= 0) throw problem("damaged", { file: file.name, kind: "JPEG" });
        const profile = await jpeg_profile(bytes);
        const said = profile && icc_colour(profile);
        return with_colour(await open_by_browser(file, "JPEG", 1), file, said, convert, kernel, background);
    },
    GIF: animation_reader("GIF", gif_frames),
    WebP: animation_reader("WebP", webp_frames),
};

// A JPEG's ICC profile, its APP2 pieces ("ICC_PROFILE", the piece's number
// from 1, their count) before its first scan put together in order; null
// for none, no bytes where they make no whole.
async function jpeg_profile(bytes) {
    const pieces = [];
    let count = 0;
    for (let at = 2; bytes[at] === 0xff && bytes[at + 1] !== 0xda; at += 2 + ((bytes[at + 2] << 8) | bytes[at + 3])) {
        const body = bytes.subarray(at + 4, at + 2 + ((bytes[at + 2] << 8) | bytes[at + 3]));
        if (bytes[at + 1] === 0xe2 && String.fromCharCode(...body.subarray(0, 12)) === "ICC_PROFILE\0") {
            pieces[Math.max(0, body[12] - 1)] = body.subarray(14);
            count = body[12] ? body[13] : -1;
        }
    }
    const whole = pieces.length === count && [...pieces].every((piece) => piece);
    return pieces.length ? new Uint8Array(await new Blob(whole ? pieces : []).arrayBuffer()) : null;
}

// Opens a picture file. background: [r, g, b], the colour its transparent
// parts go onto where they are read as 3 bytes a pixel; every_frame: an
// animation's every frame, else its first; convert: whether colours are
// taken to sRGB from a colour profile (colour.js).
export async function open_picture(file, kernel, background, every_frame, convert = true) {
    if (file.size === 0) throw problem("empty", { file: file.name, holds: "bytes" });
    const kind = kind_of(await bytes_of(file.slice(0, 16), file));
    const reader = readers[kind] || ((f) => open_by_browser(f, kind, 1));
    return reader(file, kernel, background, every_frame, convert);
}

// A raw file of width pixels a row, format "bgr" (3 bytes a pixel, the
// program's input), "rgb", or one of the orders of 2-byte pixels (the
// program's output and the page's): its size checked as it is opened,
// before a byte of it is read, then read into the form the Worker asks for.
export function open_raw(file, width, format, kernel, background) {
    if (!Number.isInteger(width) || width < 1) throw problem("raw_width", { file: file.name });
    if (file.size === 0) throw problem("empty", { file: file.name, holds: "pixels" });
    const packed = format !== "bgr" && format !== "rgb";
    const bpp = packed ? 2 : 3,
        row = bpp * width;
    if (file.size < row) throw problem("raw_short", { file: file.name, size: file.size, bpp });
    if (file.size % row !== 0) throw problem("raw_rows", { file: file.name, size: file.size, width, row });
    const height = file.size / row;
    return opened(file, width, height, 1, false, (form) =>
        read_raw(file, width, height, format, form, kernel, background)
    );
}

async function read_raw(file, width, height, format, form, kernel, background) {
    const packed = format !== "bgr" && format !== "rgb";
    const row = (packed ? 2 : 3) * width;
    const red_first = format === "rgb";
    // Straight into the pixels where they are to be laid out whole; else
    // a piece of whole rows at a time into the form's rows, 2-byte pixels
    // put into the program's order and into RGBA first.
    const sink =
        form.form === "three" && !form.output && !packed ? null : rows_to(kernel, form, width, height, background);
    const rows = sink ? Math.max(1, Math.floor((1 << 22) / row)) : height;
    const at = kernel.allocate(rows * row, "the file's pixels");
    const wide = packed ? kernel.allocate(4 * width * rows) : 0;
    let used = 0,
        y = 0;
    const put = (n) => {
        if (packed) {
            kernel.reorder(at, width * n, format, true, at);
            kernel.rgb565_to_rgba(at, width * n, wide);
        }
        for (let r = 0; r < n; ++r, ++y)
            sink.put(packed ? wide + 4 * width * r : at + r * row, y, packed ? "rgba" : red_first ? "rgb" : "bgr");
        form.advance?.(n);
        used = 0;
    };
    const reader = file.stream().getReader();
    try {
        for (;;) {
            const { done, value } = await reader.read();
            if (done) break;
            for (let i = 0; i < value.length;) {
                const part = Math.min(value.length - i, rows * row - used);
                kernel.memory().set(value.subarray(i, i + part), at + used);
                used += part;
                i += part;
                if (used === rows * row && sink) put(rows);
            }
        }
    } catch (error) {
        // A stream says less than arrayBuffer() of why it failed.
        await bytes_of(file.slice(0, 1), file);
        throw unreadable(error, file);
    }
    if (sink) {
        put(used / row);
        return { pixels: sink.done() };
    }
    if (used !== file.size) throw problem("changed", { file: file.name });
    if (red_first) kernel.swap(at, width * height, at);
    return { pixels: { address: at, width, height, bytes: 3 } };
}
