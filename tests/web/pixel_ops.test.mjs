// The page's pixel operations in the kernel's modules (web/kernel/pixel_ops.h), in two ways:
//
// - each reference against this test's own working of the arithmetic the
//   README states, or of what each moves where: onto a background
//   (every alpha, colour and background value), dithering (every value at
//   every threshold), widening for the display (every packed pixel), the
//   3-byte pixels to RGBA and swapped, the four orders both ways (every
//   value), flipping and turning (every flip and turn, odd sizes, regions of
//   them), PNG
//   unfiltering (all five filters, pixels of 1 to 8 bytes), scaling down
//   by whole factors as a picture is read, colours through a profile's
//   tables (every value of each channel, the matrix's sums past both ends);
// - each SIMD variant against its reference, byte for byte, the SIMD
//   module set to each in turn as the program chooses among its variants:
//   awkward lengths about the vector steps, buffers off their alignment in
//   memory filled with a marker that must stay where nothing is written,
//   and buffers flush with the end of the module's memory (WebAssembly
//   traps on any access beyond).
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const web = path.resolve(process.env.DROMLISH_WEB || "build/web");
const { kernel_of } = await import(
    pathToFileURL(path.join(path.dirname(new URL(import.meta.url).pathname), "../../web/shared/kernel.js")).href
);
const modules = {
    scalar: readFileSync(path.join(web, "kernel", "kernel_scalar.wasm")),
    simd: readFileSync(path.join(web, "kernel", "kernel_simd.wasm")),
};

// Every module in each variant of its tables.
const kernels = [
    ["scalar module", "scalar", 0],
    ["SIMD module", "simd", 0],
    ["SIMD module", "simd", 1],
];
function kernel_in(module_name, index) {
    const kernel = kernel_of(modules[module_name]);
    kernel.choose(index);
    return kernel;
}

// The Bayer threshold of column x and row y: the bits of x xor y and of y
// interleaved (y's above), read backwards.
function threshold(x, y) {
    let interleaved = 0;
    for (let bit = 0; bit < 3; ++bit)
        interleaved |= ((((x ^ y) >> bit) & 1) << (2 * bit)) | (((y >> bit) & 1) << (2 * bit + 1));
    let t = 0;
    for (let bit = 0; bit < 6; ++bit) t |= ((interleaved >> bit) & 1) << (5 - bit);
    return t;
}

// What flattening must give, 3 bytes a pixel.
function flattened(rgba, background) {
    const pixels = rgba.length / 4;
    const out = new Uint8Array(3 * pixels);
    const under = [(background >> 16) & 255, (background >> 8) & 255, background & 255];
    for (let p = 0; p < pixels; ++p) {
        const a = rgba[4 * p + 3];
        for (let c = 0; c < 3; ++c)
            out[3 * p + 2 - c] = Math.round((rgba[4 * p + c] * a) / 255) + Math.round((under[c] * (255 - a)) / 255);
    }
    return out;
}

// What dithering must give of 3-byte pixels, rows from first_row.
function dithered(bgr, width, first_row) {
    const out = new Uint8Array(bgr.length);
    for (let p = 0; p < bgr.length / 3; ++p) {
        const t = threshold((p % width) % 8, (Math.floor(p / width) + first_row) % 8);
        for (let c = 0; c < 3; ++c) {
            const bits = c === 1 ? 6 : 5;
            const level = Math.floor((bgr[3 * p + c] * (2 ** bits - 1)) / 255 + (t + 0.5) / 64);
            out[3 * p + c] = Math.floor(level * 2 ** (8 - bits)) + Math.floor(level / 2 ** (2 * bits - 8));
        }
    }
    return out;
}

// The display's view of packed pixels, RGBA.
function widened(packed) {
    const out = new Uint8Array(2 * packed.length);
    for (let p = 0; p < packed.length / 2; ++p) {
        const value = packed[2 * p] * 256 + packed[2 * p + 1];
        const fields = [Math.floor(value / 2048), Math.floor(value / 32) % 64, value % 32];
        fields.forEach((field, c) => {
            const bits = c === 1 ? 6 : 5;
            out[4 * p + c] = field * 2 ** (8 - bits) + Math.floor(field / 2 ** (2 * bits - 8));
        });
        out[4 * p + 3] = 255;
    }
    return out;
}

