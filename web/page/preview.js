// The two views side by side: the panel's pixels as they go into the
// conversion (24-bit, on the chosen colour), and what the display shows,
// the packed pixels back in RGBA (web/kernel/pixel_ops.h). Each view's canvas is as large
// as its box on the screen, in device pixels, never the panel's size: the
// page keeps the panel's pixels as compact as the Worker handed them over
// (3 bytes a pixel; the display's are read from the saved bytes' Blob, a
// band of rows about the part on show at a time), and the page's own
// kernel turns only the part on show into RGBA whenever it is drawn. Zoomed by
// whole steps, each pixel a sharp square; the box scrolls over an empty
// element of the zoomed panel's size, the canvas staying in its place.

import { Cancelled } from "./worker_client.js";

// The most of a Blob's rows a view keeps read at once.
const band_bytes = 8 << 20;

// The part x0 to x1, y0 to y1 of a panel's pixels, part(x0, y0, x1, y1):
// { bytes, width, left }, pixel (x, y0 + r) at r × width + x - left of
// bytes. From pixels (a Uint8Array) at once; else read and kept until the
// view leaves what was read: from { blob, offset } a band of rows about
// the part, from { area } (area(x0, y0, w, h) resolves to w × h pixels
// at x0, y0, made again; first: { x0, y0, w, h, pixels } of them to begin
// with) the part and as much again on each side. null
// while being read, redraw() called once read (false where it could not
// be read).
function part_of(pixels, bytes, width, height, redraw) {
    const row_bytes = bytes * width;
    if (pixels instanceof Uint8Array) return (x0, y0) => ({ bytes: pixels.subarray(row_bytes * y0), width, left: 0 });
    const { blob, offset, area, first } = pixels;
    let kept = first ? { ...first, bytes: new Uint8Array(first.pixels) } : null, // { x0, y0, w, h, bytes }
        reading = false,
        failed = false;
    return (x0, y0, x1, y1) => {
        if (failed) return false;
        if (kept && kept.x0 <= x0 && kept.y0 <= y0 && x1 <= kept.x0 + kept.w && y1 <= kept.y0 + kept.h)
            return { bytes: kept.bytes.subarray(bytes * kept.w * (y0 - kept.y0)), width: kept.w, left: kept.x0 };
        if (reading) return null;
        reading = true;
        let left = 0,
            w = width,
            top,
            h;
        if (area) {
            [left, top] = [Math.max(0, 2 * x0 - x1), Math.max(0, 2 * y0 - y1)];
            [w, h] = [Math.min(width, 2 * x1 - x0) - left, Math.min(height, 2 * y1 - y0) - top];
        } else {
            h = Math.min(height, Math.max(y1 - y0, Math.floor(band_bytes / row_bytes)));
            top = Math.max(0, Math.min(y0 - ((h - (y1 - y0)) >> 1), height - h));
        }
        (area
            ? area(left, top, w, h)
            : blob
                  .slice(offset + row_bytes * top, offset + row_bytes * (top + h))
                  .arrayBuffer()
                  .then((buffer) => new Uint8Array(buffer))
        )
            .then((read) => (kept = { x0: left, y0: top, w, h, bytes: read }))
            // A read that a new run or a newer read ended is asked again
            // when the view is next drawn; any other failure is for good.
            .catch((error) => (failed = !(error instanceof Cancelled)))
            .finally(() => {
                reading = false;
                redraw();
            });
        return null;
    };
}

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
    let shown = null; // { part (part_of()), width, height, order }
    let on_drawn = null; // resolves show()'s promise once drawn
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
        if (draw_part() === "waiting") return;
        on_drawn?.();
        on_drawn = null;
    }

    // Draws the part on show; "waiting" where its rows are still being read.
    function draw_part() {
        if (!shown) return;
        const { part, width, height, order } = shown;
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
        const got = part(x0, y0, x1, y1);
        if (got === null) return "waiting";
        if (!got) return;
        const { bytes: pixels, width: stride, left: x } = got;
        const mark = kernel.mark();
        try {
            const from = kernel.allocate(bytes * w * h),
                rgba = kernel.allocate(4 * w * h);
            const memory = kernel.memory();
            for (let y = 0; y < h; ++y) {
                const row = y * stride - x;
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
        // Shows pixels of width × height: a Uint8Array, or { blob, offset }
        // (the panel's rows from offset on in blob). Resolves once drawn.
        show(pixels, width, height, order) {
            on_drawn?.();
            shown = {
                part: part_of(pixels, kind === "display" ? 2 : 3, width, height, schedule),
                width,
                height,
                order,
            };
            lay_out();
            box.scrollLeft = 0;
            box.scrollTop = 0;
            const drawn = new Promise((done) => (on_drawn = done));
            draw();
            return drawn;
        },
        clear() {
            shown = null;
            on_drawn?.();
            on_drawn = null;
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
