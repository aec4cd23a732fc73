// The two views side by side: the panel's pixels as laid out (24-bit), and
// what the display shows, each packed pixel widened back to 8 bits a
// channel by repeating its top bits: red and blue r × 8 + r / 4 (r the 5
// bits), green g × 4 + g / 16 (g the 6 bits). Zoomed by whole steps, each
// pixel a sharp square.

// The RGBA word of each packed value high × 256 + low, in the byte order
// of this machine's typed arrays.
let widened = null;

function widen_table() {
    const table = new Uint32Array(65536);
    const bytes = new Uint8Array(table.buffer);
    for (let v = 0; v < 65536; ++v) {
        const r = v >> 11, g = (v >> 5) & 63, b = v & 31;
        bytes[4 * v] = (r << 3) | (r >> 2);
        bytes[4 * v + 1] = (g << 2) | (g >> 4);
        bytes[4 * v + 2] = (b << 3) | (b >> 2);
        bytes[4 * v + 3] = 255;
    }
    return table;
}

// The display's view of packed (2 bytes a pixel, high byte first) as RGBA.
export function widen(packed, width, height) {
    if (!widened)
        widened = widen_table();
    const view = new ImageData(width, height);
    const words = new Uint32Array(view.data.buffer);
    for (let p = 0, i = 0; p < words.length; ++p, i += 2)
        words[p] = widened[(packed[i] << 8) | packed[i + 1]];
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
