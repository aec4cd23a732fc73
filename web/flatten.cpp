// The reference flattening, one pixel at a time, and the Bayer matrix.
#include "flatten.h"

// Each doubling of the side puts 4M, 4M + 2, 4M + 3 and 4M + 1 in the
// quarters top left, top right, bottom left and bottom right.
const uint8_t bayer_8[64] = {
    0,  32, 8,  40, 2,  34, 10, 42,
    48, 16, 56, 24, 50, 18, 58, 26,
    12, 44, 4,  36, 14, 46, 6,  38,
    60, 28, 52, 20, 62, 30, 54, 22,
    3,  35, 11, 43, 1,  33, 9,  41,
    51, 19, 59, 27, 49, 17, 57, 25,
    15, 47, 7,  39, 13, 45, 5,  37,
    63, 31, 55, 23, 61, 29, 53, 21,
};

void flatten_scalar(const uint8_t *rgba, size_t width, size_t rows, uint32_t background,
                    uint32_t dither, uint8_t *bgr)
{
    for (size_t y = 0; y < rows; ++y) {
        const uint8_t *row = bayer_8 + 8 * (y & 7);
        for (size_t x = 0; x < width; ++x, rgba += 4, bgr += 3)
            flatten_pixel(rgba, background, dither ? row[x & 7] : -1, bgr);
    }
}