function expanded(three, red_first) {
    const out = new Uint8Array((4 * three.length) / 3);
    for (let p = 0; p < three.length / 3; ++p) {
        const [first, middle, last] = three.subarray(3 * p, 3 * p + 3);
        out.set(red_first ? [first, middle, last, 255] : [last, middle, first, 255], 4 * p);
    }
    return out;
}

function swapped(three) {
    const out = new Uint8Array(three.length);
    for (let i = 0; i < three.length; i += 3) out.set([three[i + 2], three[i + 1], three[i]], i);
    return out;
}

// The two bytes of the program's pixel value v in an order: BGR565 has
// blue in the top 5 bits, red in the low 5; low byte first or high.
function in_order(v, order) {
    const w = order.startsWith("bgr") ? (v & 0x07e0) | (v >> 11) | ((v & 0x1f) << 11) : v;
    return order.endsWith("le") ? [w & 255, w >> 8] : [w >> 8, w & 255];
}
const orders = ["rgb565be", "rgb565le", "bgr565be", "bgr565le"];

// The page's table of the orders (web/shared/byte_orders.js) and the
// kernel's (web/kernel/byte_orders.h) say the same: each order under the
// same number, its fields and bytes the same way round, and both as this
// test's own working above (the kernel's table drives reorder, checked
// below through the page's numbers).
test("the byte orders: the page's table and the kernel's alike", async () => {
    const { orders: page_orders } = await import("../../web/shared/byte_orders.js");
    const header = readFileSync(
        path.join(path.dirname(new URL(import.meta.url).pathname), "../../web/kernel/byte_orders.h"),
        "utf8"
    );
    const kernel_orders = [...header.matchAll(/^\s*\{"(\w+)", (true|false), (true|false)\},$/gm)].map(
        ([, name, bgr, low_first]) => ({ name, bgr: bgr === "true", low_first: low_first === "true" })
    );
    assert.deepEqual(
        kernel_orders.map((o) => o.name),
        orders
    );
    assert.deepEqual(Object.keys(page_orders), orders);
    kernel_orders.forEach((o, number) => {
        const page = page_orders[o.name];
        assert.deepEqual([page.number, page.bgr, page.low_first], [number, o.bgr, o.low_first], o.name);
        assert.deepEqual([o.name.startsWith("bgr"), o.name.endsWith("le")], [o.bgr, o.low_first], o.name);
    });
});
const flips = ["none", "horizontal", "vertical"];

// The flipped and turned picture's region, by this test's own walk: a
// horizontal flip mirrors each row, a vertical one the order of the rows;
// then a quarter turn clockwise puts the last row in the first column.
function turned(src, width, height, rotation, x0, y0, w, h, flip = "none") {
    const tw = rotation % 180 ? height : width;
    const full = [];
    for (let y = 0; y < height; ++y) for (let x = 0; x < width; ++x) full.push([x, y]);
    const at = new Map();
    for (const [sx, sy] of full) {
        const [x, y] = { none: [sx, sy], horizontal: [width - 1 - sx, sy], vertical: [sx, height - 1 - sy] }[flip];
        const [tx, ty] = {
            0: [x, y],
            90: [height - 1 - y, x],
            180: [width - 1 - x, height - 1 - y],
            270: [y, width - 1 - x],
        }[rotation];
        at.set(ty * tw + tx, sy * width + sx);
    }
    const out = new Uint8Array(3 * w * h);
    for (let y = 0; y < h; ++y)
        for (let x = 0; x < w; ++x)
            out.set(
                src.subarray(3 * at.get((y0 + y) * tw + x0 + x), 3 * at.get((y0 + y) * tw + x0 + x) + 3),
                3 * (y * w + x)
            );
    return out;
}

