// The two views side by side: the panel's pixels as they go into the
// conversion (24-bit, on the chosen colour), and what the display shows,
// the packed pixels back in RGBA (web/kernel/pixel_ops.h). Each view's canvas is as large
// as its box on the screen, in device pixels, never the panel's size: the
// page keeps the panel's pixels as compact as the Worker handed them over
// (3 bytes a pixel, and the 2 of the saved bytes), and the page's own
// kernel turns only the part on show into RGBA whenever it is drawn. Zoomed by
// whole steps, each pixel a sharp square; the box scrolls over an empty
// element of the zoomed panel's size, the canvas staying in its place.

// canvas: the view's canvas in its box (.view), before the box's .extent;
// kernel: the page's own (shared/kernel.js). kind: "original" (3 bytes a pixel,
// blue first) or "display" (2 bytes a pixel in an order).
export function view(canvas, kernel, kind) {
    const box = canvas.parentElement;
    const extent = box.querySelector(".extent");
    const context = canvas.getContext("2d");
    // The part on show at 1 × 1, before it is drawn zoomed.
    const piece = document.createElement("canvas");
    const piece_context = piece.getContext("2d");
    let shown = null; // { pixels: Uint8Array, width, height, order }
    let factor = 1;
    let scheduled = false;

    function size_canvas(width, height) {
        const ratio = globalThis.devicePixelRatio || 1;
        const [w, h] = [Math.round(width * ratio), Math.round(height * ratio)];
        if (canvas.width !== w || canvas.height !== h) {
            canvas.width = w;
            canvas.height = h;
        }
        canvas.style.width = `${width}px`;
        canvas.style.height = `${height}px`;
        return ratio;
    }

    function draw() {
        scheduled = false;
        if (!shown) return;
        const { pixels, width, height, order } = shown;
        // The box's inside, less its scroll bars, in CSS pixels.
        const css_width = Math.min(box.clientWidth, width * factor);
        const css_height = Math.min(box.clientHeight, height * factor);
        const ratio = size_canvas(css_width, css_height);
        if (css_width <= 0 || css_height <= 0) return;
        const [left, top] = [box.scrollLeft, box.scrollTop];
        const x0 = Math.min(width - 1, Math.floor(left / factor)),
            y0 = Math.min(height - 1, Math.floor(top / factor));
        const x1 = Math.min(width, Math.ceil((left + css_width) / factor));
        const y1 = Math.min(height, Math.ceil((top + css_height) / factor));
        const [w, h] = [x1 - x0, y1 - y0];
        const bytes = kind === "display" ? 2 : 3;
        const mark = kernel.mark();
        try {
            const from = kernel.allocate(bytes * w * h),
                rgba = kernel.allocate(4 * w * h);
            const memory = kernel.memory();
            for (let y = 0; y < h; ++y) {
                const row = (y0 + y) * width;
                memory.set(pixels.subarray(bytes * (row + x0), bytes * (row + x1)), from + bytes * w * y);
            }
            if (kind === "display") {
                kernel.reorder(from, w * h, order, true, from);
                kernel.rgb565_to_rgba(from, w * h, rgba);
            } else {
                kernel.three_to_rgba(from, w * h, false, rgba);
            }
            if (piece.width !== w || piece.height !== h) {
                piece.width = w;
                piece.height = h;
            }
            piece_context.putImageData(
                new ImageData(new Uint8ClampedArray(memory.buffer, rgba, 4 * w * h), w, h),
                0,
                0
            );
        } finally {
            kernel.give_back(mark);
        }
        context.imageSmoothingEnabled = false;
        context.drawImage(
            piece,
            0,
            0,
            w,
            h,
            (x0 * factor - left) * ratio,
            (y0 * factor - top) * ratio,
            w * factor * ratio,
            h * factor * ratio
        );
    }

    function schedule() {
        if (!scheduled && shown) {
            scheduled = true;
            requestAnimationFrame(draw);
        }
    }

    box.addEventListener("scroll", schedule, { passive: true });
    new ResizeObserver(schedule).observe(box);

    // A panel taller than the box scrolls in it: the box keeps room for
    // the scroll bar beside the panel (Firefox takes the bar's width out of
    // a box as wide as its content, which left a narrow panel's inside
    // narrower than the panel, or none at all).
    function lay_out() {
        extent.style.width = shown ? `${shown.width * factor}px` : "0";
        extent.style.height = shown ? `${shown.height * factor}px` : "0";
        box.classList.toggle(
            "tall",
            shown !== null && shown.height * factor > parseFloat(getComputedStyle(box).maxHeight)
        );
    }

    return {
        // Shows pixels (a Uint8Array) of width × height, at once.
        show(pixels, width, height, order) {
            shown = { pixels, width, height, order };
            lay_out();
            box.scrollLeft = 0;
            box.scrollTop = 0;
            draw();
        },
        clear() {
            shown = null;
            lay_out();
            size_canvas(0, 0);
        },
        // Each pixel drawn factor CSS pixels wide, the part in view kept
        // in view.
        zoom(to) {
            const [left, top] = [box.scrollLeft / factor, box.scrollTop / factor];
            factor = to;
            lay_out();
            box.scrollLeft = left * factor;
            box.scrollTop = top * factor;
            if (shown) draw();
        },
    };
}
