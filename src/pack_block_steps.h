// The loop every vector kernel shares: whole steps straight from the
// buffers, then the tail through the same step on a zero-padded copy, so
// that a tail never reads or writes past the caller's bytes.
//
// Included only by the kernel files; the step passed in has internal
// linkage, so each file's instance is its own. The loop is always inlined
// into the kernel's own function, and with it the step: both are then
// built for the kernel's instruction set, which that function names.
#ifndef DROMLISH_PACK_BLOCK_STEPS_H
#define DROMLISH_PACK_BLOCK_STEPS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// step_pixels pixels from src (3 bytes each) to dst (2 bytes each).
template <size_t step_pixels, void (*step)(const uint8_t *src, uint8_t *dst)>
inline __attribute__((always_inline)) void pack_block_steps(const uint8_t *src, size_t pixels,
                                                            uint8_t *dst)
{
    for (; pixels >= step_pixels; pixels -= step_pixels) {
        step(src, dst);
        src += 3 * step_pixels;
        dst += 2 * step_pixels;
    }
    if (pixels > 0) {
        uint8_t in[3 * step_pixels] = {};
        uint8_t out[2 * step_pixels];
        memcpy(in, src, 3 * pixels);
        step(in, out);
        memcpy(dst, out, 2 * pixels);
    }
}

#endif