// PNG's filters undone, one byte at a time, as the format defines them.
function unfiltered(data, rows, stride, bpp) {
    const out = Uint8Array.from(data);
    for (let y = 0; y < rows; ++y) {
        const row = y * (stride + 1),
            type = out[row];
        for (let i = 0; i < stride; ++i) {
            const a = i >= bpp ? out[row + 1 + i - bpp] : 0;
            const b = y > 0 ? out[row - stride + i] : 0;
            const c = y > 0 && i >= bpp ? out[row - stride + i - bpp] : 0;
            const p = a + b - c;
            const [pa, pb, pc] = [Math.abs(p - a), Math.abs(p - b), Math.abs(p - c)];
            const predicted = [0, a, b, (a + b) >> 1, pa <= pb && pa <= pc ? a : pb <= pc ? b : c][type];
            out[row + 1 + i] = (out[row + 1 + i] + predicted) & 255;
        }
    }
    return out;
}

function noise(length, seed) {
    const bytes = new Uint8Array(length);
    let x = (seed * 2654435761) >>> 0 || 1;
    for (let i = 0; i < length; ++i) {
        x ^= x << 13;
        x >>>= 0;
        x ^= x >>> 17;
        x ^= x << 5;
        x >>>= 0;
        bytes[i] = x & 255;
    }
    return bytes;
}

// Filtered rows of noise with every filter type in turn.
function png_rows(rows, stride, seed) {
    const data = noise(rows * (stride + 1), seed);
    for (let y = 0; y < rows; ++y) data[y * (stride + 1)] = y % 5;
    return data;
}

// Tables for the colour step (pixel_ops.h's colour_tables): 16-bit input
// curves of noise, a matrix whose sums pass below 0 and above 65535, an
// output table of noise; the bytes of the struct, little-endian.
function colour_tables(seed) {
    const bytes = new Uint8Array(1536 + 36 + 4096);
    const view = new DataView(bytes.buffer);
    bytes.set(noise(1536, seed));
    const matrix = [6000, -1500, -400, -900, 5300, 1200, 300, -2100, 7000];
    matrix.forEach((v, i) => view.setInt32(1536 + 4 * i, v, true));
    bytes.set(noise(4096, seed + 1), 1572);
    return bytes;
}

// What the colour step must give of pixels of bpp bytes, by tables.
function coloured(pixels, bpp, tables) {
    const view = new DataView(tables.buffer, tables.byteOffset);
    const out = new Uint8Array(pixels);
    for (let p = 0; p < pixels.length; p += bpp) {
        const linear = [0, 1, 2].map((c) => view.getUint16(2 * (256 * c + pixels[p + c]), true));
        for (let k = 0; k < 3; ++k) {
            let v = 0;
            for (let j = 0; j < 3; ++j) v += view.getInt32(1536 + 4 * (3 * k + j), true) * linear[j];
            v = Math.min(65535, Math.max(0, Math.floor((v + 2048) / 4096)));
            out[p + k] = tables[1572 + (v >> 4)];
        }
    }
    return out;
}

const marker = 0xa5;
const guard = 64;

// Runs step(in_address, out_address) with the input placed in_offset
// bytes past a 16-byte boundary, the output out_offset past another, both
// amid the marker; returns the output, and checks that nothing outside it
// moved (the input too, unless in_place: the output is then the input).
function run(kernel, input, output_length, [in_offset, out_offset], step, in_place = false) {
    const mark = kernel.mark();
    const size = in_offset + input.length + 2 * guard + out_offset + output_length + guard;
    const start = kernel.allocate(size);
    const memory = kernel.bytes(start, size);
    memory.fill(marker);
    const in_at = in_offset,
        out_at = in_place ? in_at : in_offset + input.length + guard + out_offset;
    memory.set(input, in_at);
    step(start + in_at, start + out_at);
    const out = Buffer.from(memory.subarray(out_at, out_at + output_length));
    assert.ok(memory.subarray(out_at - guard, out_at).every((b) => b === marker) || in_place, "wrote before");
    const after = in_place ? in_at + Math.max(input.length, output_length) : out_at + output_length;
    assert.ok(
        memory.subarray(after, after + guard).every((b) => b === marker),
        "wrote past its end"
    );
    if (!in_place)
        assert.ok(Buffer.from(memory.subarray(in_at, in_at + input.length)).equals(input), "changed its input");
    kernel.give_back(mark);
    return out;
}

