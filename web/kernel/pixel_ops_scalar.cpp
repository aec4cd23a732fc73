// The references of the page's pixel operations (pixel_ops.h), one pixel or one
// row at a time, built without SIMD in both modules.
#include <cstring>

#include "pixel_ops.h"

// Each doubling of the side puts 4M, 4M + 2, 4M + 3 and 4M + 1 in the
// quarters top left, top right, bottom left and bottom right.
const uint8_t bayer_8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42, 48, 16, 56, 24, 50, 18, 58, 26, 12, 44, 4,  36, 14, 46,
    6,  38, 60, 28, 52, 20, 62, 30, 54, 22, 3,  35, 11, 43, 1,  33, 9,  41, 51, 19, 59, 27,
    49, 17, 57, 25, 15, 47, 7,  39, 13, 45, 5,  37, 63, 31, 55, 23, 61, 29, 53, 21,
};

void flatten_scalar(const uint8_t *rgba, size_t pixels, uint32_t background, uint8_t *bgr)
{
    for (size_t p = 0; p < pixels; ++p)
        flatten_pixel(rgba + 4 * p, background, bgr + 3 * p);
}

void dither_scalar(const uint8_t *bgr, size_t width, size_t rows, size_t first_row, uint8_t *out)
{
    for (size_t y = 0; y < rows; ++y) {
        // Counting from first_row keeps the 8-row pattern unbroken when a picture is dithered in
        // parts: with first_row 5, row y = 4 gives 9 & 7 = 1, the table row that starts with 48.
        const uint8_t *thresholds = bayer_8 + 8 * ((first_row + y) & 7);
        // bgr and out run on from row to row, so both hold rows without padding between them.
        for (size_t x = 0; x < width; ++x, bgr += 3, out += 3)
            dither_pixel(bgr, thresholds[x & 7], out);
    }
}

void rgb565_to_rgba_scalar(const uint8_t *packed, size_t pixels, uint8_t *rgba)
{
    for (size_t p = 0; p < pixels; ++p)
        rgb565_to_rgba_pixel(packed + 2 * p, rgba + 4 * p);
}

void three_to_rgba_scalar(const uint8_t *three, size_t pixels, uint32_t red_first, uint8_t *rgba)
{
    for (size_t p = 0; p < pixels; ++p)
        three_to_rgba_pixel(three + 3 * p, red_first, rgba + 4 * p);
}

void swap_scalar(const uint8_t *three, size_t pixels, uint8_t *out)
{
    for (size_t p = 0; p < pixels; ++p)
        swap_pixel(three + 3 * p, out + 3 * p);
}

void reorder_scalar(const uint8_t *packed, size_t pixels, uint32_t order, uint32_t back,
                    uint8_t *out)
{
    if (order == 0) {
        // Order 0 changes no byte, so in place there is nothing to do; memmove also allows the two
        // ranges to overlap in part.
        if (out != packed)
            memmove(out, packed, 2 * pixels);
        return;
    }
    for (size_t p = 0; p < pixels; ++p)
        reorder_pixel(packed + 2 * p, order, back, out + 2 * p);
}

void turn_scalar(const uint8_t *src, size_t width, size_t height, uint32_t rotation, uint32_t flip,
                 size_t x0, size_t y0, size_t w, size_t h, uint8_t *dst, size_t dst_stride)
{
    for (size_t y = 0; y < h; ++y) {
        // dst_stride counts pixels, not bytes, and dst is the region's own corner: x0 and y0 move
        // only the place read.
        uint8_t *row = dst + 3 * y * dst_stride;
        for (size_t x = 0; x < w; ++x) {
            const uint8_t *s =
                src + 3 * turned_index(width, height, rotation, flip, x0 + x, y0 + y);
            row[3 * x] = s[0];
            row[3 * x + 1] = s[1];
            row[3 * x + 2] = s[2];
        }
    }
}

uint32_t unfilter_scalar(uint8_t *rows, size_t count, size_t stride, size_t bpp,
                         const uint8_t *prior)
{
    // Each row is a filter type byte and then stride bytes of data, hence the step of stride + 1.
    for (size_t y = 0; y < count; ++y, rows += stride + 1) {
        // A refused row ends the work at once; the rows before it stay unfiltered in place.
        if (!unfilter_row(rows[0], rows + 1, prior, stride, bpp))
            return 1;
        // The next row builds on this one's finished bytes, so rows must go from the top down.
        prior = rows + 1;
    }
    return 0;
}

void reduce_scalar(const uint8_t *rgba, size_t width, size_t factor, uint32_t *sums)
{
    for (size_t x = 0; x < width; ++x, rgba += 4) {
        // Four sums a block: with factor 3, pixel 7 adds to block 2. Sums add up over calls, one
        // call a row, until reduce_finish.
        uint32_t *block = sums + 4 * (x / factor);
        uint32_t a = rgba[3];
        // Weighting by alpha keeps the colour of clear pixels out of the mean. A pixel adds at
        // most 255 × 255 = 65025, so a block of 256 × 256 still fits 32 bits.
        block[0] += rgba[0] * a;
        block[1] += rgba[1] * a;
        block[2] += rgba[2] * a;
        block[3] += a;
    }
}

// The one finishing of both variants: a division a block.
void reduce_finish(uint32_t *sums, size_t width, size_t factor, size_t rows, uint8_t *rgba)
{
    for (size_t x = 0; x * factor < width; ++x, sums += 4, rgba += 4) {
        // The last block may be narrower: width 10 with factor 4 gives blocks of 4, 4 and 2.
        size_t across = width - x * factor < factor ? width - x * factor : factor;
        // Colours are divided by the alpha sum, alpha by the pixel count n, both rounded to
        // nearest. Red 200 at alpha 255 beside a clear pixel gives (51000 + 127) / 255 = 200 and
        // alpha (255 + 1) / 2 = 128. A wholly clear block has a = 0 and becomes 0 without
        // dividing.
        uint32_t n = uint32_t(across * rows), a = sums[3];
        for (int c = 0; c < 3; ++c)
            rgba[c] = uint8_t(a ? (sums[c] + a / 2) / a : 0);
        rgba[3] = uint8_t((a + n / 2) / n);
        // Cleared here, so the next row of blocks can start adding at once.
        sums[0] = sums[1] = sums[2] = sums[3] = 0;
    }
}

void colour_scalar(uint8_t *pixels, size_t count, size_t bpp, const colour_tables *tables)
{
    for (size_t p = 0; p < count; ++p)
        colour_pixel(pixels + bpp * p, tables);
}
