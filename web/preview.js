// The two views side by side: the panel's pixels as they go into the
// conversion (24-bit, on the chosen colour), and what the display shows,
// the packed pixels as the kernel's module widens them back (see
// widen.h). The Worker draws both; the page shows its bitmaps. Zoomed by
// whole steps, each pixel a sharp square.

export function show(canvas, bitmap) {
    canvas.width = bitmap.width;
    canvas.height = bitmap.height;
    canvas.getContext("bitmaprenderer").transferFromImageBitmap(bitmap);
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
