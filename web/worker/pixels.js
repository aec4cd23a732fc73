// Where a reader's rows of pixels go, in the kernel's memory, in the form
// the layout asked for (layout.js's source_form()): 3 bytes a pixel, blue
// first, transparent parts onto the background (laid out by the kernel
// as they are); 4 bytes a pixel, alpha apart (to be drawn scaled); or that
// with each reduce × reduce block of the picture averaged into one pixel
// by the kernel, so that a picture much larger than its panel is never
// held whole.
//
// Each row comes as put(address, y, kind): width pixels at address, kind
// "rgb" (3 bytes, red first), "bgr" (blue first) or "rgba". With
// wanted.output (a picture that is its panel as it stands), rows of 3
// bytes go straight to output.rows() a piece at a time, and none is kept.
export function rows_to(kernel, wanted, width, height, background) {
    const { form, reduce, output } = wanted;
    if (output) {
        // Straight on to the output, a piece of rows at a time.
        const rows = output.rows_at_once;
        const piece = kernel.allocate(3 * width * rows);
        const put_row = three_rows(kernel, piece, width, background);
        return {
            put(address, y, kind) {
                put_row(address, y % rows, kind);
                if (y % rows === rows - 1 || y === height - 1) output.rows(piece, y - (y % rows), (y % rows) + 1);
            },
            done: () => ({ streamed: true, width, height, bytes: 3 }),
        };
    }
    if (form === "three") {
        const out = kernel.allocate(3 * width * height, "the picture's pixels");
        return {
            put: three_rows(kernel, out, width, background),
            done: () => ({ address: out, width, height, bytes: 3 }),
        };
    }
    if (reduce === 1) {
        const out = kernel.allocate(4 * width * height, "the picture's pixels");
        return {
            put(address, y, kind) {
                if (kind !== "rgba") kernel.three_to_rgba(address, width, kind === "rgb", out + 4 * width * y);
                else kernel.memory().copyWithin(out + 4 * width * y, address, address + 4 * width);
            },
            done: () => ({ address: out, width, height, bytes: 4 }),
        };
    }
    const [w, h] = [Math.ceil(width / reduce), Math.ceil(height / reduce)];
    const out = kernel.allocate(4 * w * h, "the picture's pixels, scaled down");
    const row = kernel.allocate(4 * width);
    const sums = kernel.allocate(16 * w);
    kernel.memory().fill(0, sums, sums + 16 * w);
    return {
        put(address, y, kind) {
            if (kind !== "rgba") {
                kernel.three_to_rgba(address, width, kind === "rgb", row);
                address = row;
            }
            kernel.reduce(address, width, reduce, sums);
            if ((y + 1) % reduce === 0 || y === height - 1)
                kernel.reduce_finish(sums, width, reduce, (y % reduce) + 1, out + 4 * w * Math.floor(y / reduce));
        },
        done: () => ({ address: out, width: w, height: h, bytes: 4 }),
    };
}

// Puts rows into 3-byte pixels at out, row y at out + 3 × width × y.
function three_rows(kernel, out, width, background) {
    return (address, y, kind) => {
        const to = out + 3 * width * y;
        if (kind === "rgb") kernel.swap(address, width, to);
        else if (kind === "bgr") kernel.memory().copyWithin(to, address, address + 3 * width);
        else kernel.flatten(address, width, background, to);
    };
}
