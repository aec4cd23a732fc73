// The page's steps in the kernel's modules, on either side of the
// conversion, against this test's own working of the arithmetic the README
// states: the panel's RGBA pixels onto the background and dithered into the
// program's input, and the packed pixels widened back for the display's
// view. Each module on every alpha, channel and background value, every
// value at every dithering threshold, awkward widths and pieces at awkward
// offsets that must touch no byte outside their own, and pieces flush with
// the end of the module's memory.
import { test } from "node:test";
import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import path from "node:path";
import { pathToFileURL } from "node:url";

const web = path.resolve(process.env.DROMLISH_WEB || "build/web");
const { instantiate_kernel } =
    await import(pathToFileURL(path.join(path.dirname(new URL(import.meta.url).pathname),
                                          "../../web/kernel.js")).href);
const modules = {
    scalar: readFileSync(path.join(web, "kernel", "kernel_scalar.wasm")),
    simd: readFileSync(path.join(web, "kernel", "kernel_simd.wasm")),
};

// The Bayer threshold of column x and row y: the bits of x xor y and of y
// interleaved (y's above), read backwards.
function threshold(x, y) {
    let interleaved = 0;
    for (let bit = 0; bit < 3; ++bit)
        interleaved |= (((x ^ y) >> bit) & 1) << (2 * bit) | ((y >> bit) & 1) << (2 * bit + 1);
    let t = 0;
    for (let bit = 0; bit < 6; ++bit)
        t |= ((interleaved >> bit) & 1) << (5 - bit);
    return t;
}

