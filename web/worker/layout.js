// The picture onto the panel, in the Worker: flipped if asked, turned by
// 0, 90, 180 or 270 degrees clockwise, then fitted whole with bars, filled and cropped, or
// stretched to the panel's size, scaled smoothly or to the nearest pixel.
// Where nothing is scaled the pixels are moved by the kernel's turn, never
// through a canvas, so each is copied as it is; a picture only the browser
// decoded, or one scaled, is drawn onto a fresh OffscreenCanvas and read
// back. The panel is laid out as the program's input, 3 bytes a pixel
// (blue, green, red), transparent parts put onto their colour.
import { problem } from "../shared/protocol.js";

// The most pixels a panel may have: 8192 × 8192, 128 MiB of vesk.raw.
// The browser holds the panel several times over on its way to the
// download (the canvas, its pixels read out, the module's memory, the
// download itself, the views); past this the download itself may fail
// after the page has offered it.
export const max_panel_pixels = 8192 * 8192;
// The most pixels of a picture read whole to be scaled (512 MiB of RGBA);
// one larger is scaled down as it is read, where its panel is small
// enough for that. Pictures past 16,777,216 pixels are so read wherever
// their panel is at most half their size.
export const max_whole_pixels = 1 << 27;
const reduce_past = 1 << 24;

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
    const given_width = options.panel_width,
        given_height = options.panel_height;
    const width =
        given_width ||
        (given_height ? Math.max(1, Math.round((turned_width * given_height) / turned_height)) : turned_width);
    const height =
        given_height ||
        (given_width ? Math.max(1, Math.round((turned_height * given_width) / turned_width)) : turned_height);

    const one_side = !given_width !== !given_height;
    let place_width = width,
        place_height = height;
    if (options.fit !== "stretch" && !one_side) {
        const pick = options.fit === "fit" ? Math.min : Math.max;
        const scale = pick(width / turned_width, height / turned_height);
        place_width = Math.max(1, Math.round(turned_width * scale));
        place_height = Math.max(1, Math.round(turned_height * scale));
    }
    return {
        width,
        height,
        place_width,
        place_height,
        left: Math.floor((width - place_width) / 2),
        top: Math.floor((height - place_height) / 2),
        scaled: place_width !== turned_width || place_height !== turned_height,
    };
}

// The panel's size checked against the page's limit; advice: the
// picture's own size ({ width, height }) where it was laid out at that
// size, else null (a "panel_too_large" problem, shared/protocol.js).
export function check_size(layout, advice) {
    if (layout.width * layout.height > max_panel_pixels)
        throw problem("panel_too_large", {
            width: layout.width,
            height: layout.height,
            limit: max_panel_pixels,
            advice,
        });
}

// How a reader should give a picture of width × height for layout:
// { form: "three" } (3 bytes a pixel, onto the background: laid out by the
// kernel), or { form: "rgba", reduce } (4 bytes a pixel, alpha apart, to
// be drawn scaled; reduce > 1: each reduce × reduce block of the picture
// as one pixel). Throws a problem where the picture is too large to be
// read either way.
export function source_form(layout, width, height, rotation) {
    if (!layout.scaled) return { form: "three", reduce: 1 };
    const quarter = rotation === 90 || rotation === 270;
    const drawn_width = quarter ? layout.place_height : layout.place_width;
    const drawn_height = quarter ? layout.place_width : layout.place_height;
    // At most 255: the kernel's sums of a block stay within 32 bits.
    const reduce = Math.max(1, Math.min(255, Math.floor(width / drawn_width), Math.floor(height / drawn_height)));
    const pixels = width * height;
    // A picture 1 pixel high or wide has no block of 2 × 2 to average.
    if (pixels > max_whole_pixels && Math.min(width, height) < 2)
        throw problem("too_large_thin", { width, height, limit: max_whole_pixels });
    if (pixels > max_whole_pixels && reduce < 2)
        throw problem("too_large_whole", { width, height, limit: max_whole_pixels });
    return { form: "rgba", reduce: pixels > reduce_past ? reduce : 1 };
}

