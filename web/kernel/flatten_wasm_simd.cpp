// Flattening onto the background with WebAssembly SIMD: 16 pixels (64
// bytes in, 48 out) a vector, each channel worked in 16-bit lanes in the
// pixels' own RGBA order. Built with -msimd128 into the SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

// round(x / 255) in each lane, for x from 0 to 65025: with u = x + 128,
// (u + u / 256) / 256, every sum within 16 bits.
inline v128_t divide_255_lanes(v128_t x)
{
    v128_t u = wasm_i16x8_add(x, wasm_i16x8_splat(128));
    return wasm_u16x8_shr(wasm_i16x8_add(u, wasm_u16x8_shr(u, 8)), 8);
}

// Two pixels (8 lanes) onto the background, given in the lanes of two
// pixels (red, green, blue, and 0 for the alpha).
inline v128_t onto_lanes(v128_t c, v128_t a, v128_t background)
{
    v128_t over = divide_255_lanes(wasm_i16x8_mul(c, a));
    v128_t under =
        divide_255_lanes(wasm_i16x8_mul(background, wasm_i16x8_sub(wasm_i16x8_splat(255), a)));
    return wasm_i16x8_add(over, under);
}

// 4 pixels onto the background.
inline v128_t onto_4(v128_t v, v128_t background)
{
    v128_t a = wasm_i8x16_shuffle(v, v, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    v128_t low =
        onto_lanes(wasm_u16x8_extend_low_u8x16(v), wasm_u16x8_extend_low_u8x16(a), background);
    v128_t high =
        onto_lanes(wasm_u16x8_extend_high_u8x16(v), wasm_u16x8_extend_high_u8x16(a), background);
    return wasm_u8x16_narrow_i16x8(low, high);
}

// Every alpha of 16 pixels 255?
inline bool opaque_16(v128_t v0, v128_t v1, v128_t v2, v128_t v3)
{
    v128_t all = wasm_v128_and(wasm_v128_and(v0, v1), wasm_v128_and(v2, v3));
    return wasm_i32x4_all_true(wasm_i32x4_eq(wasm_u32x4_shr(all, 24), wasm_i32x4_splat(255)));
}

inline void flatten_16(const uint8_t *rgba, v128_t background, uint8_t *bgr)
{
    v128_t v0 = wasm_v128_load(rgba);
    v128_t v1 = wasm_v128_load(rgba + 16);
    v128_t v2 = wasm_v128_load(rgba + 32);
    v128_t v3 = wasm_v128_load(rgba + 48);
    if (!opaque_16(v0, v1, v2, v3)) {
        v0 = onto_4(v0, background);
        v1 = onto_4(v1, background);
        v2 = onto_4(v2, background);
        v3 = onto_4(v3, background);
    }
    // Blue, green, red of each pixel, the alpha left out: pixel j is bytes
    // 4j to 4j + 3 of the 64.
    wasm_v128_store(
        bgr, wasm_i8x16_shuffle(v0, v1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16, 22));
    wasm_v128_store(bgr + 16, wasm_i8x16_shuffle(v1, v2, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16, 22,
                                                 21, 20, 26, 25));
    wasm_v128_store(bgr + 32, wasm_i8x16_shuffle(v2, v3, 8, 14, 13, 12, 18, 17, 16, 22, 21, 20, 26,
                                                 25, 24, 30, 29, 28));
}

}  // namespace

void flatten_wasm_simd(const uint8_t *rgba, size_t pixels, uint32_t background, uint8_t *bgr)
{
    auto r = uint16_t(background >> 16 & 255), g = uint16_t(background >> 8 & 255),
         b = uint16_t(background & 255);
    v128_t lanes = wasm_u16x8_make(r, g, b, 0, r, g, b, 0);
    vector_then_tail<16>(
        pixels, [&](size_t p) { flatten_16(rgba + 4 * p, lanes, bgr + 3 * p); },
        [&](size_t p) { flatten_pixel(rgba + 4 * p, background, bgr + 3 * p); });
}