// What the page must put into the program's input, 3 bytes a pixel.
function flattened(rgba, width, background, dither) {
    const pixels = rgba.length / 4;
    const out = new Uint8Array(3 * pixels);
    const under = [(background >> 16) & 255, (background >> 8) & 255, background & 255];
    for (let p = 0; p < pixels; ++p) {
        const a = rgba[4 * p + 3];
        const t = threshold(p % width % 8, Math.floor(p / width) % 8);
        for (let c = 0; c < 3; ++c) {
            let v = Math.round(rgba[4 * p + c] * a / 255) + Math.round(under[c] * (255 - a) / 255);
            if (dither) {
                const bits = c === 1 ? 6 : 5;
                const level = Math.floor(v * (2 ** bits - 1) / 255 + (t + 0.5) / 64);
                v = Math.floor(level * 2 ** (8 - bits)) + Math.floor(level / 2 ** (2 * bits - 8));
            }
            out[3 * p + 2 - c] = v;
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

function noise(length, seed) {
    const bytes = new Uint8Array(length);
    let x = seed * 2654435761 >>> 0 || 1;
    for (let i = 0; i < length; ++i) {
        x ^= x << 13; x >>>= 0; x ^= x >>> 17; x ^= x << 5; x >>>= 0;
        bytes[i] = x & 255;
    }
    return bytes;
}

// Every colour value c at every alpha a, pixel a * 256 + c: the last 256
// pixels are opaque. Green and blue take other values at the same alpha.
const every_alpha = (() => {
    const rgba = new Uint8Array(4 * 65536);
    for (let p = 0; p < 65536; ++p)
        rgba.set([p & 255, (p * 7 + 3) & 255, 255 - (p & 255), p >> 8], 4 * p);
    return rgba;
})();

// 2053 pixels wide (128 steps of 16 and 5 over), 64 rows: each value of
// each channel at each column modulo 8 in every row; half the rows opaque.
const ramps = (() => {
    const width = 2053, rows = 64, rgba = new Uint8Array(4 * width * rows);
    for (let y = 0; y < rows; ++y) {
        for (let x = 0; x < width; ++x) {
            const v = (x >> 3) & 255;
            rgba.set([v, (v + 37 * y) & 255, 255 - v, y % 2 ? 255 : (x * 13 + y) & 255],
                     4 * (y * width + x));
        }
    }
    return { rgba, width };
})();

const sentinel = 0xa5;
const guard = 64;

// Runs step on rgba placed at offset in: the module's memory, filled with
// the sentinel; returns the bytes written, and checks nothing else moved.
function run(kernel, input_bytes, output_bytes, in_offset, out_offset, step) {
    const out_at = in_offset + input_bytes.length + guard + out_offset;
    kernel.reserve(Math.ceil((out_at + output_bytes + guard) / 3));
    const memory = kernel.input();
    memory.fill(sentinel);
    memory.set(input_bytes, in_offset);
    step(in_offset, out_at);
    assert.ok(memory.subarray(out_at - guard, out_at).every((b) => b === sentinel), "wrote before");
    assert.ok(memory.subarray(out_at + output_bytes, out_at + output_bytes + guard)
        .every((b) => b === sentinel), "wrote past its end");
    assert.ok(Buffer.from(memory.subarray(in_offset, in_offset + input_bytes.length)).equals(input_bytes),
              "changed its input");
    return Buffer.from(memory.subarray(out_at, out_at + output_bytes));
}

const flatten_on = (kernel, rgba, width, background, dither, offsets = [0, 0]) =>
    run(kernel, rgba, 3 * rgba.length / 4, offsets[0], offsets[1], (src, dst) =>
        kernel.flatten_at(src, width, rgba.length / 4 / width, background, dither, dst));

const backgrounds = Array.from({ length: 256 }, (_, k) => (k << 16) | ((255 - k) << 8) | ((k * 7) & 255));

for (const name of ["scalar", "simd"]) {
    test(`${name} module: every alpha and colour onto every background value`, () => {
        const kernel = instantiate_kernel(modules[name]);
        for (const background of backgrounds) {
            const got = flatten_on(kernel, every_alpha, 65536, background, false);
            assert.ok(got.equals(flattened(every_alpha, 65536, background, false)),
                      `onto #${background.toString(16).padStart(6, "0")}`);
        }
    });

    test(`${name} module: every value at every threshold, dithered, opaque and not`, () => {
        const kernel = instantiate_kernel(modules[name]);
        for (const background of [0x000000, 0xf0e0d0]) {
            const got = flatten_on(kernel, ramps.rgba, ramps.width, background, true);
            assert.ok(got.equals(flattened(ramps.rgba, ramps.width, background, true)));
        }
    });

    // Widths about the step of 16, rows that start at every column modulo
    // 16; the input and output off their 16-byte alignment.
    for (const width of [1, 3, 8, 15, 16, 17, 31, 33, 100]) {
        test(`${name} module: ${width} pixels wide, with and without dithering, unaligned`, () => {
            const kernel = instantiate_kernel(modules[name]);
            const rgba = noise(4 * width * 19, width);
            for (let p = 0; p < width * 19; p += 3)
                rgba[4 * p + 3] = 255;
            for (const dither of [false, true]) {
                const got = flatten_on(kernel, rgba, width, 0x204080, dither, [width % 16, 7]);
                assert.ok(got.equals(flattened(rgba, width, 0x204080, dither)), `dither ${dither}`);
            }
        });
    }

    test(`${name} module: every packed pixel widened, whole and in pieces`, () => {
        const kernel = instantiate_kernel(modules[name]);
        const packed = new Uint8Array(2 * 65536);
        for (let v = 0; v < 65536; ++v)
            packed.set([v >> 8, v & 255], 2 * v);
        const expected = widened(packed);
        const whole = run(kernel, packed, expected.length, 0, 0,
                          (src, dst) => kernel.widen_at(src, 65536, dst));
        assert.ok(whole.equals(expected));
        for (const length of [0, 1, 15, 16, 17, 33, 47, 1001]) {
            const piece = packed.subarray(2 * 999, 2 * (999 + length));
            const got = run(kernel, piece, 4 * length, 3, 9,
                            (src, dst) => kernel.widen_at(src, length, dst));
            assert.ok(got.equals(expected.subarray(4 * 999, 4 * (999 + length))), `${length} pixels`);
        }
    });

    // WebAssembly traps on any access past the end of the memory.
    test(`${name} module: pieces flush with the end of its memory`, () => {
        const kernel = instantiate_kernel(modules[name]);
        kernel.reserve(4096);
        const end = kernel.input().buffer.byteLength - kernel.input().byteOffset;
        const memory = new Uint8Array(kernel.input().buffer, kernel.input().byteOffset, end);
        for (let length = 0; length <= 40; ++length) {
            // One row of length pixels.
            const rgba = every_alpha.subarray(4 * 65000, 4 * (65000 + length));
            const [width, rows] = [length || 1, length ? 1 : 0];
            memory.set(rgba, end - 4 * length);
            kernel.flatten_at(end - 4 * length, width, rows, 0x123456, true, 0);
            assert.deepEqual(memory.subarray(0, 3 * length), flattened(rgba, width, 0x123456, true));
            memory.set(rgba, 0);
            kernel.flatten_at(0, width, rows, 0x123456, false, end - 3 * length);
            assert.deepEqual(memory.subarray(end - 3 * length, end),
                             flattened(rgba, width, 0x123456, false));
            const packed = rgba.subarray(0, 2 * length);
            memory.set(packed, end - 2 * length);
            kernel.widen_at(end - 2 * length, length, 0);
            assert.deepEqual(memory.subarray(0, 4 * length), widened(packed));
            memory.set(packed, 0);
            kernel.widen_at(0, length, end - 4 * length);
            assert.deepEqual(memory.subarray(end - 4 * length, end), widened(packed));
        }
    });
}
