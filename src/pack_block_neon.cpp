// The block conversion with NEON: 16 pixels (48 bytes in, 32 out) a step.
// NEON is part of every arm64 CPU, so this variant always runs there. On
// 32-bit Arm this file alone is built with NEON (src/CMakeLists.txt) and
// the variant runs where the system reports NEON. Where the compiler's
// target has no NEON the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_neon(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__ARM_NEON)
#include <arm_neon.h>

#include "pack_block_steps.h"

namespace {

inline void pack16(const uint8_t *src, uint8_t *dst)
{
    // ld3 splits the 48 bytes into blue, green and red; st2 interleaves
    // the high and low bytes back into file order.
    uint8x16x3_t bgr = vld3q_u8(src);
    uint8x16x2_t out;
    out.val[0] = vorrq_u8(vandq_u8(bgr.val[2], vdupq_n_u8(0xF8)), vshrq_n_u8(bgr.val[1], 5));
    out.val[1] = vorrq_u8(vandq_u8(vshlq_n_u8(bgr.val[1], 3), vdupq_n_u8(0xE0)),
                          vshrq_n_u8(bgr.val[0], 3));
    vst2q_u8(dst, out);
}

}  // namespace

void pack_block_neon(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<16, pack16>(src, pixels, dst);
}
#endif
