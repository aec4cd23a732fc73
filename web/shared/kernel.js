// The program's own conversion and the page's pixel operations, compiled
// to WebAssembly (web/kernel/pixel_ops.h says what each does): the module with SIMD
// where the browser validates it, else the scalar one, as the program
// chooses among the variants its CPU runs. The page compiles the module
// once and hands it to each run's Worker, and keeps an instance of its own
// to turn what the views show into RGBA.
//
// Buffers are laid out in the module's memory above __heap_base, each at a
// multiple of 16, one after another; the memory grows as buffers are taken
// and is given back only with the instance.
import { orders } from "./byte_orders.js";
import { number } from "./words.js";
import { problem } from "./protocol.js";

const page_size = 65536;

// Bytes from the base64 text that kernel_modules.js holds.
export function from_base64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i) bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The module to use of modules: { scalar, simd }, each a module's bytes.
export function module_to_use(modules) {
    return WebAssembly.validate(modules.simd) ? modules.simd : modules.scalar;
}

export const flip_numbers = { none: 0, horizontal: 1, vertical: 2 };

// A kernel of the compiled module (a WebAssembly.Module, or a module's
// bytes).
export function kernel_of(module) {
    if (!(module instanceof WebAssembly.Module)) module = new WebAssembly.Module(module);
    const { exports } = new WebAssembly.Instance(module, {});
    const { memory } = exports;
    const base = (exports.__heap_base.value + 15) & ~15;
    let top = base;

    function c_string(address) {
        const bytes = new Uint8Array(memory.buffer);
        let end = address;
        while (bytes[end] !== 0) ++end;
        return String.fromCharCode(...bytes.subarray(address, end));
    }

    const kernel = {
        name: c_string(exports.variant()),
        // The variant tables' length, and one of them put in use (0: the
        // references) for the conversion and every pixel operation.
        variants: exports.variants(),
        choose(index) {
            if (!exports.choose(index)) throw new Error(`no variant ${index}`);
            kernel.name = c_string(exports.variant());
        },
        // The address of size new bytes; what says, in words, what they
        // are for where the memory cannot grow so far (a "memory" problem,
        // shared/protocol.js).
        allocate(size, what = `${number(size)} bytes`) {
            const at = top;
            const end = at + ((size + 15) & ~15);
            if (end > memory.buffer.byteLength) {
                try {
                    memory.grow(Math.ceil((end - memory.buffer.byteLength) / page_size));
                } catch {
                    throw problem("memory", { what, limit: Math.ceil(end / 2 ** 20) });
                }
            }
            top = end;
            return at;
        },
        // Where the next buffer would start; given back to, every buffer
        // taken since is given back (the memory stays as large).
        mark: () => top,
        give_back(mark) {
            top = mark;
        },
        // The bytes from address on, count of them, as a view valid until
        // the memory next grows.
        bytes: (address, count) => new Uint8Array(memory.buffer, address, count),
        // The whole memory; after allocate(), a new view is needed.
        memory: () => new Uint8Array(memory.buffer),
        pack: (src, pixels, dst) => exports.pack(src, pixels, dst),
        flatten: (rgba, pixels, [r, g, b], bgr) => exports.flatten(rgba, pixels, (r << 16) | (g << 8) | b, bgr),
        dither: (bgr, width, rows, first_row, out) => exports.dither(bgr, width, rows, first_row, out),
        rgb565_to_rgba: (packed, pixels, rgba) => exports.rgb565_to_rgba(packed, pixels, rgba),
        three_to_rgba: (three, pixels, red_first, rgba) =>
            exports.three_to_rgba(three, pixels, red_first ? 1 : 0, rgba),
        swap: (three, pixels, out) => exports.swap(three, pixels, out),
        // order: one of byte_orders.js's names.
        reorder: (packed, pixels, order, back, out) =>
            exports.reorder(packed, pixels, orders[order].number, back ? 1 : 0, out),
        // flip: one of flip_numbers' names.
        turn: (src, width, height, rotation, flip, x0, y0, w, h, dst, dst_stride) =>
            exports.turn(src, width, height, rotation, flip_numbers[flip], x0, y0, w, h, dst, dst_stride),
        // False where a row has a filter type PNG has not; prior 0 for none.
        unfilter: (rows, count, stride, bpp, prior) => exports.unfilter(rows, count, stride, bpp, prior) === 0,
        // sums: 16 bytes for each block of a row, 0 to begin with.
        reduce: (rgba, width, factor, sums) => exports.reduce(rgba, width, factor, sums),
        reduce_finish: (sums, width, factor, rows, rgba) => exports.reduce_finish(sums, width, factor, rows, rgba),
        // colour(pixels, count, bpp, tables): pixels of bpp bytes (3 or 4),
        // red first, from a colour profile to sRGB in place; tables: the
        // address of worker/colour.js's tables.
        colour: exports.colour,
    };
    return kernel;
}
