// The widening for the display with WebAssembly SIMD: 16 pixels (32 bytes in, 64 out) a
// step, each channel in byte lanes. Built with -msimd128 into the SIMD
// module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

inline void rgb565_to_rgba_16(const uint8_t *packed, uint8_t *rgba)
{
    // Both loads come before any store; neither pointer needs alignment.
    v128_t v0 = wasm_v128_load(packed);
    v128_t v1 = wasm_v128_load(packed + 16);
    // Even bytes are the high ones, red's 5 bits and green's top 3; odd bytes hold green's low 3
    // bits and blue's 5.
    v128_t high =
        wasm_i8x16_shuffle(v0, v1, 0, 2, 4, 6, 8, 10, 12, 14, 16, 18, 20, 22, 24, 26, 28, 30);
    v128_t low =
        wasm_i8x16_shuffle(v0, v1, 1, 3, 5, 7, 9, 11, 13, 15, 17, 19, 21, 23, 25, 27, 29, 31);
    // Byte shifts fill with zeros and drop what leaves the byte.
    v128_t r =
        wasm_v128_or(wasm_v128_and(high, wasm_i8x16_splat(char(0xF8))), wasm_u8x16_shr(high, 5));
    // Green's 6 bits are joined from both bytes: for 0xFD 0x20, 5 << 3 | 1 = 41.
    v128_t g6 = wasm_v128_or(wasm_i8x16_shl(wasm_v128_and(high, wasm_i8x16_splat(7)), 3),
                             wasm_u8x16_shr(low, 5));
    // The top bits repeat at the bottom, so that 0 stays 0 and 63 becomes 255; 41 gives 164 | 2 =
    // 166.
    v128_t g = wasm_v128_or(wasm_i8x16_shl(g6, 2), wasm_u8x16_shr(g6, 4));
    v128_t b5 = wasm_v128_and(low, wasm_i8x16_splat(31));
    v128_t b = wasm_v128_or(wasm_i8x16_shl(b5, 3), wasm_u8x16_shr(b5, 2));
    v128_t a = wasm_i8x16_splat(char(0xFF));
    // Indices from 16 up pick from the second vector: r0 g0 r1 g1 and so on to pixel 7; the high
    // halves take pixels 8 to 15.
    v128_t rg_low =
        wasm_i8x16_shuffle(r, g, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    v128_t rg_high =
        wasm_i8x16_shuffle(r, g, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    v128_t ba_low =
        wasm_i8x16_shuffle(b, a, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23);
    v128_t ba_high =
        wasm_i8x16_shuffle(b, a, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28, 13, 29, 14, 30, 15, 31);
    // Byte pairs now alternate, r g from one vector and b a from the other, giving pixels 0 to 3
    // as RGBA; the next three stores take 4 to 7, 8 to 11 and 12 to 15.
    wasm_v128_store(rgba, wasm_i8x16_shuffle(rg_low, ba_low, 0, 1, 16, 17, 2, 3, 18, 19, 4, 5, 20,
                                             21, 6, 7, 22, 23));
    wasm_v128_store(rgba + 16, wasm_i8x16_shuffle(rg_low, ba_low, 8, 9, 24, 25, 10, 11, 26, 27, 12,
                                                  13, 28, 29, 14, 15, 30, 31));
    wasm_v128_store(rgba + 32, wasm_i8x16_shuffle(rg_high, ba_high, 0, 1, 16, 17, 2, 3, 18, 19, 4,
                                                  5, 20, 21, 6, 7, 22, 23));
    wasm_v128_store(rgba + 48, wasm_i8x16_shuffle(rg_high, ba_high, 8, 9, 24, 25, 10, 11, 26, 27,
                                                  12, 13, 28, 29, 14, 15, 30, 31));
}

}  // namespace

void rgb565_to_rgba_wasm_simd(const uint8_t *packed, size_t pixels, uint8_t *rgba)
{
    // p counts pixels, 2 bytes in and 4 out. For 35 pixels the vector step runs at 0 and 16, and
    // the tail does 32 to 34; below 16 pixels only the tail runs.
    vector_then_tail<16>(
        pixels, [&](size_t p) { rgb565_to_rgba_16(packed + 2 * p, rgba + 4 * p); },
        [&](size_t p) { rgb565_to_rgba_pixel(packed + 2 * p, rgba + 4 * p); });
}
