// A chosen file to pixels the page can lay out: a picture the browser
// decodes, with no colour-space conversion and its alpha kept apart from
// the colours; or a raw file as the program reads it, 3 bytes a pixel
// (blue, green, red) in rows of a given width.

const exact = { colorSpaceConversion: "none", premultiplyAlpha: "none" };

// Resolves to { image, width, height }, image an ImageBitmap; rejects with
// an Error whose message says what is wrong with the file.
export async function decode_picture(file) {
    let image;
    try {
        image = await createImageBitmap(file, exact);
    } catch (error) {
        throw new Error(`${file.name} is no picture this browser can read ` +
                        "(PNG, JPEG, GIF, BMP or WebP).");
    }
    return { image, width: image.width, height: image.height };
}

export async function decode_raw(file, width) {
    if (!Number.isInteger(width) || width < 1)
        throw new Error("A raw file needs its width: a whole number of pixels, 1 or more.");
    const row = 3 * width;
    if (file.size === 0 || file.size % row !== 0) {
        throw new Error(`${file.name} holds ${file.size} bytes, no whole number of rows of ` +
                        `${width} pixels (${row} bytes each).`);
    }
    const height = file.size / row;
    let rgba;
    try {
        rgba = new ImageData(width, height);
    } catch (error) {
        throw new Error(`${width} × ${height} pixels are more than this browser can hold.`);
    }
    const bgr = new Uint8Array(await file.arrayBuffer());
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
