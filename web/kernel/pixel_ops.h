// The page's pixel operations on either side of the conversion, each as a
// plain reference (pixel_ops_scalar.cpp, built without SIMD) and a
// WebAssembly SIMD variant (*_wasm_simd.cpp, built with it), chosen as the
// program chooses among its kernels (exports.cpp). Every variant writes exactly the
// bytes its reference writes, and nothing before or after them; none needs
// aligned buffers. Pixels are 3 bytes (blue, green, red, as the program
// reads them, or red first where said), 4 (red, green, blue, alpha, the
// alpha not multiplied in) or 2 (packed, high byte first).
//
// The arithmetic, each channel in 8 bits:
//   onto the background, a channel c of alpha a over the background's b:
//       round(c × a / 255) + round(b × (255 − a) / 255)
//   ordered dithering of a channel v with the 8 × 8 Bayer threshold t (0
//   to 63) of the pixel's column and row modulo 8:
//       level = floor(v × L / 255 + (t + ½) / 64),   L = 31 (red, blue), 63 (green)
//   written as the byte whose top bits the conversion keeps (the level's
//   bits repeated: level × 8 + level / 4 for 5 bits, level × 4 + level / 16
//   for 6), so that the conversion lands on it exactly;
//   a packed pixel (RGB565) back to RGBA for the display: red and blue r × 8 + r / 4
//   (r its 5 bits), green g × 4 + g / 16 (g its 6 bits), alpha 255.
#ifndef DROMLISH_PIXEL_OPS_H
#define DROMLISH_PIXEL_OPS_H

#include <cstddef>
#include <cstdint>

#include "byte_orders.h"

// RGBA to 3 bytes (blue, green, red) onto background 0xRRGGBB.
typedef void flatten_fn(const uint8_t *rgba, size_t pixels, uint32_t background, uint8_t *bgr);
// 3-byte pixels, width a row, dithered onto the display's levels; the
// first row is row first_row of the panel (the threshold's phase).
typedef void dither_fn(const uint8_t *bgr, size_t width, size_t rows, size_t first_row,
                       uint8_t *out);
// Packed pixels (RGB565, high byte first) back to RGBA, for the display.
typedef void rgb565_to_rgba_fn(const uint8_t *packed, size_t pixels, uint8_t *rgba);
// 3-byte pixels, blue first (red first where red_first is nonzero), to
// opaque RGBA.
typedef void three_to_rgba_fn(const uint8_t *three, size_t pixels, uint32_t red_first,
                              uint8_t *rgba);
// 3-byte pixels with their first and last bytes swapped (red first to blue
// first and back); out may be three itself.
typedef void swap_fn(const uint8_t *three, size_t pixels, uint8_t *out);
// Packed pixels from the program's order (RGB565, high byte first) to
// another, or with back nonzero from that order to the program's; out may
// be packed itself. order: an index of byte_orders (byte_orders.h).
typedef void reorder_fn(const uint8_t *packed, size_t pixels, uint32_t order, uint32_t back,
                        uint8_t *out);
// The picture src (width × height 3-byte pixels) flipped (flip 0: not,
// 1: horizontally, each row mirrored, 2: vertically, the rows in reverse
// order), then turned clockwise by rotation (0, 90, 180 or 270 degrees):
// of the turned picture, the w × h pixels from column x0 and row y0 to
// dst, rows dst_stride pixels apart.
typedef void turn_fn(const uint8_t *src, size_t width, size_t height, uint32_t rotation,
                     uint32_t flip, size_t x0, size_t y0, size_t w, size_t h, uint8_t *dst,
                     size_t dst_stride);
// PNG rows unfiltered in place: count rows, each its filter type byte and
// stride bytes, bpp bytes a pixel (1 at least); prior: the row before the
// first, unfiltered (stride bytes), or null for the image's first row.
// Returns 0, or 1 where a row has a filter type PNG has not (the rows from
// that one on are left as they were).
typedef uint32_t unfilter_fn(uint8_t *rows, size_t count, size_t stride, size_t bpp,
                             const uint8_t *prior);
