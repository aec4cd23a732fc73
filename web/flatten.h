// The panel's RGBA pixels to the program's input, 3 bytes a pixel: blue,
// green, red. Transparent parts are put onto a background colour, and the
// picture is dithered onto the display's levels if asked.
//
// Onto the background, each channel c of alpha a over the background's b:
//     round(c × a / 255) + round(b × (255 − a) / 255)
// Ordered dithering, on each channel v after that, with the 8 × 8 Bayer
// threshold t (0 to 63) of the pixel's column and row modulo 8:
//     level = floor(v × L / 255 + (t + ½) / 64),   L = 31 (red, blue), 63 (green)
// and the level written as the byte whose top bits the conversion keeps
// (the level's bits repeated: level × 8 + level / 4 for 5 bits, level × 4 +
// level / 16 for 6), so that the conversion lands on it exactly.
#ifndef DROMLISH_FLATTEN_H
#define DROMLISH_FLATTEN_H

#include <cstddef>
#include <cstdint>

// Reads width * rows pixels of 4 bytes (red, green, blue, alpha; the alpha
// not multiplied in) from rgba, rows from the top, and writes 3 bytes for
// each to bgr. background is 0xRRGGBB; dither nonzero to dither. rgba and
// bgr need no alignment and must not overlap.
typedef void flatten_fn(const uint8_t *rgba, size_t width, size_t rows, uint32_t background,
                        uint32_t dither, uint8_t *bgr);

// The reference: one pixel at a time.
void flatten_scalar(const uint8_t *rgba, size_t width, size_t rows, uint32_t background,
                    uint32_t dither, uint8_t *bgr);
// WebAssembly SIMD: 16 pixels a step.
void flatten_wasm_simd(const uint8_t *rgba, size_t width, size_t rows, uint32_t background,
                       uint32_t dither, uint8_t *bgr);

// The 8 × 8 Bayer matrix, row by row.
extern const uint8_t bayer_8[64];

// round(x / 255) for x from 0 to 65025 (x / 255 is never a half).
inline unsigned divide_255(unsigned x)
{
    return (x + 127) / 255;
}

// One channel c of alpha a onto the background's channel b.
inline uint8_t onto(unsigned c, unsigned a, unsigned b)
{
    return uint8_t(divide_255(c * a) + divide_255(b * (255 - a)));
}

// The dithered byte of v at threshold t, for 5 bits (31 levels) or 6 (63).
inline uint8_t dither_5(unsigned v, unsigned t)
{
    unsigned level = (128 * 31 * v + 255 * (2 * t + 1)) / (128 * 255);
    return uint8_t(level << 3 | level >> 2);
}

inline uint8_t dither_6(unsigned v, unsigned t)
{
    unsigned level = (128 * 63 * v + 255 * (2 * t + 1)) / (128 * 255);
    return uint8_t(level << 2 | level >> 4);
}

// One pixel from rgba to bgr; t the threshold, or -1 for no dithering.
inline void flatten_pixel(const uint8_t *rgba, uint32_t background, int t, uint8_t *bgr)
{
    unsigned a = rgba[3];
    uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
    // Opaque, each channel stays as it is.
    if (a != 255) {
        r = onto(r, a, background >> 16 & 255);
        g = onto(g, a, background >> 8 & 255);
        b = onto(b, a, background & 255);
    }
    if (t >= 0) {
        r = dither_5(r, unsigned(t));
        g = dither_6(g, unsigned(t));
        b = dither_5(b, unsigned(t));
    }
    bgr[0] = b;
    bgr[1] = g;
    bgr[2] = r;
}

#endif
