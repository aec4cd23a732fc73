// A chosen file to pixels the page can lay out, in the Worker: one reader
// for each kind of file, asked once, answers everything the page needs of
// it: the picture's size and frames, what the page must say of it, and its
// pixels in the form the layout wants. A picture the browser decodes (no
// colour-space conversion, alpha kept apart from the colours, an EXIF
// orientation applied) comes as an ImageBitmap; a PNG the page reads
// itself (png.js) and a raw file (3 bytes a pixel: blue, green, red, or
// red, green, blue, in rows of a given width) come as pixels in the
// kernel's memory (pixels.js).
import { is_png, png_chunks, png_header, png_pixels } from "./png.js";
import { rows_to } from "./pixels.js";

// A message as a sentence: one full stop at its end, never two.
export function sentence(message) {
    return /[.!?]$/.test(message) ? message : `${message}.`;
}

// A count of things in words: "1 byte", "2,048 bytes".
export function counted(n, thing) {
    return `${n.toLocaleString("en")} ${thing}${n === 1 ? "" : "s"}`;
}

const exact = { colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "from-image" };
const count = (n) => n.toLocaleString("en");

// Names that raw pixels are often saved under, and those of pictures.
const raw_name = /\.(raw|dat|bgr|rgb|bin)$/i;
const picture_name = /\.(png|jpe?g|gif|bmp|webp|avif|ico)$/i;

// Whether a file's name says how to read it: "raw" (blue, green, red),
// "raw-rgb", "picture", one of the orders of 16-bit pixels, or null. A
// file named as the program's output or the page's (vesk*.raw) holds
// RGB565, high byte first, unless its name ends in another order as the
// page names them (vesk-bgr565le.raw), before the number a browser puts
// after the name of a file saved again beside an earlier copy
// ("vesk-bgr565le (1).raw" in Chromium, "vesk-bgr565le(1).raw" in Firefox).
export function format_of_name(name) {
    const output = /^vesk.*?(?:-(rgb565le|bgr565be|bgr565le))?(?: ?\(\d+\))?\.raw$/i.exec(name);
    if (output)
        return output[1]?.toLowerCase() ?? "rgb565be";
    if (/\.rgb$/i.test(name))
        return "raw-rgb";
    if (raw_name.test(name))
        return "raw";
    if (picture_name.test(name))
        return "picture";
    return null;
}

// What a file's first bytes say it is, to name a damaged one.
function kind_of(bytes) {
    const text = String.fromCharCode(...bytes.subarray(0, 12));
    if (is_png(bytes))
        return "PNG";
    if (bytes[0] === 0xff && bytes[1] === 0xd8)
        return "JPEG";
    if (text.startsWith("GIF8"))
        return "GIF";
    if (text.startsWith("BM"))
        return "BMP";
    if (text.startsWith("RIFF") && text.slice(8, 12) === "WEBP")
        return "WebP";
    if (bytes[0] === 0 && bytes[1] === 0 && bytes[2] === 1 && bytes[3] === 0)
        return "ICO";
    return null;
}

