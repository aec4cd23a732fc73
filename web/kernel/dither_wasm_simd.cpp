// Ordered dithering with WebAssembly SIMD: 16 pixels (48 bytes) a vector, in
// 16-bit lanes, each byte with its channel's levels and its column's
// threshold. Built with -msimd128 into the SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

// What each of the 48 bytes of a vector takes, in six vectors of 8 lanes:
// its channel's levels (31 or 63), and the factors that write a level as
// its byte (level × up + level × down / 256: × 8 and × 64 for 5 bits, × 4
// and × 16 for 6), and per row the least remainder that tips its threshold.
struct lanes {
    v128_t levels[6], up[6], down[6], tips[6];
};

// The least remainder r with 128 r + 255 (2t + 1) >= 128 × 255.
inline uint16_t tipping(unsigned t) { return uint16_t((255 * (127 - 2 * t) + 127) / 128); }

// Eight bytes dithered. With m = v × L, q = m / 255 and r its remainder,
// the level floor((128 m + 255 (2t + 1)) / (128 × 255)) is q, and q + 1
// where r reaches the tipping remainder.
inline v128_t dither_8(v128_t v, v128_t levels, v128_t tips, v128_t up, v128_t down)
{
    v128_t m = wasm_i16x8_mul(v, levels);
    v128_t u = wasm_i16x8_add(m, wasm_i16x8_splat(1));
    v128_t q = wasm_u16x8_shr(wasm_i16x8_add(u, wasm_u16x8_shr(u, 8)), 8);
    v128_t r = wasm_i16x8_sub(m, wasm_i16x8_mul(q, wasm_i16x8_splat(255)));
    v128_t level = wasm_i16x8_sub(q, wasm_u16x8_ge(r, tips));
    return wasm_i16x8_add(wasm_i16x8_mul(level, up),
                          wasm_u16x8_shr(wasm_i16x8_mul(level, down), 8));
}

inline v128_t dither_16_bytes(v128_t v, const lanes &k, int half)
{
    return wasm_u8x16_narrow_i16x8(dither_8(wasm_u16x8_extend_low_u8x16(v), k.levels[half],
                                            k.tips[half], k.up[half], k.down[half]),
                                   dither_8(wasm_u16x8_extend_high_u8x16(v), k.levels[half + 1],
                                            k.tips[half + 1], k.up[half + 1], k.down[half + 1]));
}

}  // namespace

void dither_wasm_simd(const uint8_t *bgr, size_t width, size_t rows, size_t first_row, uint8_t *out)
{
    lanes k;
    uint16_t levels[48], up[48], down[48], tips[48];
    for (unsigned i = 0; i < 48; ++i) {
        bool green = i % 3 == 1;
        levels[i] = green ? 63 : 31;
        up[i] = green ? 4 : 8;
        down[i] = green ? 16 : 64;
    }
    for (unsigned h = 0; h < 6; ++h) {
        k.levels[h] = wasm_v128_load(levels + 8 * h);
        k.up[h] = wasm_v128_load(up + 8 * h);
        k.down[h] = wasm_v128_load(down + 8 * h);
    }
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *thresholds = bayer_8 + 8 * ((first_row + y) & 7);
        // A vector starts at a column that is a multiple of 16: byte i is
        // of the vector's pixel i / 3, at that column modulo 8.
        for (unsigned i = 0; i < 48; ++i)
            tips[i] = tipping(thresholds[(i / 3) & 7]);
        for (unsigned h = 0; h < 6; ++h)
            k.tips[h] = wasm_v128_load(tips + 8 * h);
        const uint8_t *row = bgr + 3 * width * y;
        uint8_t *row_out = out + 3 * width * y;
        vector_then_tail<16>(
            width,
            [&](size_t x) {
                v128_t v0 = wasm_v128_load(row + 3 * x);
                v128_t v1 = wasm_v128_load(row + 3 * x + 16);
                v128_t v2 = wasm_v128_load(row + 3 * x + 32);
                wasm_v128_store(row_out + 3 * x, dither_16_bytes(v0, k, 0));
                wasm_v128_store(row_out + 3 * x + 16, dither_16_bytes(v1, k, 2));
                wasm_v128_store(row_out + 3 * x + 32, dither_16_bytes(v2, k, 4));
            },
            [&](size_t x) { dither_pixel(row + 3 * x, thresholds[x & 7], row_out + 3 * x); });
    }
}
