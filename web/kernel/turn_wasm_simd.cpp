// Flipping and turning with WebAssembly SIMD: a quarter turn moves blocks
// of 4 × 4 pixels of 3 bytes, each source row of a block loaded once and
// the block's rows put together by shuffles; a half turn reverses 4
// pixels a step. A vertical flip reads the source's rows from the last
// up; a horizontal one is a vertical one and a half turn more. Blocks go in tiles, so that the rows a tile reads stay in the
// cache. Pixels at the region's right and bottom edges that fill no whole
// block are moved one at a time. Built with -msimd128 into the SIMD
// module alone.
#include <cstring>
#include <wasm_simd128.h>

#include "pixel_ops.h"

namespace {

// Exactly 12 bytes (4 pixels) in and out: nothing past them is touched.
inline v128_t load_12(const uint8_t *p)
{
    return wasm_v128_load32_lane(p + 8, wasm_v128_load64_zero(p), 2);
}

inline void store_12(uint8_t *p, v128_t v)
{
    wasm_v128_store64_lane(p, v, 0);
    wasm_v128_store32_lane(p + 8, v, 2);
}

// The 4 pixels in the opposite order.
inline v128_t reverse_4(v128_t v)
{
    return wasm_i8x16_shuffle(v, v, 9, 10, 11, 6, 7, 8, 3, 4, 5, 0, 1, 2, 12, 13, 14, 15);
}

// Output row j of a block is pixel j of each of r0 to r3, in that order.
inline void transpose_4(v128_t r0, v128_t r1, v128_t r2, v128_t r3, uint8_t *dst,
                        size_t stride_bytes)
{
    // Pixels j of two rows side by side, for j = 0, 1 and for j = 2, 3.
    v128_t ab01 = wasm_i8x16_shuffle(r0, r1, 0, 1, 2, 16, 17, 18, 3, 4, 5, 19, 20, 21, 0, 0, 0, 0);
    v128_t ab23 =
        wasm_i8x16_shuffle(r0, r1, 6, 7, 8, 22, 23, 24, 9, 10, 11, 25, 26, 27, 0, 0, 0, 0);
    v128_t cd01 = wasm_i8x16_shuffle(r2, r3, 0, 1, 2, 16, 17, 18, 3, 4, 5, 19, 20, 21, 0, 0, 0, 0);
    v128_t cd23 =
        wasm_i8x16_shuffle(r2, r3, 6, 7, 8, 22, 23, 24, 9, 10, 11, 25, 26, 27, 0, 0, 0, 0);
    store_12(dst,
             wasm_i8x16_shuffle(ab01, cd01, 0, 1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 21, 0, 0, 0, 0));
    store_12(dst + stride_bytes, wasm_i8x16_shuffle(ab01, cd01, 6, 7, 8, 9, 10, 11, 22, 23, 24, 25,
                                                    26, 27, 0, 0, 0, 0));
    store_12(dst + 2 * stride_bytes,
             wasm_i8x16_shuffle(ab23, cd23, 0, 1, 2, 3, 4, 5, 16, 17, 18, 19, 20, 21, 0, 0, 0, 0));
    store_12(dst + 3 * stride_bytes, wasm_i8x16_shuffle(ab23, cd23, 6, 7, 8, 9, 10, 11, 22, 23, 24,
                                                        25, 26, 27, 0, 0, 0, 0));
}

inline void move_pixel(const uint8_t *src, size_t width, size_t height, uint32_t rotation,
                       uint32_t flip, size_t x, size_t y, uint8_t *to)
{
    const uint8_t *s = src + 3 * turned_index(width, height, rotation, flip, x, y);
    to[0] = s[0];
    to[1] = s[1];
    to[2] = s[2];
}

const size_t tile = 32;

// Row y of the flipped picture, whose row 0 is at first, rows step bytes
// apart.
inline const uint8_t *source_row(const uint8_t *first, ptrdiff_t step, size_t y)
{
    return first + ptrdiff_t(y) * step;
}

}  // namespace

