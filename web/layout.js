// The decoded picture onto the panel, in the Worker: turned by 0, 90, 180
// or 270 degrees clockwise, then fitted whole with bars, filled and
// cropped, or stretched to the panel's size, scaled smoothly or to the
// nearest pixel. Where nothing is scaled the pixels are moved by the
// page itself, never through a canvas, so each is copied as it is; a
// picture only the browser decoded, or one scaled, is drawn onto a fresh
// OffscreenCanvas and read back. The panel's pixels are RGBA with the
// alpha not multiplied in.

// The most pixels a panel may have: 8192 × 8192, 128 MiB of vesk.raw.
// The browser holds the panel several times over on its way to the
// download (the canvas, its pixels read out, the module's memory, the
// download itself, the views); past this the download itself may fail
// after the page has offered it.
export const max_panel_pixels = 8192 * 8192;

// The exact transform of each quarter turn, clockwise, of an image w × h
// drawn at the origin: [a, b, c, d] as in setTransform.
const turns = {
    0: [1, 0, 0, 1],
    90: [0, 1, -1, 0],
    180: [-1, 0, 0, -1],
    270: [0, -1, 1, 0],
};

// options: { panel_width, panel_height (null: from the turned picture,
// keeping its aspect when one side is given), fit: "fit" | "fill" |
// "stretch", rotation }. Returns the panel's size and the turned
// picture's place on it, in whole pixels: { width, height, left, top,
// place_width, place_height, scaled }. With one side given the panel has
// the picture's shape, its other side rounded to a whole pixel: the
// picture fills it, with no bar and nothing cut off.
export function plan(picture, options) {
    const quarter = options.rotation === 90 || options.rotation === 270;
    const turned_width = quarter ? picture.height : picture.width;
    const turned_height = quarter ? picture.width : picture.height;
    const given_width = options.panel_width, given_height = options.panel_height;
    const width = given_width ||
        (given_height ? Math.max(1, Math.round(turned_width * given_height / turned_height)) : turned_width);
    const height = given_height ||
        (given_width ? Math.max(1, Math.round(turned_height * given_width / turned_width)) : turned_height);

    const one_side = !given_width !== !given_height;
    let place_width = width, place_height = height;
    if (options.fit !== "stretch" && !one_side) {
        const pick = options.fit === "fit" ? Math.min : Math.max;
        const scale = pick(width / turned_width, height / turned_height);
        place_width = Math.max(1, Math.round(turned_width * scale));
        place_height = Math.max(1, Math.round(turned_height * scale));
    }
    return {
        width, height, place_width, place_height,
        left: Math.floor((width - place_width) / 2),
        top: Math.floor((height - place_height) / 2),
        scaled: place_width !== turned_width || place_height !== turned_height,
    };
}

// The panel's size checked against the page's limit; advice ends the
// message of a panel too large.
export function check_size(layout, advice) {
    if (layout.width * layout.height > max_panel_pixels) {
        throw new Error(`A panel of ${layout.width} × ${layout.height} pixels is more than this page makes: ` +
                        `at most ${max_panel_pixels.toLocaleString("en")} pixels (8192 × 8192).` + advice);
    }
}

// The colour as RGBA bytes read as one 32-bit element on this machine.
function rgba_word(rgb) {
    const word = new Uint32Array(1);
    new Uint8Array(word.buffer).set([...rgb, 255]);
    return word[0];
}

// The turned picture's pixel (x, y) of the source, for each turn: the
// source's index of the place's pixel.
function source_index(rotation, width, height) {
    return {
        0: (x, y) => y * width + x,
        90: (x, y) => (height - 1 - x) * width + y,
        180: (x, y) => (height - 1 - y) * width + (width - 1 - x),
        270: (x, y) => x * width + (width - 1 - y),
    }[rotation];
}

// Lays out an unscaled picture of straight RGBA pixels into panel (a
// Uint8Array of 4 bytes a pixel, at an address a multiple of 4): bars of
// the colour [r, g, b] around it, the picture turned and cropped where
// the panel is smaller.
export function place_pixels(picture, layout, options, panel) {
    const out = new Uint32Array(panel.buffer, panel.byteOffset, layout.width * layout.height);
    const src = new Uint32Array(picture.rgba.buffer, picture.rgba.byteOffset, picture.width * picture.height);
    out.fill(rgba_word(options.bars));
    const index = source_index(options.rotation, picture.width, picture.height);
    // The part of the place on the panel, in the place's own coordinates.
    const x0 = Math.max(0, -layout.left), x1 = Math.min(layout.place_width, layout.width - layout.left);
    const y0 = Math.max(0, -layout.top), y1 = Math.min(layout.place_height, layout.height - layout.top);
    for (let y = y0; y < y1; ++y) {
        const row = (layout.top + y) * layout.width + layout.left;
        if (options.rotation === 0) {
            out.set(src.subarray(y * picture.width + x0, y * picture.width + x1), row + x0);
            continue;
        }
        for (let x = x0; x < x1; ++x)
            out[row + x] = src[index(x, y)];
    }
}

function holds_pixels(context, width, height) {
    context.fillStyle = "#fff";
    context.fillRect(width - 1, height - 1, 1, 1);
    let alpha;
    try {
        alpha = context.getImageData(width - 1, height - 1, 1, 1).data[3];
    } catch {
        return false;
    }
    context.clearRect(width - 1, height - 1, 1, 1);
    return alpha === 255;
}

// Draws image (an ImageBitmap) onto a fresh canvas of the panel's size and
// returns its pixels (ImageData); options as above, with bars_css the
// bars' colour for CSS and resample "smooth" or "nearest". advice ends the
// message of a panel too large.
export function draw_picture(image, layout, options, advice) {
    const { width, height, left, top, place_width, place_height } = layout;
    const too_large = `A panel of ${width} × ${height} pixels is more than this browser can`;
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    // A browser may hand out a canvas past its limits (a side or an area
    // too large) with nothing behind it, which reads back as transparent
    // black: its last pixel must hold what is drawn there.
    if (!context || canvas.width !== width || canvas.height !== height || !holds_pixels(context, width, height))
        throw new Error(`${too_large} draw.${advice}`);

    if (options.fit === "fit") {
        // Bars only beside the picture, so that its transparent parts stay
        // transparent until they are put onto their own colour.
        context.fillStyle = options.bars_css;
        context.fillRect(0, 0, width, top);
        context.fillRect(0, top + place_height, width, height - top - place_height);
        context.fillRect(0, top, left, place_height);
        context.fillRect(left + place_width, top, width - left - place_width, place_height);
    }

    const quarter = options.rotation === 90 || options.rotation === 270;
    const [a, b, c, d] = turns[options.rotation];
    // Maps the picture's unturned box, drawn at (0, 0), onto the place.
    const drawn_width = quarter ? place_height : place_width;
    const drawn_height = quarter ? place_width : place_height;
    const e = left + (a < 0 || c < 0 ? place_width : 0);
    const f = top + (b < 0 || d < 0 ? place_height : 0);
    context.setTransform(a, b, c, d, e, f);
    context.imageSmoothingEnabled = options.resample === "smooth";
    context.imageSmoothingQuality = "high";
    context.drawImage(image, 0, 0, drawn_width, drawn_height);
    try {
        return context.getImageData(0, 0, width, height);
    } catch {
        throw new Error(`${too_large} hold.${advice}`);
    }
}