// The colour [r, g, b] over count pixels of 3 bytes at bytes[at...].
function fill(bytes, at, pixels, [r, g, b]) {
    if (pixels === 0) return;
    bytes.set([b, g, r], at);
    for (let done = 1; done < pixels; done *= 2)
        bytes.copyWithin(at + 3 * done, at, at + 3 * Math.min(done, pixels - done));
}

// Whether a picture of width × height is its panel as it stands: not
// turned, flipped, moved or scaled.
export function as_it_stands(options, layout, width, height) {
    return (
        options.rotation === 0 &&
        options.flip === "none" &&
        layout.left === 0 &&
        layout.top === 0 &&
        layout.width === width &&
        layout.height === height
    );
}

// Lays out a picture at its own size, 3 bytes a pixel at address (width
// × height) in the kernel's memory, onto the panel: bars of the colour
// options.bars around it, the picture turned and cropped where the panel
// is smaller. Returns the panel's address: address itself where the
// picture is the panel as it stands.
export function place(kernel, address, width, height, layout, options) {
    const { left, top, place_width, place_height } = layout;
    const [panel_width, panel_height] = [layout.width, layout.height];
    if (as_it_stands(options, layout, width, height)) return address;
    const panel = kernel.allocate(3 * panel_width * panel_height, "the panel's pixels");
    const covered = left <= 0 && top <= 0 && left + place_width >= panel_width && top + place_height >= panel_height;
    if (!covered) fill(kernel.memory(), panel, panel_width * panel_height, options.bars);
    // The part of the place on the panel, in the place's own coordinates.
    const x0 = Math.max(0, -left),
        x1 = Math.min(place_width, panel_width - left);
    const y0 = Math.max(0, -top),
        y1 = Math.min(place_height, panel_height - top);
    if (x1 > x0 && y1 > y0) {
        kernel.turn(
            address,
            width,
            height,
            options.rotation,
            options.flip,
            x0,
            y0,
            x1 - x0,
            y1 - y0,
            panel + 3 * ((top + y0) * panel_width + left + x0),
            panel_width
        );
    }
    return panel;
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
// bars' colour for CSS and resample "smooth" or "nearest"; advice as
// check_size() takes it.
export function draw_picture(image, layout, options, advice) {
    const { width, height, left, top, place_width, place_height } = layout;
    const too_large = (verb) => problem("canvas_too_large", { width, height, verb, advice });
    const canvas = new OffscreenCanvas(width, height);
    const context = canvas.getContext("2d", { willReadFrequently: true });
    // A browser may hand out a canvas past its limits (a side or an area
    // too large) with nothing behind it, which reads back as transparent
    // black: its last pixel must hold what is drawn there.
    if (!context || canvas.width !== width || canvas.height !== height || !holds_pixels(context, width, height))
        throw too_large("draw");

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
    // Maps the picture's unturned box, drawn at (0, 0), onto the place:
    // flipped within its box first, then turned.
    const drawn_width = quarter ? place_height : place_width;
    const drawn_height = quarter ? place_width : place_height;
    const e = left + (a < 0 || c < 0 ? place_width : 0);
    const f = top + (b < 0 || d < 0 ? place_height : 0);
    const [fx, fy] = [options.flip === "horizontal" ? -1 : 1, options.flip === "vertical" ? -1 : 1];
    const [ox, oy] = [fx < 0 ? drawn_width : 0, fy < 0 ? drawn_height : 0];
    context.setTransform(a * fx, b * fx, c * fy, d * fy, a * ox + c * oy + e, b * ox + d * oy + f);
    context.imageSmoothingEnabled = options.resample === "smooth";
    context.imageSmoothingQuality = "high";
    context.drawImage(image, 0, 0, drawn_width, drawn_height);
    try {
        return context.getImageData(0, 0, width, height);
    } catch {
        throw too_large("hold");
    }
}
