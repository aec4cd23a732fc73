// Where a reader's rows of pixels go, in the kernel's memory, in the form
// the layout asked for (layout.js's source_form()): 3 bytes a pixel, blue
// first, transparent parts onto the background (laid out by the kernel
// as they are); 4 bytes a pixel, alpha apart (to be drawn scaled); or that
// with each reduce × reduce block of the picture averaged into one pixel,
// so that a picture much larger than its panel is never held whole. The
// mean of a block weighs each colour by its alpha, as drawing it would.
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
        const piece = kernel.take(3 * width * rows);
        const put_row = three_rows(kernel, piece, width, background);
        return {
            put(address, y, kind) {
                put_row(address, y % rows, kind);
                if (y % rows === rows - 1 || y === height - 1)
                    output.rows(piece, y - (y % rows), (y % rows) + 1);
            },
            done: () => ({ streamed: true, width, height, bytes: 3 }),
        };
    }
    if (form === "three") {
        const out = kernel.take(3 * width * height, "The picture's pixels");
        return {
            put: three_rows(kernel, out, width, background),
            done: () => ({ address: out, width, height, bytes: 3 }),
        };
    }
    if (reduce === 1) {
        const out = kernel.take(4 * width * height, "The picture's pixels");
        return {
            put(address, y, kind) {
                if (kind !== "rgba")
                    kernel.expand(address, width, kind === "rgb", out + 4 * width * y);
                else
                    kernel.memory().copyWithin(out + 4 * width * y, address, address + 4 * width);
            },
            done: () => ({ address: out, width, height, bytes: 4 }),
        };
    }
    const [w, h] = [Math.ceil(width / reduce), Math.ceil(height / reduce)];
    const out = kernel.take(4 * w * h, "The picture's pixels, scaled down");
    const row = kernel.take(4 * width);
    // Per pixel of the output row: red, green and blue times alpha, alpha,
    // and how many pixels of the picture.
    const sums = new Float64Array(5 * w);
    return {
        put(address, y, kind) {
            if (kind !== "rgba") {
                kernel.expand(address, width, kind === "rgb", row);
                address = row;
            }
            const memory = kernel.memory();
            for (let x = 0, i = address; x < width; ++x, i += 4) {
                const s = 5 * Math.floor(x / reduce), a = memory[i + 3];
                sums[s] += memory[i] * a;
                sums[s + 1] += memory[i + 1] * a;
                sums[s + 2] += memory[i + 2] * a;
                sums[s + 3] += a;
                sums[s + 4] += 1;
            }
            if ((y + 1) % reduce !== 0 && y !== height - 1)
                return;
            const o = out + 4 * w * Math.floor(y / reduce);
            for (let x = 0; x < w; ++x) {
                const s = 5 * x, a = sums[s + 3];
                for (let c = 0; c < 3; ++c)
                    memory[o + 4 * x + c] = a > 0 ? Math.round(sums[s + c] / a) : 0;
                memory[o + 4 * x + 3] = Math.round(a / sums[s + 4]);
            }
            sums.fill(0);
        },
        done: () => ({ address: out, width: w, height: h, bytes: 4 }),
    };
}

// Puts rows into 3-byte pixels at out, row y at out + 3 × width × y.
function three_rows(kernel, out, width, background) {
    return (address, y, kind) => {
        const to = out + 3 * width * y;
        if (kind === "rgb")
            kernel.swap(address, width, to);
        else if (kind === "bgr")
            kernel.memory().copyWithin(to, address, address + 3 * width);
        else
            kernel.flatten(address, width, background, to);
    };
}
