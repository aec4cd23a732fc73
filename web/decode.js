// A chosen file to pixels the page can lay out, in the Worker: a picture
// the browser decodes (no colour-space conversion, alpha kept apart from
// the colours, an EXIF orientation applied), a PNG that may be transparent
// read by the page itself (png.js), or a raw file as the program reads
// it, 3 bytes a pixel (blue, green, red, or red, green, blue) in rows of a
// given width.
import { is_png, png_is_animated, png_wants_own_reading, read_png } from "./png.js";

const exact = { colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "from-image" };

// Names that raw pixels are often saved under, and those of pictures.
const raw_name = /\.(raw|dat|bgr|rgb|bin)$/i;
const picture_name = /\.(png|jpe?g|gif|bmp|webp|avif|ico)$/i;

// Whether a file's name says how to read it: "raw" (blue, green, red),
// "raw-rgb", "picture" or null.
export function format_of_name(name) {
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

// Whether a GIF, PNG or WebP holds more than one frame.
function is_animated(bytes, kind) {
    if (kind === "PNG")
        return png_is_animated(bytes);
    if (kind === "WebP")
        return bytes.length > 20 && String.fromCharCode(...bytes.subarray(12, 16)) === "VP8X" &&
               (bytes[20] & 2) !== 0;
    if (kind !== "GIF")
        return false;
    // GIF: the header, the screen's colour table, then blocks; each image
    // is one descriptor (0x2c).
    let at = 13, images = 0;
    if (bytes[10] & 0x80)
        at += 3 << ((bytes[10] & 7) + 1);
    const skip_blocks = () => {
        while (at < bytes.length && bytes[at] !== 0)
            at += bytes[at] + 1;
        ++at;
    };
    while (at < bytes.length && images < 2) {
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
    return images > 1;
}

// Whether a JPEG's end marker stands near its end (some files carry a few
// bytes more).
function has_end_of_jpeg(bytes) {
    for (let at = bytes.length - 2; at >= Math.max(2, bytes.length - 4096); --at)
        if (bytes[at] === 0xff && bytes[at + 1] === 0xd9)
            return true;
    return false;
}

async function bytes_of_file(file) {
    try {
        return new Uint8Array(await file.arrayBuffer());
    } catch (error) {
        // A file the browser no longer reads is one changed on disk after
        // it was chosen: the browser keeps the choice, not the file's bytes.
        if (error.name === "NotReadableError")
            throw new Error(`${file.name} changed since it was chosen; choose it again.`);
        throw new Error(`${file.name} could not be read: ${error.message}`);
    }
}

// Resolves to { image (an ImageBitmap) or rgba (straight RGBA bytes),
// width, height, notes: [sentences] }; rejects with an Error whose message
// says what is wrong with the file.
export async function decode_picture(file) {
    if (file.size === 0)
        throw new Error(`${file.name} is empty: it holds no bytes.`);
    const bytes = await bytes_of_file(file);
    const kind = kind_of(bytes);
    const notes = is_animated(bytes, kind) ? [`${file.name} is animated: its first frame is converted.`] : [];
    // A file cut short would be shown in part by some browsers, the rest
    // left empty: it is refused.
    if (kind === "JPEG" && !has_end_of_jpeg(bytes))
        throw new Error(`${file.name} is a damaged JPEG: it is cut short.`);
    if (kind === "PNG") {
        try {
            if (png_wants_own_reading(bytes))
                return { ...(await read_png(bytes)), notes };
        } catch (error) {
            throw new Error(error.too_large ? `${file.name} is ${error.message}`
                                            : `${file.name} is a damaged PNG: ${error.message}.`);
        }
    }
    let image;
    try {
        image = await createImageBitmap(new Blob([bytes]), exact);
    } catch {
        if (kind)
            throw new Error(`${file.name} is a damaged ${kind} file: this browser cannot read it whole.`);
        throw new Error(`${file.name} is no picture this browser can read (PNG, JPEG, GIF, BMP or WebP).` +
                        (raw_name.test(file.name) ? ' If it holds raw pixels, choose "raw 24-bit pixels" under "Read it as".' : ""));
    }
    return { image, width: image.width, height: image.height, notes };
}

// order: "bgr" (the program's) or "rgb". Resolves to { raw, order, width,
// height, notes: [] }, raw the file's bytes.
export async function decode_raw(file, width, order) {
    if (!Number.isInteger(width) || width < 1)
        throw new Error("A raw file needs its width: a whole number of pixels, 1 or more.");
    if (file.size === 0)
        throw new Error(`${file.name} is empty: it holds no pixels.`);
    const row = 3 * width;
    const hint = picture_name.test(file.name) ? ' If it is a picture, choose "a picture" under "Read it as".' : "";
    // A width past the file's length is said without its digits, which
    // may be hundreds.
    if (file.size < row) {
        throw new Error(`${file.name} holds ${file.size.toLocaleString("en")} bytes, less than one row ` +
                        "of pixels as wide as given (3 bytes a pixel)." + hint);
    }
    if (file.size % row !== 0) {
        throw new Error(`${file.name} holds ${file.size.toLocaleString("en")} bytes, no whole number of ` +
                        `rows of ${width.toLocaleString("en")} pixels (${row.toLocaleString("en")} bytes each).` + hint);
    }
    return { raw: await bytes_of_file(file), order, width, height: file.size / row, notes: [] };
}