// A picture scaled down by a whole factor as it is read, each factor ×
// factor block one pixel: a row of width RGBA pixels added into the sums
// of its row of blocks, 4 for each block (red × alpha, green × alpha,
// blue × alpha, alpha; sums at a multiple of 4 bytes); factor at most
// 255, so that no sum of a block passes 32 bits. reduce_finish() then writes each block's pixel, the
// colours weighed by their alpha and rounded, the alpha the rounded mean,
// from rows rows, and sets the sums back to 0.
typedef void reduce_fn(const uint8_t *rgba, size_t width, size_t factor, uint32_t *sums);
void reduce_finish(uint32_t *sums, size_t width, size_t factor, size_t rows, uint8_t *rgba);
// A colour profile's pixels to sRGB, in place: pixels of bpp bytes (3: red,
// green, blue; 4: with alpha, left as it is), by the tables the page makes
// from the profile. Each channel to linear light at 16 bits by its own
// table (in), the three mixed by a 3 × 3 matrix of 12 fractional bits
// (each row's magnitudes summing to less than 8, so that no sum passes
// 31 bits), rounded and held to 0 to 65535, and its top 12 bits to an
// sRGB byte by out:
//   v_k = clamp((m[3k] × R + m[3k + 1] × G + m[3k + 2] × B + 2048) >> 12, 0, 65535)
//   channel k = out[v_k >> 4]
struct colour_tables {
    uint16_t in[3][256];
    int32_t matrix[9];
    uint8_t out[4096];
};
typedef void colour_fn(uint8_t *pixels, size_t count, size_t bpp, const colour_tables *tables);

flatten_fn flatten_scalar, flatten_wasm_simd;
dither_fn dither_scalar, dither_wasm_simd;
rgb565_to_rgba_fn rgb565_to_rgba_scalar, rgb565_to_rgba_wasm_simd;
three_to_rgba_fn three_to_rgba_scalar, three_to_rgba_wasm_simd;
swap_fn swap_scalar, swap_wasm_simd;
reorder_fn reorder_scalar, reorder_wasm_simd;
turn_fn turn_scalar, turn_wasm_simd;
unfilter_fn unfilter_scalar, unfilter_wasm_simd;
reduce_fn reduce_scalar, reduce_wasm_simd;
colour_fn colour_scalar, colour_wasm_simd;

// The 8 × 8 Bayer matrix, row by row.
extern const uint8_t bayer_8[64];

// round(x / 255) for x from 0 to 65025 (x / 255 is never a half).
inline unsigned divide_255(unsigned x) { return (x + 127) / 255; }

// One channel c of alpha a onto the background's channel b.
inline uint8_t onto(unsigned c, unsigned a, unsigned b)
{
    return uint8_t(divide_255(c * a) + divide_255(b * (255 - a)));
}