// Every operation, as the variant tests run it: its input of n pixels, the
// output's length, and the call.
const operations = {
    flatten: {
        input: (n, seed) => noise(4 * n, seed).map((v, i) => (i % 4 === 3 && (i >> 2) % 3 ? 255 : v)),
        output: (n) => 3 * n,
        call: (k, src, n, dst) => k.flatten(src, n, [0x20, 0x40, 0x80], dst),
    },
    dither: {
        input: (n, seed) => noise(3 * n, seed),
        output: (n) => 3 * n,
        rows: true,
        call: (k, src, n, dst, width) => k.dither(src, width, n / width, 5, dst),
    },
    rgb565_to_rgba: {
        input: (n, seed) => noise(2 * n, seed),
        output: (n) => 4 * n,
        call: (k, src, n, dst) => k.rgb565_to_rgba(src, n, dst),
    },
    three_to_rgba: {
        input: (n, seed) => noise(3 * n, seed),
        output: (n) => 4 * n,
        call: (k, src, n, dst) => k.three_to_rgba(src, n, n % 2 === 1, dst),
    },
    swap: {
        input: (n, seed) => noise(3 * n, seed),
        output: (n) => 3 * n,
        call: (k, src, n, dst) => k.swap(src, n, dst),
    },
    ...Object.fromEntries(
        orders.flatMap((order) =>
            [false, true].map((back) => [
                `reorder ${order}${back ? " back" : ""}`,
                {
                    input: (n, seed) => noise(2 * n, seed),
                    output: (n) => 2 * n,
                    call: (k, src, n, dst) => k.reorder(src, n, order, back, dst),
                },
            ])
        )
    ),
    ...Object.fromEntries(
        flips.flatMap((flip) =>
            [0, 90, 180, 270].map((rotation) => [
                `turn ${rotation}, flip ${flip}`,
                {
                    input: (n, seed) => noise(3 * n, seed),
                    output: (n) => 3 * n,
                    rows: true,
                    // n pixels as width × n / width, all of it turned into rows of
                    // their own width.
                    call: (k, src, n, dst, width) => {
                        const height = n / width,
                            [tw, th] = rotation % 180 ? [height, width] : [width, height];
                        k.turn(src, width, height, rotation, flip, 0, 0, tw, th, dst, tw);
                    },
                },
            ])
        )
    ),
    ...Object.fromEntries(
        [1, 2, 7, 16].map((factor) => [
            `reduce by ${factor}`,
            {
                // Adds into the sums where the output is: the marker, the same for both.
                input: (n, seed) => noise(4 * n, seed),
                output: (n) => 16 * Math.ceil(n / factor),
                aligned: true,
                call: (k, src, n, dst) => k.reduce(src, n, factor, dst),
            },
        ])
    ),
    ...Object.fromEntries(
        [1, 2, 3, 4, 6, 8].map((bpp) => [
            `unfilter, ${bpp} bytes a pixel`,
            {
                input: (n, seed) => png_rows(n ? 7 : 0, bpp * n, seed),
                output: (n) => (n ? 7 : 0) * (bpp * n + 1),
                in_place: true,
                call: (k, src, n) => assert.ok(k.unfilter(src, n ? 7 : 0, bpp * n, bpp, 0)),
            },
        ])
    ),
    ...Object.fromEntries(
        [3, 4].map((bpp) => [
            `colour, ${bpp} bytes a pixel`,
            {
                // The pixels, then the tables right after them.
                input: (n, seed) => new Uint8Array([...noise(bpp * n, seed), ...colour_tables(seed)]),
                output: (n) => bpp * n,
                in_place: true,
                call: (k, src, n) => k.colour(src, n, bpp, src + bpp * n),
            },
        ])
    ),
};

// Lengths about the vector steps (4, 8 and 16 pixels), and some long ones;
// widths for the operations that take rows.
const lengths = [0, 1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 31, 32, 33, 47, 48, 49, 63, 64, 65, 255, 1001, 4099];
const widths = [1, 3, 4, 5, 8, 15, 16, 17, 33, 100];

