// The two views side by side: the panel's pixels as laid out (24-bit), and
// what the display shows, each packed pixel widened back to 8 bits a
// channel by repeating its top bits: red and blue r × 8 + r / 4 (r the 5
// bits), green g × 4 + g / 16 (g the 6 bits). Zoomed by whole steps, each
// pixel a sharp square.

// The RGBA word of each packed pixel, indexed by its two bytes read as
// one 16-bit number in the byte order of this machine's typed arrays
// (either order: the table is made through the same views).
let widened = null;

function widen_table() {
    const table = new Uint32Array(65536);
    const rgba = new Uint8Array(table.buffer);
    const pair = new Uint8Array(2);
    const key = new Uint16Array(pair.buffer);
    for (let v = 0; v < 65536; ++v) {
        const r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        pair[0] = v >> 8;
        pair[1] = v & 255;
        const at = 4 * key[0];
        rgba[at] = (r << 3) | (r >> 2);
        rgba[at + 1] = (g << 2) | (g >> 4);
        rgba[at + 2] = (b << 3) | (b >> 2);
        rgba[at + 3] = 255;
    }
    return table;
}

// The display's view of packed (2 bytes a pixel, high byte first, at an
// even offset) as RGBA.
export function widen(packed, width, height) {
    if (!widened)
        widened = widen_table();
    const view = new ImageData(width, height);
    const words = new Uint32Array(view.data.buffer);
    const pairs = new Uint16Array(packed.buffer, packed.byteOffset, packed.length / 2);
    for (let p = 0; p < words.length; ++p)
        words[p] = widened[pairs[p]];
    return view;
}

export function show(canvas, pixels) {
    canvas.width = pixels.width;
    canvas.height = pixels.height;
    canvas.getContext("2d").putImageData(pixels, 0, 0);
}

export function clear(canvas) {
    canvas.width = 0;
    canvas.height = 0;
    canvas.style.width = "";
    canvas.style.height = "";
}

// Each canvas drawn zoom CSS pixels a pixel.
export function zoom(canvases, factor) {
    for (const canvas of canvases) {
        canvas.style.width = `${canvas.width * factor}px`;
        canvas.style.height = `${canvas.height * factor}px`;
    }
}
