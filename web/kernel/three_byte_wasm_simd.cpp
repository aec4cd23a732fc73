// The moves of 3-byte pixels with WebAssembly SIMD: to RGBA, and their
// red and blue swapped, 16 pixels a vector. Built with -msimd128 into the
// SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

// 16 pixels of 3 bytes (48, in three loads) to 64 of RGBA; byte j of an
// output pixel is byte 3p + j of the input (blue first: 3p + 2 - j),
// the alpha lanes set after.
template <bool red_first>
inline void three_to_rgba_16(const uint8_t *three, uint8_t *rgba)
{
    const v128_t alpha = wasm_u32x4_splat(0xff000000u);
    v128_t v0 = wasm_v128_load(three), v1 = wasm_v128_load(three + 16),
           v2 = wasm_v128_load(three + 32);
    v128_t o0, o1, o2, o3;
    if (red_first) {
        o0 = wasm_i8x16_shuffle(v0, v0, 0, 1, 2, 0, 3, 4, 5, 0, 6, 7, 8, 0, 9, 10, 11, 0);
        o1 = wasm_i8x16_shuffle(v0, v1, 12, 13, 14, 0, 15, 16, 17, 0, 18, 19, 20, 0, 21, 22, 23, 0);
        o2 = wasm_i8x16_shuffle(v1, v2, 8, 9, 10, 0, 11, 12, 13, 0, 14, 15, 16, 0, 17, 18, 19, 0);
        o3 = wasm_i8x16_shuffle(v2, v2, 4, 5, 6, 0, 7, 8, 9, 0, 10, 11, 12, 0, 13, 14, 15, 0);
    } else {
        o0 = wasm_i8x16_shuffle(v0, v0, 2, 1, 0, 0, 5, 4, 3, 0, 8, 7, 6, 0, 11, 10, 9, 0);
        o1 = wasm_i8x16_shuffle(v0, v1, 14, 13, 12, 0, 17, 16, 15, 0, 20, 19, 18, 0, 23, 22, 21, 0);
        o2 = wasm_i8x16_shuffle(v1, v2, 10, 9, 8, 0, 13, 12, 11, 0, 16, 15, 14, 0, 19, 18, 17, 0);
        o3 = wasm_i8x16_shuffle(v2, v2, 6, 5, 4, 0, 9, 8, 7, 0, 12, 11, 10, 0, 15, 14, 13, 0);
    }
    wasm_v128_store(rgba, wasm_v128_or(o0, alpha));
    wasm_v128_store(rgba + 16, wasm_v128_or(o1, alpha));
    wasm_v128_store(rgba + 32, wasm_v128_or(o2, alpha));
    wasm_v128_store(rgba + 48, wasm_v128_or(o3, alpha));
}

// 16 pixels of 3 bytes, each pixel's bytes in reverse: output byte o is
// input byte 3p + 2 - c (p = o / 3, c = o % 3). All loads come before the
// stores, so that out may be the input.
inline void swap_16(const uint8_t *three, uint8_t *out)
{
    v128_t v0 = wasm_v128_load(three), v1 = wasm_v128_load(three + 16),
           v2 = wasm_v128_load(three + 32);
    v128_t o0 = wasm_i8x16_shuffle(v0, v1, 2, 1, 0, 5, 4, 3, 8, 7, 6, 11, 10, 9, 14, 13, 12, 17);
    v128_t t1 =
        wasm_i8x16_shuffle(v0, v1, 16, 15, 20, 19, 18, 23, 22, 21, 26, 25, 24, 29, 28, 27, 0, 31);
    v128_t o1 = wasm_i8x16_shuffle(t1, v2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 16, 15);
    v128_t o2 =
        wasm_i8x16_shuffle(v1, v2, 14, 19, 18, 17, 22, 21, 20, 25, 24, 23, 28, 27, 26, 31, 30, 29);
    wasm_v128_store(out, o0);
    wasm_v128_store(out + 16, o1);
    wasm_v128_store(out + 32, o2);
}

}  // namespace

void three_to_rgba_wasm_simd(const uint8_t *three, size_t pixels, uint32_t red_first, uint8_t *rgba)
{
    auto tail = [&](size_t p) { three_to_rgba_pixel(three + 3 * p, red_first, rgba + 4 * p); };
    if (red_first)
        vector_then_tail<16>(
            pixels, [&](size_t p) { three_to_rgba_16<true>(three + 3 * p, rgba + 4 * p); }, tail);
    else
        vector_then_tail<16>(
            pixels, [&](size_t p) { three_to_rgba_16<false>(three + 3 * p, rgba + 4 * p); }, tail);
}

void swap_wasm_simd(const uint8_t *three, size_t pixels, uint8_t *out)
{
    vector_then_tail<16>(
        pixels, [&](size_t p) { swap_16(three + 3 * p, out + 3 * p); },
        [&](size_t p) { swap_pixel(three + 3 * p, out + 3 * p); });
}
