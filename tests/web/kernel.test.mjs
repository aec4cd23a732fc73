// The page's two kernel modules against the program itself: every one of
// the 2^24 pixel values through each module, whole and in pieces of
// awkward lengths at awkward offsets, must give the bytes the native
// program writes to vesk.raw for the same input; no piece may touch a byte
// outside its own, and a piece at the very end of the module's memory must
// not read or write past it (WebAssembly traps on any access beyond).
import { test } from "node:test";
import assert from "node:assert/strict";
import { execFileSync } from "node:child_process";
import { mkdtempSync, readFileSync, rmSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import path from "node:path";
import { pathToFileURL } from "node:url";

const web = path.resolve(process.env.DROMLISH_WEB || "build/web");
const program = path.resolve(process.env.DROMLISH || path.join(web, "native", "dromlish"));
const { kernel_of, module_to_use } = await import(
    pathToFileURL(path.join(path.dirname(new URL(import.meta.url).pathname), "../../web/shared/kernel.js")).href
);

const modules = {
    scalar: readFileSync(path.join(web, "kernel", "kernel_scalar.wasm")),
    simd: readFileSync(path.join(web, "kernel", "kernel_simd.wasm")),
};

const count = 1 << 24;

// Pixel k is the bytes k & 255, (k >> 8) & 255, k >> 16: every value once.
function all_pixels() {
    const bytes = Buffer.alloc(3 * count);
    for (let k = 0, i = 0; k < count; ++k, i += 3) {
        bytes[i] = k & 255;
        bytes[i + 1] = (k >> 8) & 255;
        bytes[i + 2] = k >> 16;
    }
    return bytes;
}

const input = all_pixels();
const expected = (() => {
    const work = mkdtempSync(path.join(tmpdir(), "dromlish-kernel-"));
    try {
        writeFileSync(path.join(work, "all.dat"), input);
        execFileSync(program, ["all.dat"], { cwd: work });
        return readFileSync(path.join(work, "vesk.raw"));
    } finally {
        rmSync(work, { recursive: true, force: true });
    }
})();

// Lengths of the pieces, in turn: around the SIMD step of 16 pixels and
// its multiples, and some long ones.
const lengths = [1, 0, 2, 15, 16, 17, 31, 32, 33, 47, 48, 63, 65, 255, 1000, 4099, 65537];
const sentinel = 0xa5;
const guard = 64;

// Each module in the variant it uses, and the SIMD module also in its
// reference, which its tests set beside the SIMD variant.
const kernels = [
    ["scalar", "scalar", 0],
    ["simd", "wasm_simd", 1],
    ["simd", "scalar", 0],
];
function kernel_in(module_name, index) {
    const kernel = kernel_of(modules[module_name]);
    kernel.choose(index);
    return kernel;
}

test("each module uses the last variant of its tables: the scalar one its reference, the SIMD one wasm_simd", () => {
    for (const [module_name, variant, count] of [
        ["scalar", "scalar", 1],
        ["simd", "wasm_simd", 2],
    ]) {
        const kernel = kernel_of(modules[module_name]);
        assert.equal(kernel.name, variant);
        assert.equal(kernel.variants, count);
        assert.throws(() => kernel.choose(count));
        kernel.choose(0);
        assert.equal(kernel.name, "scalar");
    }
});

for (const [module_name, variant, index] of kernels) {
    const label = `${module_name} module, ${variant}`;
    test(`${label}: all 2^24 pixels in one call`, () => {
        const kernel = kernel_in(module_name, index);
        const src = kernel.allocate(3 * count),
            dst = kernel.allocate(2 * count);
        kernel.bytes(src, 3 * count).set(input);
        kernel.pack(src, count, dst);
        assert.ok(Buffer.from(kernel.bytes(dst, 2 * count)).equals(expected));
    });

    // src and dst: where the input and output start, in bytes beyond the
    // 16-byte aligned start; each piece leaves the bytes after it alone.
    for (const [src_offset, dst_offset] of [
        [1, 3],
        [7, 0],
        [14, 9],
    ]) {
        test(`${label}: all pixels in pieces, input +${src_offset}, output +${dst_offset}`, () => {
            const kernel = kernel_in(module_name, index);
            const output_at = src_offset + 3 * count + guard + dst_offset;
            const start = kernel.allocate(output_at + 2 * count + guard);
            const memory = kernel.bytes(start, output_at + 2 * count + guard);
            memory.fill(sentinel);
            memory.set(input, src_offset);
            let pixel = 0;
            for (let piece = 0; pixel < count; ++piece) {
                const length = Math.min(lengths[piece % lengths.length], count - pixel);
                const dst = output_at + 2 * pixel;
                kernel.pack(start + src_offset + 3 * pixel, length, start + dst);
                const after = memory.subarray(dst + 2 * length, dst + 2 * length + guard);
                assert.ok(
                    after.every((b) => b === sentinel),
                    `a piece of ${length} at pixel ${pixel} wrote past its end`
                );
                pixel += length;
            }
            assert.ok(
                memory.subarray(output_at - guard, output_at).every((b) => b === sentinel),
                "a piece wrote before the output"
            );
            assert.ok(Buffer.from(memory.subarray(output_at, output_at + 2 * count)).equals(expected));
        });
    }

    test(`${label}: pieces flush with the end of its memory`, () => {
        const kernel = kernel_in(module_name, index);
        const origin = kernel.allocate(4096);
        const end = kernel.memory().length - origin;
        const memory = kernel.bytes(origin, end);
        for (let length = 0; length <= 70; ++length) {
            const start = 1000 + 3 * length; // a source of its own for each length
            const src = end - 3 * length;
            memory.set(input.subarray(3 * start, 3 * (start + length)), src);
            kernel.pack(origin + src, length, origin);
            assert.deepEqual(
                memory.subarray(0, 2 * length),
                new Uint8Array(expected.subarray(2 * start, 2 * (start + length)))
            );
            memory.set(input.subarray(3 * start, 3 * (start + length)), 0);
            kernel.pack(origin, length, origin + end - 2 * length);
            assert.deepEqual(
                memory.subarray(end - 2 * length, end),
                new Uint8Array(expected.subarray(2 * start, 2 * (start + length)))
            );
        }
    });
}

test("the SIMD module where the browser validates it, else the scalar one", () => {
    assert.equal(kernel_of(module_to_use(modules)).name, WebAssembly.validate(modules.simd) ? "wasm_simd" : "scalar");
    // Where the SIMD module does not validate, as in a browser without SIMD.
    const unusable = Uint8Array.from(modules.simd);
    unusable[8] = 0xff;
    assert.equal(WebAssembly.validate(unusable), false);
    assert.equal(kernel_of(module_to_use({ scalar: modules.scalar, simd: unusable })).name, "scalar");
});

test("both modules import nothing", () => {
    for (const bytes of Object.values(modules))
        assert.deepEqual(WebAssembly.Module.imports(new WebAssembly.Module(bytes)), []);
});