inline void flatten_pixel(const uint8_t *rgba, uint32_t background, uint8_t *bgr)
{
    unsigned a = rgba[3];
    uint8_t r = rgba[0], g = rgba[1], b = rgba[2];
    // Opaque, each channel stays as it is.
    if (a != 255) {
        r = onto(r, a, background >> 16 & 255);
        g = onto(g, a, background >> 8 & 255);
        b = onto(b, a, background & 255);
    }
    bgr[0] = b;
    bgr[1] = g;
    bgr[2] = r;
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

inline void dither_pixel(const uint8_t *bgr, unsigned t, uint8_t *out)
{
    out[0] = dither_5(bgr[0], t);
    out[1] = dither_6(bgr[1], t);
    out[2] = dither_5(bgr[2], t);
}

inline void rgb565_to_rgba_pixel(const uint8_t *packed, uint8_t *rgba)
{
    unsigned high = packed[0], low = packed[1];
    unsigned r = high >> 3, g = (high & 7) << 3 | low >> 5, b = low & 31;
    rgba[0] = uint8_t(r << 3 | r >> 2);
    rgba[1] = uint8_t(g << 2 | g >> 4);
    rgba[2] = uint8_t(b << 3 | b >> 2);
    rgba[3] = 255;
}

inline void three_to_rgba_pixel(const uint8_t *three, uint32_t red_first, uint8_t *rgba)
{
    uint8_t first = three[0], last = three[2];
    rgba[0] = red_first ? first : last;
    rgba[1] = three[1];
    rgba[2] = red_first ? last : first;
    rgba[3] = 255;
}

inline void swap_pixel(const uint8_t *three, uint8_t *out)
{
    uint8_t first = three[0], middle = three[1], last = three[2];
    out[0] = last;
    out[1] = middle;
    out[2] = first;
}

// The 16-bit value with its red and blue fields swapped.
inline unsigned swap_fields(unsigned v) { return (v & 0x07e0u) | (v >> 11) | ((v & 0x1fu) << 11); }

inline void reorder_pixel(const uint8_t *packed, uint32_t order, uint32_t back, uint8_t *out)
{
    bool low_first = byte_orders[order].low_first, fields = byte_orders[order].bgr;
    unsigned v;
    if (back)
        v = low_first ? unsigned(packed[1]) << 8 | packed[0] : unsigned(packed[0]) << 8 | packed[1];
    else
        v = unsigned(packed[0]) << 8 | packed[1];
    if (fields)
        v = swap_fields(v);
    if (back || !low_first) {
        out[0] = uint8_t(v >> 8);
        out[1] = uint8_t(v & 255);
    } else {
        out[0] = uint8_t(v & 255);
        out[1] = uint8_t(v >> 8);
    }
}

// Where the flipped and turned picture's pixel (x, y) is in the source,
// as a pixel index: T(x, y) = F(fx, fy) of the flipped picture F, and
// F(fx, fy) = S(sx, sy).
inline size_t turned_index(size_t width, size_t height, uint32_t rotation, uint32_t flip, size_t x,
                           size_t y)
{
    size_t fx, fy;
    switch (rotation) {
    case 90:
        fx = y;
        fy = height - 1 - x;
        break;
    case 180:
        fx = width - 1 - x;
        fy = height - 1 - y;
        break;
    case 270:
        fx = width - 1 - y;
        fy = x;
        break;
    default:
        fx = x;
        fy = y;
    }
    size_t sx = flip == 1 ? width - 1 - fx : fx, sy = flip == 2 ? height - 1 - fy : fy;
    return sy * width + sx;
}

inline uint8_t paeth(uint8_t a, uint8_t b, uint8_t c)
{
    int p = a + b - c;
    int pa = p > a ? p - a : a - p, pb = p > b ? p - b : b - p, pc = p > c ? p - c : c - p;
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

// One row unfiltered in place; prior null for none. False for a filter
// type PNG has not.
inline bool unfilter_row(uint8_t type, uint8_t *x, const uint8_t *prior, size_t stride, size_t bpp)
{
    switch (type) {
    case 0:
        return true;
    case 1:
        for (size_t i = bpp; i < stride; ++i)
            x[i] = uint8_t(x[i] + x[i - bpp]);
        return true;
    case 2:
        if (prior)
            for (size_t i = 0; i < stride; ++i)
                x[i] = uint8_t(x[i] + prior[i]);
        return true;
    case 3:
        for (size_t i = 0; i < stride; ++i) {
            unsigned a = i >= bpp ? x[i - bpp] : 0, b = prior ? prior[i] : 0;
            x[i] = uint8_t(x[i] + ((a + b) >> 1));
        }
        return true;
    case 4:
        for (size_t i = 0; i < stride; ++i) {
            uint8_t a = i >= bpp ? x[i - bpp] : 0, b = prior ? prior[i] : 0;
            uint8_t c = prior && i >= bpp ? prior[i - bpp] : 0;
            x[i] = uint8_t(x[i] + paeth(a, b, c));
        }
        return true;
    default:
        return false;
    }
}

inline uint8_t colour_channel(const colour_tables *t, const int32_t *m, int32_t r, int32_t g,
                              int32_t b)
{
    int32_t v = (m[0] * r + m[1] * g + m[2] * b + 2048) >> 12;
    v = v < 0 ? 0 : v > 65535 ? 65535 : v;
    return t->out[v >> 4];
}

inline void colour_pixel(uint8_t *p, const colour_tables *t)
{
    int32_t r = t->in[0][p[0]], g = t->in[1][p[1]], b = t->in[2][p[2]];
    p[0] = colour_channel(t, t->matrix, r, g, b);
    p[1] = colour_channel(t, t->matrix + 3, r, g, b);
    p[2] = colour_channel(t, t->matrix + 6, r, g, b);
}

#endif
