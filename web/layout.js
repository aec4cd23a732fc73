// The decoded picture onto the panel: turned by 0, 90, 180 or 270 degrees
// clockwise, then fitted whole with bars, filled and cropped, or stretched
// to the panel's size. Where nothing is scaled every pixel is copied as it
// is. Draws onto the given canvas, which then shows the panel's picture,
// and returns its pixels, RGBA with the alpha not multiplied in.

// The most pixels a panel may have: 8192 × 8192, 128 MiB of vesk.raw.
// The browser holds the panel several times over on its way to the
// download (the canvas, its pixels read out, the module's memory, the
// download itself, the display's view); past this the download itself
// may fail after the page has offered it.
export const max_panel_pixels = 8192 * 8192;

// The exact transform of each quarter turn, clockwise, of an image w × h
// drawn at the origin: [a, b, c, d] as in setTransform.
const turns = {
    0: [1, 0, 0, 1],
    90: [0, 1, -1, 0],
    180: [-1, 0, 0, -1],
    270: [0, -1, 1, 0],
};

function holds_pixels(context, width, height) {
    context.fillStyle = "#fff";
    context.fillRect(width - 1, height - 1, 1, 1);
    let alpha;
    try {
        alpha = context.getImageData(width - 1, height - 1, 1, 1).data[3];
    } catch (error) {
        return false;
    }
    context.clearRect(width - 1, height - 1, 1, 1);
    return alpha === 255;
}

// options: { panel_width, panel_height (null: the turned picture's own),
// fit: "fit" | "fill" | "stretch", bars: CSS colour, rotation }.
export function lay_out(picture, options, canvas) {
    const quarter = options.rotation === 90 || options.rotation === 270;
    const turned_width = quarter ? picture.height : picture.width;
    const turned_height = quarter ? picture.width : picture.height;
    const width = options.panel_width || turned_width;
    const height = options.panel_height || turned_height;

    // The turned picture's place on the panel, in whole pixels.
    let place_width = width, place_height = height;
    if (options.fit !== "stretch") {
        const pick = options.fit === "fit" ? Math.min : Math.max;
        const scale = pick(width / turned_width, height / turned_height);
        place_width = Math.max(1, Math.round(turned_width * scale));
        place_height = Math.max(1, Math.round(turned_height * scale));
    }
    const left = Math.floor((width - place_width) / 2);
    const top = Math.floor((height - place_height) / 2);

    const too_large = `A panel of ${width} × ${height} pixels is more than this`;
    if (width * height > max_panel_pixels) {
        throw new Error(`${too_large} page makes: at most ${max_panel_pixels.toLocaleString("en")} ` +
                        "pixels (8192 × 8192).");
    }
    canvas.width = width;
    canvas.height = height;
    const context = canvas.getContext("2d", { willReadFrequently: true });
    // A browser may hand out a canvas past its limits (a side or an area
    // too large) with nothing behind it, which reads back as transparent
    // black: its last pixel must hold what is drawn there.
    if (!context || canvas.width !== width || canvas.height !== height || !holds_pixels(context, width, height))
        throw new Error(`${too_large} browser can draw.`);

    if (options.fit === "fit") {
        // Bars only beside the picture, so that its transparent parts stay
        // transparent until they are put onto their own colour.
        context.fillStyle = options.bars;
        context.fillRect(0, 0, width, top);
        context.fillRect(0, top + place_height, width, height - top - place_height);
        context.fillRect(0, top, left, place_height);
        context.fillRect(left + place_width, top, width - left - place_width, place_height);
    }

    const [a, b, c, d] = turns[options.rotation];
    // Maps the picture's unturned box, drawn at (0, 0), onto the place.
    const drawn_width = quarter ? place_height : place_width;
    const drawn_height = quarter ? place_width : place_height;
    const e = left + (a < 0 || c < 0 ? place_width : 0);
    const f = top + (b < 0 || d < 0 ? place_height : 0);
    context.setTransform(a, b, c, d, e, f);
    context.imageSmoothingEnabled = true;
    context.imageSmoothingQuality = "high";
    context.drawImage(picture.image, 0, 0, drawn_width, drawn_height);

    let pixels;
    try {
        pixels = context.getImageData(0, 0, width, height);
    } catch (error) {
        throw new Error(`A panel of ${width} × ${height} pixels is more than this browser can hold.`);
    }
    return pixels;
}
