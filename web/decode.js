// A chosen file to pixels the page can lay out: a picture the browser
// decodes, with no colour-space conversion and its alpha kept apart from
// the colours; or a raw file as the program reads it, 3 bytes a pixel
// (blue, green, red) in rows of a given width.

// A photo that records how the camera was held (EXIF orientation) is set
// upright first, as picture viewers show it.
const exact = { colorSpaceConversion: "none", premultiplyAlpha: "none", imageOrientation: "from-image" };

// Names that raw pixels are often saved under, and those of pictures.
const raw_name = /\.(raw|dat|bgr|rgb|bin)$/i;
const picture_name = /\.(png|jpe?g|gif|bmp|webp|avif|ico)$/i;

// A file the browser no longer reads is one changed on disk after it was
// chosen: the browser keeps the choice, not the file's bytes.
function changed(file, error) {
    if (error && error.name === "NotReadableError")
        return new Error(`${file.name} changed since it was chosen; choose it again.`);
    return null;
}

async function is_readable(file) {
    try {
        await file.slice(0, 1).arrayBuffer();
        return null;
    } catch (error) {
        return error;
    }
}

// Resolves to { image, width, height }, image an ImageBitmap; rejects with
// an Error whose message says what is wrong with the file.
export async function decode_picture(file) {
    let image;
    try {
        image = await createImageBitmap(file, exact);
    } catch (error) {
        const unread = await is_readable(file);
        throw changed(file, unread) ||
              new Error(`${file.name} is no picture this browser can read (PNG, JPEG, GIF, BMP or WebP).` +
                        (raw_name.test(file.name) ? ' If it holds raw pixels, choose "raw 24-bit pixels" under "Read it as".' : ""));
    }
    return { image, width: image.width, height: image.height };
}

export async function decode_raw(file, width) {
    if (!Number.isInteger(width) || width < 1)
        throw new Error("A raw file needs its width: a whole number of pixels, 1 or more.");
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
    const height = file.size / row;
    let rgba;
    try {
        rgba = new ImageData(width, height);
    } catch (error) {
        throw new Error(`${width} × ${height} pixels are more than this browser can hold.`);
    }
    let bgr;
    try {
        bgr = new Uint8Array(await file.arrayBuffer());
    } catch (error) {
        throw changed(file, error) || new Error(`${file.name} could not be read: ${error.message}`);
    }
    const out = rgba.data;
    for (let i = 0, o = 0; i < bgr.length; i += 3, o += 4) {
        out[o] = bgr[i + 2];
        out[o + 1] = bgr[i + 1];
        out[o + 2] = bgr[i];
        out[o + 3] = 255;
    }
    const image = await createImageBitmap(rgba, exact);
    return { image, width, height };
}

// Whether a file's name says how to read it: "raw", "picture" or null.
export function format_of_name(name) {
    if (/\.(raw|dat|bgr)$/i.test(name))
        return "raw";
    if (picture_name.test(name))
        return "picture";
    return null;
}