for (const [name, operation] of Object.entries(operations)) {
    test(`${name}: the SIMD variant writes the reference's bytes, awkward lengths and offsets`, () => {
        const [reference, simd] = [kernel_in("simd", 0), kernel_in("simd", 1)];
        assert.equal(simd.name, "wasm_simd");
        const cases = operation.rows
            ? widths.flatMap((width) => [1, 2, 5, 8, 9].map((rows) => [width * rows, width]))
            : lengths.map((n) => [n, 1]);
        for (const [n, width] of cases) {
            const input = operation.input(n, n + 7 * width);
            for (const offsets of operation.aligned
                ? [
                      [0, 0],
                      [1, 4],
                      [7, 12],
                      [15, 8],
                  ]
                : [
                      [0, 0],
                      [1, 3],
                      [7, 13],
                      [15, 9],
                  ]) {
                const got = [reference, simd].map((kernel) =>
                    run(
                        kernel,
                        input,
                        operation.output(n),
                        offsets,
                        (src, dst) => operation.call(kernel, src, n, dst, width),
                        operation.in_place
                    )
                );
                assert.ok(
                    got[1].equals(got[0]),
                    `${n} pixels${operation.rows ? `, ${width} wide` : ""}, offsets ${offsets}`
                );
            }
        }
    });

    test(`${name}: the SIMD variant flush with the end of its memory`, () => {
        const kernel = kernel_in("simd", 1);
        const start = kernel.allocate(65536);
        const end = kernel.memory().length;
        for (const n of operation.rows ? widths.map((w) => 2 * w) : lengths.slice(0, 22)) {
            const width = operation.rows ? n / 2 : 1;
            const input = operation.input(n, n),
                out = operation.output(n);
            if (operation.aligned && input.length % 4) continue;
            // The input, then the output, ending where the memory ends.
            kernel.memory().set(input, end - input.length);
            operation.call(kernel, end - input.length, n, start, width);
            if (!operation.in_place) {
                kernel.memory().set(input, start);
                operation.call(kernel, start, n, end - out, width);
            }
        }
    });
}

