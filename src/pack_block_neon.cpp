// The block conversion with NEON: 16 pixels (48 bytes in, 32 out) a step.
// NEON is part of every arm64 CPU, so this variant always runs there. On
// 32-bit Arm the variant runs where the system reports NEON, and only its
// functions are built with NEON: with g++ they name it themselves, so that
// the program's build attributes (readelf -A) keep the baseline the rest of
// it is built for; clang's arm_neon.h takes no such function, and there
// this file alone is built with NEON (src/CMakeLists.txt). Where the
// compiler's target has no NEON the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_neon(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__arm__) && !defined(__ARM_NEON) && defined(__GNUC__) && !defined(__clang__)
#define DROMLISH_NEON_FUNCTIONS 1
#define NEON __attribute__((target("fpu=neon")))
#elif defined(__ARM_NEON)
#define DROMLISH_NEON_FUNCTIONS 1
#define NEON
#endif

#if defined(DROMLISH_NEON_FUNCTIONS)
#include <arm_neon.h>

#include "pack_block_steps.h"

namespace {

NEON inline void pack16(const uint8_t *src, uint8_t *dst)
{
    // ld3 splits the 48 bytes into blue, green and red; st2 interleaves
    // the high and low bytes back into file order.
    uint8x16x3_t bgr = vld3q_u8(src);
    uint8x16x2_t out;
    out.val[0] = vorrq_u8(vandq_u8(bgr.val[2], vdupq_n_u8(0xF8)), vshrq_n_u8(bgr.val[1], 5));
    out.val[1] =
        vorrq_u8(vandq_u8(vshlq_n_u8(bgr.val[1], 3), vdupq_n_u8(0xE0)), vshrq_n_u8(bgr.val[0], 3));
    vst2q_u8(dst, out);
}

}  // namespace

NEON void pack_block_neon(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<16, pack16>(src, pixels, dst);
}
#endif