void turn_wasm_simd(const uint8_t *src, size_t width, size_t height, uint32_t rotation,
                    uint32_t flip, size_t x0, size_t y0, size_t w, size_t h, uint8_t *dst,
                    size_t dst_stride)
{
    const size_t stride_bytes = 3 * dst_stride;
    if (rotation != 90 && rotation != 180 && rotation != 270)
        rotation = 0;
    // A horizontal flip is a vertical one turned by a half turn more.
    if (flip == 1) {
        flip = 2;
        rotation = (rotation + 180) % 360;
    } else if (flip != 2) {
        flip = 0;
    }
    const ptrdiff_t row_bytes = ptrdiff_t(3 * width);
    const uint8_t *first = flip ? src + (height - 1) * 3 * width : src;
    const ptrdiff_t step = flip ? -row_bytes : row_bytes;
    if (rotation == 0) {
        for (size_t y = 0; y < h; ++y)
            memcpy(dst + y * stride_bytes, source_row(first, step, y0 + y) + 3 * x0, 3 * w);
        return;
    }
    const size_t whole_w = w & ~size_t(3), whole_h = h & ~size_t(3);
    if (rotation == 180) {
        for (size_t y = 0; y < h; ++y) {
            uint8_t *out = dst + y * stride_bytes;
            // Turned pixels x to x + 3 are source pixels s down to s - 3.
            const uint8_t *from = source_row(first, step, height - 1 - (y0 + y));
            for (size_t x = 0; x < whole_w; x += 4)
                store_12(out + 3 * x, reverse_4(load_12(from + 3 * (width - 4 - (x0 + x)))));
            for (size_t x = whole_w; x < w; ++x)
                move_pixel(src, width, height, rotation, flip, x0 + x, y0 + y, out + 3 * x);
        }
        return;
    }
    for (size_t ty = 0; ty < whole_h; ty += tile) {
        for (size_t tx = 0; tx < whole_w; tx += tile) {
            const size_t y_end = ty + tile < whole_h ? ty + tile : whole_h;
            const size_t x_end = tx + tile < whole_w ? tx + tile : whole_w;
            for (size_t y = ty; y < y_end; y += 4) {
                for (size_t x = tx; x < x_end; x += 4) {
                    // Turned pixel (X + i, Y + j), X = x0 + x, Y = y0 + y.
                    const size_t X = x0 + x, Y = y0 + y;
                    uint8_t *to = dst + y * stride_bytes + 3 * x;
                    if (rotation == 90) {
                        // = F(Y + j, height - 1 - X - i): flipped row
                        // height - 1 - X - i, its pixels Y to Y + 3.
                        const uint8_t *s = source_row(first, step, height - 1 - X) + 3 * Y;
                        transpose_4(load_12(s), load_12(s - step), load_12(s - 2 * step),
                                    load_12(s - 3 * step), to, stride_bytes);
                    } else {
                        // = F(width - 1 - Y - j, X + i): flipped row X + i,
                        // its pixels width - 4 - Y to width - 1 - Y reversed.
                        const uint8_t *s = source_row(first, step, X) + 3 * (width - 4 - Y);
                        transpose_4(reverse_4(load_12(s)), reverse_4(load_12(s + step)),
                                    reverse_4(load_12(s + 2 * step)),
                                    reverse_4(load_12(s + 3 * step)), to, stride_bytes);
                    }
                }
            }
        }
    }
    // The edges: the columns right of the whole blocks in every row, and
    // the rows below them.
    for (size_t y = 0; y < h; ++y) {
        uint8_t *out = dst + y * stride_bytes;
        for (size_t x = y < whole_h ? whole_w : 0; x < w; ++x)
            move_pixel(src, width, height, rotation, flip, x0 + x, y0 + y, out + 3 * x);
    }
}
