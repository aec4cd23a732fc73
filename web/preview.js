// The two views side by side: the panel's pixels as laid out (24-bit), and
// what the display shows, the packed pixels as the kernel's module widens
// them back (see widen.h). Zoomed by whole steps, each pixel a sharp
// square.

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
