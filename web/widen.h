// What the display shows: each packed pixel (2 bytes, high byte first)
// widened back to 8 bits a channel by repeating its top bits, red and blue
// r × 8 + r / 4 (r the 5 bits), green g × 4 + g / 16 (g the 6 bits), as
// RGBA with the alpha 255.
#ifndef DROMLISH_WIDEN_H
#define DROMLISH_WIDEN_H

#include <cstddef>
#include <cstdint>

// Reads 2 * pixels bytes from packed and writes 4 * pixels bytes to rgba.
// Neither needs alignment; they must not overlap.
typedef void widen_fn(const uint8_t *packed, size_t pixels, uint8_t *rgba);

// The reference: one pixel at a time.
void widen_scalar(const uint8_t *packed, size_t pixels, uint8_t *rgba);
// WebAssembly SIMD: 16 pixels a step.
void widen_wasm_simd(const uint8_t *packed, size_t pixels, uint8_t *rgba);

inline void widen_pixel(const uint8_t *packed, uint8_t *rgba)
{
    unsigned high = packed[0], low = packed[1];
    unsigned r = high >> 3, g = (high & 7) << 3 | low >> 5, b = low & 31;
    rgba[0] = uint8_t(r << 3 | r >> 2);
    rgba[1] = uint8_t(g << 2 | g >> 4);
    rgba[2] = uint8_t(b << 3 | b >> 2);
    rgba[3] = 255;
}

#endif