for (const [module_label, module_name, index] of kernels) {
    const label = `${module_label}, variant ${index}`;
    const kernel = () => kernel_in(module_name, index);

    test(`${label}: every alpha and colour onto every background value`, () => {
        const k = kernel();
        // Pixel a * 256 + c: colour c at alpha a; green and blue other values.
        const rgba = new Uint8Array(4 * 65536);
        for (let p = 0; p < 65536; ++p) rgba.set([p & 255, (p * 7 + 3) & 255, 255 - (p & 255), p >> 8], 4 * p);
        for (let v = 0; v < 256; ++v) {
            const background = (v << 16) | ((255 - v) << 8) | ((v * 7) & 255);
            const got = run(k, rgba, 3 * 65536, [0, 0], (src, dst) =>
                k.flatten(src, 65536, [v, 255 - v, (v * 7) & 255], dst)
            );
            assert.ok(got.equals(flattened(rgba, background)), `onto #${background.toString(16).padStart(6, "0")}`);
        }
    });

    test(`${label}: every value at every threshold, dithered, from any first row`, () => {
        const k = kernel();
        // 2053 pixels wide (128 steps of 16 and 5 over), 16 rows: every value
        // of each channel at each column modulo 8.
        const width = 2053,
            rows = 16,
            bgr = new Uint8Array(3 * width * rows);
        for (let y = 0; y < rows; ++y)
            for (let x = 0; x < width; ++x)
                bgr.set([(x >> 3) & 255, ((x >> 3) + 37 * y) & 255, 255 - ((x >> 3) & 255)], 3 * (y * width + x));
        for (const first_row of [0, 3, 8, 13]) {
            const got = run(k, bgr, bgr.length, [0, 0], (src, dst) => k.dither(src, width, rows, first_row, dst));
            assert.ok(got.equals(dithered(bgr, width, first_row)), `from row ${first_row}`);
        }
    });

    test(`${label}: every packed pixel widened; every value in each order and back`, () => {
        const k = kernel();
        const packed = new Uint8Array(2 * 65536);
        for (let v = 0; v < 65536; ++v) packed.set([v >> 8, v & 255], 2 * v);
        assert.ok(
            run(k, packed, 4 * 65536, [0, 0], (src, dst) => k.rgb565_to_rgba(src, 65536, dst)).equals(widened(packed))
        );
        for (const order of orders) {
            const want = Buffer.from(Array.from({ length: 65536 }, (_, v) => in_order(v, order)).flat());
            assert.ok(
                run(k, packed, packed.length, [0, 0], (src, dst) => k.reorder(src, 65536, order, false, dst)).equals(
                    want
                ),
                order
            );
            assert.ok(
                run(k, want, packed.length, [0, 0], (src, dst) => k.reorder(src, 65536, order, true, dst)).equals(
                    packed
                ),
                `${order} back`
            );
            // In place, as the page reorders.
            assert.ok(
                run(k, packed, packed.length, [0, 0], (src) => k.reorder(src, 65536, order, false, src), true).equals(
                    want
                ),
                `${order} in place`
            );
        }
    });

    test(`${label}: 3-byte pixels to RGBA either way round, and swapped, in place too`, () => {
        const k = kernel();
        const three = noise(3 * 1003, 21);
        for (const red_first of [false, true])
            assert.ok(
                run(k, three, 4 * 1003, [1, 2], (src, dst) => k.three_to_rgba(src, 1003, red_first, dst)).equals(
                    expanded(three, red_first)
                ),
                `red first ${red_first}`
            );
        assert.ok(run(k, three, three.length, [3, 5], (src, dst) => k.swap(src, 1003, dst)).equals(swapped(three)));
        assert.ok(run(k, three, three.length, [3, 0], (src) => k.swap(src, 1003, src), true).equals(swapped(three)));
    });

    test(`${label}: every flip and turn of odd sizes, whole and regions of it into a wider panel`, () => {
        const k = kernel();
        for (const [width, height] of [
            [1, 1],
            [1, 7],
            [7, 1],
            [13, 9],
            [37, 22],
        ]) {
            const src = noise(3 * width * height, width * 31 + height);
            for (const [rotation, flip] of [0, 90, 180, 270].flatMap((r) => flips.map((f) => [r, f]))) {
                const [tw, th] = rotation % 180 ? [height, width] : [width, height];
                for (const [x0, y0, w, h] of [
                    [0, 0, tw, th],
                    [1, 2, tw - 1, th - 2],
                    [tw >> 1, 0, tw - (tw >> 1), th],
                ]) {
                    if (w <= 0 || h <= 0) continue;
                    // Into rows of w + 3 pixels, the 3 past each row left alone.
                    const stride = w + 3;
                    const got = run(k, src, 3 * (stride * (h - 1) + w), [5, 1], (s, d) =>
                        k.turn(s, width, height, rotation, flip, x0, y0, w, h, d, stride)
                    );
                    const rows = Buffer.concat(
                        Array.from({ length: h }, (_, y) => got.subarray(3 * stride * y, 3 * (stride * y + w)))
                    );
                    assert.ok(
                        rows.equals(turned(src, width, height, rotation, x0, y0, w, h, flip)),
                        `${width} x ${height} flipped ${flip}, by ${rotation}, region ${[x0, y0, w, h]}`
                    );
                    for (let y = 0; y + 1 < h; ++y)
                        assert.ok(
                            got.subarray(3 * (stride * y + w), 3 * stride * (y + 1)).every((b) => b === marker),
                            "wrote between rows"
                        );
                }
            }
        }
    });

    test(`${label}: a picture scaled down by whole factors, each block the mean of its colours weighed by alpha`, () => {
        const k = kernel();
        const [width, height] = [37, 23];
        const rgba = noise(4 * width * height, 33);
        for (let p = 0; p < width * height; p += 5) rgba[4 * p + 3] = p % 2 ? 0 : 255;
        for (const factor of [1, 2, 5, 37, 40]) {
            const [w, h] = [Math.ceil(width / factor), Math.ceil(height / factor)];
            const want = new Uint8Array(4 * w * h);
            for (let by = 0; by < h; ++by) {
                for (let bx = 0; bx < w; ++bx) {
                    const sums = [0, 0, 0, 0];
                    let n = 0;
                    for (let y = by * factor; y < Math.min(height, (by + 1) * factor); ++y) {
                        for (let x = bx * factor; x < Math.min(width, (bx + 1) * factor); ++x, ++n) {
                            const i = 4 * (y * width + x),
                                a = rgba[i + 3];
                            [0, 1, 2].forEach((c) => {
                                sums[c] += rgba[i + c] * a;
                            });
                            sums[3] += a;
                        }
                    }
                    want.set(
                        [0, 1, 2]
                            .map((c) => (sums[3] ? Math.floor(sums[c] / sums[3] + 0.5) : 0))
                            .concat(Math.floor(sums[3] / n + 0.5)),
                        4 * (by * w + bx)
                    );
                }
            }
            const mark = k.mark();
            const row = k.allocate(4 * width),
                sums = k.allocate(16 * w),
                out = k.allocate(4 * w * h);
            k.memory().fill(0, sums, sums + 16 * w);
            for (let y = 0; y < height; ++y) {
                k.memory().set(rgba.subarray(4 * width * y, 4 * width * (y + 1)), row);
                k.reduce(row, width, factor, sums);
                if ((y + 1) % factor === 0 || y === height - 1)
                    k.reduce_finish(sums, width, factor, (y % factor) + 1, out + 4 * w * Math.floor(y / factor));
            }
            assert.deepEqual(k.bytes(out, 4 * w * h), want, `by ${factor}`);
            k.give_back(mark);
        }
    });

    test(`${label}: PNG rows of every filter unfiltered, after a prior row and without`, () => {
        const k = kernel();
        for (const bpp of [1, 2, 3, 4, 6, 8]) {
            const stride = bpp * 37,
                rows = 23;
            const data = png_rows(rows, stride, bpp);
            const want = unfiltered(data, rows, stride, bpp);
            assert.ok(
                run(
                    k,
                    data,
                    data.length,
                    [0, 0],
                    (src) => assert.ok(k.unfilter(src, rows, stride, bpp, 0)),
                    true
                ).equals(want),
                `${bpp} bytes a pixel`
            );
            // The last 9 rows alone, their prior row given unfiltered.
            const prior = want.subarray((rows - 10) * (stride + 1) + 1, (rows - 9) * (stride + 1));
            const tail = data.subarray((rows - 9) * (stride + 1));
            const both = new Uint8Array([...prior, ...tail]);
            const got = run(
                k,
                both,
                both.length,
                [0, 0],
                (src) => assert.ok(k.unfilter(src + stride, 9, stride, bpp, src)),
                true
            );
            assert.ok(
                got.subarray(stride).equals(want.subarray((rows - 9) * (stride + 1))),
                `${bpp} bytes, after a prior row`
            );
        }
        const bad = png_rows(3, 12, 1);
        bad[13] = 5;
        assert.equal(
            run(k, bad, bad.length, [0, 0], (src) => assert.equal(k.unfilter(src, 3, 12, 3, 0), false), true).length,
            bad.length
        );
    });

    test(`${label}: colours through a profile's tables, every value of each channel, alpha kept`, () => {
        const k = kernel();
        for (const bpp of [3, 4]) {
            // Each channel through every value, the others noise.
            const pixels = noise(bpp * 3 * 256, bpp);
            for (let v = 0; v < 256; ++v) for (let c = 0; c < 3; ++c) pixels[bpp * (256 * c + v) + c] = v;
            const tables = colour_tables(bpp);
            const both = new Uint8Array([...pixels, ...tables]);
            const got = run(
                k,
                both,
                pixels.length,
                [0, 0],
                (src) => k.colour(src, 3 * 256, bpp, src + pixels.length),
                true
            );
            assert.ok(got.equals(coloured(pixels, bpp, tables)), `${bpp} bytes a pixel`);
        }
    });
}
