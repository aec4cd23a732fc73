// The program's own conversion, compiled to WebAssembly: the module with
// SIMD where the browser validates it, else the scalar one, as the program
// chooses among the variants its CPU runs. The page lays the input (3
// bytes a pixel) and the output (2 bytes a pixel) out in the module's
// memory, so that no pixel is copied on its way in or out.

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
    const { memory, pack, variant, __heap_base } = instance.exports;
    const base = (__heap_base.value + 15) & ~15;
    let pixels = 0;

    function c_string(address) {
        const bytes = new Uint8Array(memory.buffer);
        let end = address;
        while (bytes[end] !== 0)
            ++end;
        return String.fromCharCode(...bytes.subarray(address, end));
    }

    function output_start() {
        return base + ((3 * pixels + 15) & ~15);
    }

    return {
        name: c_string(variant()),
        // Makes room for count pixels; the memory grows as needed and
        // never shrinks. Throws, saying so, where it cannot grow.
        reserve(count) {
            const need = base + ((3 * count + 15) & ~15) + 2 * count;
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
        // Where the pixels to convert go: 3 bytes each, blue, green, red.
        input() {
            return new Uint8Array(memory.buffer, base, 3 * pixels);
        },
        // Converts them; returns the 2 bytes of each packed pixel, high
        // byte first, valid until the next reserve.
        pack() {
            pack(base, pixels, output_start());
            return new Uint8Array(memory.buffer, output_start(), 2 * pixels);
        },
        // A call on any part of the memory, for the tests: src and dst are
        // byte offsets from the start of the input.
        pack_at(src, count, dst) {
            pack(base + src, count, base + dst);
        },
    };
}

// modules: { scalar, simd }, each the bytes of a module.
export function load_kernel(modules) {
    return instantiate_kernel(WebAssembly.validate(modules.simd) ? modules.simd : modules.scalar);
}
