// The program's own conversion, compiled to WebAssembly: the module with
// SIMD where the browser validates it, else the scalar one, as the program
// chooses among the variants its CPU runs. The same module holds the
// page's steps on either side of it, in the same variant: the panel's RGBA
// pixels put into the program's input (onto the background, dithered if
// asked; the arithmetic is in flatten.h), and the packed pixels widened
// back for the display's view (widen.h). The page lays the panel (4 bytes
// a pixel), the input (3) and the output (2) out in the module's memory,
// so that no pixel is copied between the steps; the widened view takes
// the panel's place once the panel is flattened.

const page_size = 65536;

// Bytes from the hexadecimal text that kernel_modules.js holds.
export function from_hex(text) {
    const bytes = new Uint8Array(text.length / 2);
    for (let i = 0; i < bytes.length; ++i)
        bytes[i] = parseInt(text.substr(2 * i, 2), 16);
    return bytes;
}

// The kernel of the given module bytes.
export function instantiate_kernel(bytes) {
    const instance = new WebAssembly.Instance(new WebAssembly.Module(bytes), {});
    const { memory, pack, flatten, widen, variant, __heap_base } = instance.exports;
    const base = (__heap_base.value + 15) & ~15;
    let pixels = 0;

    function c_string(address) {
        const bytes = new Uint8Array(memory.buffer);
        let end = address;
        while (bytes[end] !== 0)
            ++end;
        return String.fromCharCode(...bytes.subarray(address, end));
    }

    const aligned = (bytes) => (bytes + 15) & ~15;
    function input_start() {
        return base + aligned(4 * pixels);
    }
    function output_start() {
        return input_start() + aligned(3 * pixels);
    }

    return {
        name: c_string(variant()),
        // Makes room for count pixels; the memory grows as needed and
        // never shrinks. Throws, saying so, where it cannot grow.
        reserve(count) {
            const need = base + aligned(4 * count) + aligned(3 * count) + 2 * count;
            const have = memory.buffer.byteLength;
            if (need > have) {
                try {
                    memory.grow(Math.ceil((need - have) / page_size));
                } catch (error) {
                    throw new Error(
                        `${count} pixels need ${Math.ceil(need / 2 ** 20)} MiB, more than this page can get`);
                }
            }
            pixels = count;
        },
        // Where the panel's pixels go: 4 bytes each, red, green, blue and
        // alpha (not multiplied in), row by row.
        panel() {
            return new Uint8Array(memory.buffer, base, 4 * pixels);
        },
        // The panel, width pixels a row, into the input; background:
        // [r, g, b]; dither: true to dither.
        flatten(width, background, dither) {
            const [r, g, b] = background;
            flatten(base, width, pixels / width, (r << 16) | (g << 8) | b, dither ? 1 : 0, input_start());
        },
        // Where the pixels to convert go: 3 bytes each, blue, green, red.
        input() {
            return new Uint8Array(memory.buffer, input_start(), 3 * pixels);
        },
        // Converts them; returns the 2 bytes of each packed pixel, high
        // byte first, valid until the next reserve.
        pack() {
            pack(input_start(), pixels, output_start());
            return new Uint8Array(memory.buffer, output_start(), 2 * pixels);
        },
        // The packed pixels widened back, RGBA, in the panel's place (which
        // they overwrite); valid until the next reserve.
        widen() {
            widen(output_start(), pixels, base);
            return new Uint8ClampedArray(memory.buffer, base, 4 * pixels);
        },
        // Calls on any part of the memory, for the tests: every address a
        // byte offset from the start of the input; background 0xRRGGBB.
        pack_at(src, count, dst) {
            pack(input_start() + src, count, input_start() + dst);
        },
        flatten_at(rgba, width, rows, background, dither, bgr) {
            flatten(input_start() + rgba, width, rows, background, dither ? 1 : 0, input_start() + bgr);
        },
        widen_at(packed, count, rgba) {
            widen(input_start() + packed, count, input_start() + rgba);
        },
    };
}

// modules: { scalar, simd }, each the bytes of a module.
export function load_kernel(modules) {
    return instantiate_kernel(WebAssembly.validate(modules.simd) ? modules.simd : modules.scalar);
}
