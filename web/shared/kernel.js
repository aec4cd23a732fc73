// The program's own conversion and the page's pixel steps, compiled to
// WebAssembly (steps.h says what each step does): the module with SIMD
// where the browser validates it, else the scalar one, as the program
// chooses among the variants its CPU runs. The page compiles the module
// once and hands it to each run's Worker, and keeps an instance of its own
// to widen what the views show.
//
// Buffers are laid out in the module's memory above __heap_base, each at a
// multiple of 16, one after another; the memory grows as buffers are taken
// and is given back only with the instance.

const page_size = 65536;

// Bytes from the base64 text that kernel_modules.js holds.
export function from_base64(text) {
    const binary = atob(text);
    const bytes = new Uint8Array(binary.length);
    for (let i = 0; i < binary.length; ++i)
        bytes[i] = binary.charCodeAt(i);
    return bytes;
}

// The module to use of modules: { scalar, simd }, each a module's bytes.
export function module_to_use(modules) {
    return WebAssembly.validate(modules.simd) ? modules.simd : modules.scalar;
}

// The byte and channel orders, as the module numbers them.
export const order_numbers = { rgb565be: 0, rgb565le: 1, bgr565be: 2, bgr565le: 3 };
export const flip_numbers = { none: 0, horizontal: 1, vertical: 2 };

// A kernel of the compiled module (a WebAssembly.Module, or a module's
// bytes).
export function kernel_of(module) {
    if (!(module instanceof WebAssembly.Module))
        module = new WebAssembly.Module(module);
    const { exports } = new WebAssembly.Instance(module, {});
    const { memory } = exports;
    const base = (exports.__heap_base.value + 15) & ~15;
    let top = base;

    function c_string(address) {
        const bytes = new Uint8Array(memory.buffer);
        let end = address;
        while (bytes[end] !== 0)
            ++end;
        return String.fromCharCode(...bytes.subarray(address, end));
    }

    const kernel = {
        name: c_string(exports.variant()),
        // The variant tables' length, and one of them put in use (0: the
        // references) for the conversion and every step.
        variants: exports.variants(),
        choose(index) {
            if (!exports.choose(index))
                throw new Error(`no variant ${index}`);
            kernel.name = c_string(exports.variant());
        },
        // The address of size new bytes; what says, in words, what they
        // are for where the memory cannot grow so far (an Error marked
        // refusal).
        take(size, what = `${size.toLocaleString("en")} bytes`) {
            const at = top;
            const end = at + ((size + 15) & ~15);
            if (end > memory.buffer.byteLength) {
                try {
                    memory.grow(Math.ceil((end - memory.buffer.byteLength) / page_size));
                } catch {
                    throw Object.assign(new Error(
                        `${what} need ${Math.ceil(end / 2 ** 20).toLocaleString("en")} MiB of memory, more than this ` +
                        "browser gives the page: give a smaller panel, or close other tabs"), { refusal: true });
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
        // The whole memory; after take(), a new view is needed.
        memory: () => new Uint8Array(memory.buffer),
        pack: (src, pixels, dst) => exports.pack(src, pixels, dst),
        flatten: (rgba, pixels, [r, g, b], bgr) => exports.flatten(rgba, pixels, (r << 16) | (g << 8) | b, bgr),
        dither: (bgr, width, rows, first_row, out) => exports.dither(bgr, width, rows, first_row, out),
        widen: (packed, pixels, rgba) => exports.widen(packed, pixels, rgba),
        expand: (three, pixels, red_first, rgba) => exports.expand(three, pixels, red_first ? 1 : 0, rgba),
        swap: (three, pixels, out) => exports.swap(three, pixels, out),
        // order: one of order_numbers' names.
        reorder: (packed, pixels, order, back, out) =>
            exports.reorder(packed, pixels, order_numbers[order], back ? 1 : 0, out),
        // flip: one of flip_numbers' names.
        turn: (src, width, height, rotation, flip, x0, y0, w, h, dst, dst_stride) =>
            exports.turn(src, width, height, rotation, flip_numbers[flip], x0, y0, w, h, dst, dst_stride),
        // False where a row has a filter type PNG has not; prior 0 for none.
        unfilter: (rows, count, stride, bpp, prior) => exports.unfilter(rows, count, stride, bpp, prior) === 0,
        // sums: 16 bytes for each block of a row, 0 to begin with.
        reduce: (rgba, width, factor, sums) => exports.reduce(rgba, width, factor, sums),
        reduce_finish: (sums, width, factor, rows, rgba) => exports.reduce_finish(sums, width, factor, rows, rgba),
    };
    return kernel;
}