// A GIF's frames: the header, the screen's colour table, then blocks; each
// image is one descriptor (0x2c).
function gif_frames(bytes) {
    let at = 13, images = 0;
    if (bytes[10] & 0x80)
        at += 3 << ((bytes[10] & 7) + 1);
    const skip_blocks = () => {
        while (at < bytes.length && bytes[at] !== 0)
            at += bytes[at] + 1;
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
    if (bytes.length <= 20 || String.fromCharCode(...bytes.subarray(12, 16)) !== "VP8X" || !(bytes[20] & 2))
        return 1;
    let frames = 0;
    for (let at = 12; at + 8 <= bytes.length;) {
        const size = bytes[at + 4] | (bytes[at + 5] << 8) | (bytes[at + 6] << 16) | (bytes[at + 7] << 24);
        if (String.fromCharCode(...bytes.subarray(at, at + 4)) === "ANMF")
            ++frames;
        at += 8 + size + (size & 1);
    }
    return Math.max(2, frames);
}

// Whether a JPEG's end marker stands near its end (some files carry a few
// bytes more).
function has_end_of_jpeg(bytes) {
    for (let at = bytes.length - 2; at >= 0; --at)
        if (bytes[at] === 0xff && bytes[at + 1] === 0xd9)
            return true;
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
    if (error.name === "NotReadableError")
        return new Error(`${file.name} changed since it was chosen; choose it again.`);
    return new Error(`${file.name} could not be read: ${error.message}`);
}

// The answer of every reader: { width, height (the picture's own), frames,
// notes: [sentences], and image (an ImageBitmap), frames_of (every frame,
// below) or pixels ({ address, width, height, bytes: 3 or 4 } in the
// kernel's memory, as pixels.js lays them out) }.
function answer(file, width, height, frames, source) {
    const notes = frames > 1 && !source.frames_of
        ? [`${file.name} is animated: its first frame is converted (every frame: check "Every frame").`] : [];
    return { width, height, frames, notes, ...source };
}

// A run ended while the decoder below works ends its Worker, and as the
// Worker shuts down Firefox rejects the decoder's promises and reports each
// that only an await or Promise.all waits on as uncaught ("AbortError:
// Shutdown"): each promise is caught where it is made, in the function
// that awaits it (caught by a helper function, tracks.ready was still
// reported, as tried in Firefox 153).
const ignore = () => {};

// Every frame of an animation, each as the browser composes it, by its
// ImageDecoder: wanted(width, height, frames) checks the sizes once known.
// The answer's frames_of: { count, frame(i): a VideoFrame, close() }.
async function read_frames(file, kind, bytes, wanted) {
    const type = { GIF: "image/gif", PNG: "image/apng", WebP: "image/webp" }[kind];
    if (typeof ImageDecoder === "undefined" || !(await ImageDecoder.isTypeSupported(type)))
        throw new Error(`This browser reads no frame of ${file.name} but its first; uncheck "Every frame".`);
    const decoder = new ImageDecoder({ data: bytes, type, colorSpaceConversion: "none", premultiplyAlpha: "none" });
    try {
        let count, first;
        try {
            const ready = decoder.tracks.ready, completed = decoder.completed;
            ready.catch(ignore);
            completed.catch(ignore);
            await Promise.all([ready, completed]);
            count = decoder.tracks.selectedTrack.frameCount;
            const decoding = decoder.decode({ frameIndex: 0 });
            decoding.catch(ignore);
            first = (await decoding).image;
        } catch {
            throw new Error(`${file.name} is a damaged ${kind} file: this browser cannot read its frames.`);
        }
        const [width, height] = [first.displayWidth, first.displayHeight];
        try {
            wanted(width, height, count);
        } catch (error) {
            first.close();
            throw error;
        }
        return answer(file, width, height, count, { frames_of: {
            count,
            // The first as decoded already; each frame closed once drawn.
            async frame(i) {
                if (i === 0)
                    return first;
                const decoding = decoder.decode({ frameIndex: i });
                decoding.catch(ignore);
                return (await decoding).image;
            },
            close: () => decoder.close(),
        } });
    } catch (error) {
        decoder.close();
        throw error;
    }
}

// By the browser: wanted(width, height) checks the size once it is known.
async function read_by_browser(file, kind, frames, wanted) {
    let image;
    try {
        image = await createImageBitmap(file, exact);
    } catch {
        if (kind)
            throw new Error(`${file.name} is a damaged ${kind} file: this browser cannot read it whole.`);
        throw new Error(`${file.name} is no picture this browser can read (PNG, JPEG, GIF, BMP or WebP).` +
                        (raw_name.test(file.name) ? ' If it holds raw pixels, choose "raw 24-bit pixels" under "Read it as".' : ""));
    }
    try {
        wanted(image.width, image.height);
    } catch (error) {
        image.close();
        throw error;
    }
    return answer(file, image.width, image.height, frames, { image });
}

// A PNG: read by the page, unless animated (a browser shows the first
// frame, which IDAT need not be) or with an EXIF orientation (which the
// browser applies).
async function read_png(file, wanted, kernel, background, every_frame) {
    const bytes = await bytes_of(file, file);
    let chunks, png;
    try {
        chunks = png_chunks(bytes);
        if (chunks.frames > 1 && every_frame)
            return read_frames(file, "PNG", bytes, wanted);
        if (chunks.frames > 1 || chunks.orientation)
            return read_by_browser(file, "PNG", chunks.frames, wanted);
        png = png_header(chunks);
    } catch (error) {
        throw new Error(sentence(`${file.name} is a damaged PNG: ${error.message}`));
    }
    const form = wanted(png.width, png.height);
    let pixels;
    try {
        pixels = await png_pixels(png, chunks, kernel, form, background);
    } catch (error) {
        throw new Error(sentence(error.refusal ? `${file.name}: ${error.message[0].toLowerCase()}${error.message.slice(1)}`
                                               : `${file.name} is a damaged PNG: ${error.message}`));
    }
    return answer(file, png.width, png.height, 1, { pixels });
}

// The reader of a kind of picture that may be animated: its frames counted
// from its own bytes, every one of them read where they are asked for.
function animation_reader(kind, count_frames) {
    return async (file, wanted, kernel, background, every_frame) => {
        const bytes = await bytes_of(file, file), frames = count_frames(bytes);
        return frames > 1 && every_frame ? read_frames(file, kind, bytes, wanted)
                                         : read_by_browser(file, kind, frames, wanted);
    };
}

// Every reader of a picture, by the kind its first bytes say.
const readers = {
    PNG: read_png,
    async JPEG(file, wanted) {
        // A file cut short would be shown in part by some browsers, the
        // rest left empty: it is refused.
        const tail = await bytes_of(file.slice(Math.max(0, file.size - 4096)), file);
        if (!has_end_of_jpeg(tail))
            throw new Error(`${file.name} is a damaged JPEG: it is cut short.`);
        return read_by_browser(file, "JPEG", 1, wanted);
    },
    GIF: animation_reader("GIF", gif_frames),
    WebP: animation_reader("WebP", webp_frames),
};

// Reads a picture file. wanted(width, height, frames): checks the
// picture's size, throwing where it is refused, and returns the form its
// pixels should come in (layout.js's source_form()); background: [r, g, b]
// for that; every_frame: an animation's every frame, else its first.
export async function read_picture(file, wanted, kernel, background, every_frame) {
    if (file.size === 0)
        throw new Error(`${file.name} is empty: it holds no bytes.`);
    const kind = kind_of(await bytes_of(file.slice(0, 16), file));
    const reader = readers[kind] || ((f, w) => read_by_browser(f, kind, 1, w));
    return reader(file, wanted, kernel, background, every_frame);
}

// A raw file of width pixels a row, format "bgr" (3 bytes a pixel, the
// program's input), "rgb", or one of the orders of 2-byte pixels (the
// program's output and the page's): its size checked before a byte of it
// is read, then read into the form wanted(width, height) asks for.
export async function read_raw(file, width, format, wanted, kernel, background) {
    if (!Number.isInteger(width) || width < 1)
        throw new Error("A raw file needs its width: a whole number of pixels, 1 or more.");
    if (file.size === 0)
        throw new Error(`${file.name} is empty: it holds no pixels.`);
    const packed = format !== "bgr" && format !== "rgb";
    const bpp = packed ? 2 : 3, row = bpp * width;
    const hint = picture_name.test(file.name) ? ' If it is a picture, choose "a picture" under "Read it as".'
                                              : ' Give the width its pixels were saved at under "Width of a raw file".';
    // A width past the file's length is said without its digits, which
    // may be hundreds.
    if (file.size < row) {
        throw new Error(`${file.name} holds ${counted(file.size, "byte")}, less than one row ` +
                        `of pixels as wide as given (${bpp} bytes a pixel).` + hint);
    }
    if (file.size % row !== 0) {
        throw new Error(`${file.name} holds ${counted(file.size, "byte")}, no whole number of ` +
                        `rows of ${counted(width, "pixel")} (${count(row)} bytes each).` + hint);
    }
    const height = file.size / row;
    const form = wanted(width, height);
    const red_first = format === "rgb";
    // Straight into the pixels where they are to be laid out whole; else
    // a piece of whole rows at a time into the form's rows, 2-byte pixels
    // put into the program's order and widened first.
    const sink = form.form === "three" && !form.output && !packed ? null : rows_to(kernel, form, width, height, background);
    const rows = sink ? Math.max(1, Math.floor((1 << 22) / row)) : height;
    const at = kernel.take(rows * row, "The file's pixels");
    const wide = packed ? kernel.take(4 * width * rows) : 0;
    let used = 0, y = 0;
    const put = (n) => {
        if (packed) {
            kernel.reorder(at, width * n, format, true, at);
            kernel.widen(at, width * n, wide);
        }
        for (let r = 0; r < n; ++r, ++y)
            sink.put(packed ? wide + 4 * width * r : at + r * row, y, packed ? "rgba" : red_first ? "rgb" : "bgr");
        used = 0;
    };
    const reader = file.stream().getReader();
    try {
        for (;;) {
            const { done, value } = await reader.read();
            if (done)
                break;
            for (let i = 0; i < value.length;) {
                const part = Math.min(value.length - i, rows * row - used);
                kernel.memory().set(value.subarray(i, i + part), at + used);
                used += part;
                i += part;
                if (used === rows * row && sink)
                    put(rows);
            }
        }
    } catch (error) {
        // A stream says less than arrayBuffer() of why it failed.
        await bytes_of(file.slice(0, 1), file);
        throw unreadable(error, file);
    }
    if (sink) {
        put(used / row);
        return answer(file, width, height, 1, { pixels: sink.done() });
    }
    if (used !== file.size)
        throw new Error(`${file.name} changed since it was chosen; choose it again.`);
    if (red_first)
        kernel.swap(at, width * height, at);
    return answer(file, width, height, 1, { pixels: { address: at, width, height, bytes: 3 } });
}
