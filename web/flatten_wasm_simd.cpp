// The flattening with WebAssembly SIMD: 16 pixels (64 bytes in, 48 out) a
// step, each channel worked in 16-bit lanes in the pixels' own RGBA order.
// Built with -msimd128; its module is loaded only where the browser
// validates SIMD code.
#include <cstddef>
#include <cstdint>
#include <wasm_simd128.h>

#include "flatten.h"

namespace {

// round(x / 255) in each lane, for x from 0 to 65025: with u = x + 128,
// (u + u / 256) / 256, every step within 16 bits.
inline v128_t divide_255_lanes(v128_t x)
{
    v128_t u = wasm_i16x8_add(x, wasm_i16x8_splat(128));
    return wasm_u16x8_shr(wasm_i16x8_add(u, wasm_u16x8_shr(u, 8)), 8);
}

// What stays the same for a whole call: the background in the lanes of two
// pixels (red, green, blue, and 0 for the alpha), and for dithering the
// thresholds of the columns modulo 8, two pixels a vector.
struct constants {
    v128_t background;
    v128_t thresholds[4];
};

// Half of 4 pixels (8 lanes, 2 pixels) onto the background.
inline v128_t onto_lanes(v128_t c, v128_t a, v128_t background)
{
    v128_t over = divide_255_lanes(wasm_i16x8_mul(c, a));
    v128_t under = divide_255_lanes(wasm_i16x8_mul(background, wasm_i16x8_sub(wasm_i16x8_splat(255), a)));
    return wasm_i16x8_add(over, under);
}

// 4 pixels onto the background.
inline v128_t onto_4(v128_t v, v128_t background)
{
    v128_t a = wasm_i8x16_shuffle(v, v, 3, 3, 3, 3, 7, 7, 7, 7, 11, 11, 11, 11, 15, 15, 15, 15);
    v128_t low = onto_lanes(wasm_u16x8_extend_low_u8x16(v), wasm_u16x8_extend_low_u8x16(a), background);
    v128_t high = onto_lanes(wasm_u16x8_extend_high_u8x16(v), wasm_u16x8_extend_high_u8x16(a), background);
    return wasm_u8x16_narrow_i16x8(low, high);
}

// Two pixels dithered at the thresholds given. With m = v × L, q = m / 255
// and r its remainder, the level floor((128 m + 255 (2t + 1)) / (128 × 255))
// is q, and q + 1 where r reaches the least remainder that tips t over (held
// in the thresholds). The level's byte is level × 8 + level × 64 / 256 for
// 5 bits, level × 4 + level × 16 / 256 for 6.
inline v128_t dither_lanes(v128_t v, v128_t thresholds)
{
    const v128_t levels = wasm_i16x8_make(31, 63, 31, 0, 31, 63, 31, 0);
    const v128_t up = wasm_i16x8_make(8, 4, 8, 0, 8, 4, 8, 0);
    const v128_t down = wasm_i16x8_make(64, 16, 64, 0, 64, 16, 64, 0);
    v128_t m = wasm_i16x8_mul(v, levels);
    v128_t u = wasm_i16x8_add(m, wasm_i16x8_splat(1));
    v128_t q = wasm_u16x8_shr(wasm_i16x8_add(u, wasm_u16x8_shr(u, 8)), 8);
    v128_t r = wasm_i16x8_sub(m, wasm_i16x8_mul(q, wasm_i16x8_splat(255)));
    v128_t level = wasm_i16x8_sub(q, wasm_u16x8_ge(r, thresholds));
    return wasm_i16x8_add(wasm_i16x8_mul(level, up), wasm_u16x8_shr(wasm_i16x8_mul(level, down), 8));
}

inline v128_t dither_4(v128_t v, v128_t first, v128_t second)
{
    return wasm_u8x16_narrow_i16x8(dither_lanes(wasm_u16x8_extend_low_u8x16(v), first),
                                   dither_lanes(wasm_u16x8_extend_high_u8x16(v), second));
}

// Every alpha of 16 pixels 255?
inline bool opaque_16(v128_t v0, v128_t v1, v128_t v2, v128_t v3)
{
    v128_t all = wasm_v128_and(wasm_v128_and(v0, v1), wasm_v128_and(v2, v3));
    return wasm_i32x4_all_true(wasm_i32x4_eq(wasm_u32x4_shr(all, 24), wasm_i32x4_splat(255)));
}

// 16 pixels, the first at a column that is a multiple of 16 when dithered.
template <bool dither>
inline void flatten_16(const uint8_t *rgba, const constants &k, uint8_t *bgr)
{
    v128_t v0 = wasm_v128_load(rgba);
    v128_t v1 = wasm_v128_load(rgba + 16);
    v128_t v2 = wasm_v128_load(rgba + 32);
    v128_t v3 = wasm_v128_load(rgba + 48);
    if (!opaque_16(v0, v1, v2, v3)) {
        v0 = onto_4(v0, k.background);
        v1 = onto_4(v1, k.background);
        v2 = onto_4(v2, k.background);
        v3 = onto_4(v3, k.background);
    }
    if (dither) {
        v0 = dither_4(v0, k.thresholds[0], k.thresholds[1]);
        v1 = dither_4(v1, k.thresholds[2], k.thresholds[3]);
        v2 = dither_4(v2, k.thresholds[0], k.thresholds[1]);
        v3 = dither_4(v3, k.thresholds[2], k.thresholds[3]);
    }
    // Blue, green, red of each pixel, the alpha left out: pixel j is bytes
    // 4j to 4j + 3 of the 64.
    wasm_v128_store(bgr, wasm_i8x16_shuffle(v0, v1, 2, 1, 0, 6, 5, 4, 10, 9, 8, 14, 13, 12,
                                            18, 17, 16, 22));
    wasm_v128_store(bgr + 16, wasm_i8x16_shuffle(v1, v2, 5, 4, 10, 9, 8, 14, 13, 12, 18, 17, 16,
                                                 22, 21, 20, 26, 25));
    wasm_v128_store(bgr + 32, wasm_i8x16_shuffle(v2, v3, 8, 14, 13, 12, 18, 17, 16, 22, 21, 20,
                                                 26, 25, 24, 30, 29, 28));
}

// count pixels of one row (or, undithered, of any number of rows); the
// rest after the last whole step one at a time. bayer_row: the row's
// thresholds, or null.
template <bool dither>
void flatten_run(const uint8_t *rgba, size_t count, uint32_t background, const constants &k,
                 const uint8_t *bayer_row, uint8_t *bgr)
{
    size_t x = 0;
    for (; x + 16 <= count; x += 16)
        flatten_16<dither>(rgba + 4 * x, k, bgr + 3 * x);
    for (; x < count; ++x)
        flatten_pixel(rgba + 4 * x, background, dither ? bayer_row[x & 7] : -1, bgr + 3 * x);
}

// The least remainder r with 128 r + 255 (2t + 1) >= 128 × 255.
inline uint16_t tipping(unsigned t)
{
    return uint16_t((255 * (127 - 2 * t) + 127) / 128);
}

}  // namespace

void flatten_wasm_simd(const uint8_t *rgba, size_t width, size_t rows, uint32_t background,
                       uint32_t dither, uint8_t *bgr)
{
    constants k;
    auto r = uint16_t(background >> 16 & 255), g = uint16_t(background >> 8 & 255),
         b = uint16_t(background & 255);
    k.background = wasm_u16x8_make(r, g, b, 0, r, g, b, 0);
    if (!dither) {
        flatten_run<false>(rgba, width * rows, background, k, nullptr, bgr);
        return;
    }
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *row = bayer_8 + 8 * (y & 7);
        for (unsigned i = 0; i < 4; ++i) {
            uint16_t first = tipping(row[2 * i]), second = tipping(row[2 * i + 1]);
            k.thresholds[i] = wasm_u16x8_make(first, first, first, 0, second, second, second, 0);
        }
        flatten_run<true>(rgba + 4 * width * y, width, background, k, row, bgr + 3 * width * y);
    }
}
