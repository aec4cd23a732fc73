// Block conversion: many pixels at once, in every variant the machine can
// run. Every variant has the same signature and writes exactly the bytes
// that pack_pixel gives, pixel by pixel.
#ifndef DROMLISH_PACK_BLOCK_H
#define DROMLISH_PACK_BLOCK_H

#include <cstddef>
#include <cstdint>

// Converts `pixels` whole pixels: reads 3 * pixels bytes from src and
// writes 2 * pixels bytes to dst, nothing before or after. src and dst
// need no alignment and must not overlap.
typedef void pack_block_fn(const uint8_t *src, size_t pixels, uint8_t *dst);

// The plain reference: pack_pixel in a loop.
void pack_block_scalar(const uint8_t *src, size_t pixels, uint8_t *dst);

struct pack_variant {
    const char *name;  // "scalar", or the kernel's (cmake/kernels.cmake)
    pack_block_fn *fn;
    bool (*supported)();  // can this CPU run it?
};

// Every variant built into this program, the reference first; some may not
// run on this CPU (see `supported`).
const pack_variant *pack_variants(size_t *count);

// The fastest variant this CPU runs, chosen on the first call and kept.
pack_block_fn *pack_block_best();

#endif
