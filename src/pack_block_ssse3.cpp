// The block conversion with SSSE3: 16 pixels (48 bytes in, 32 out) a step.
// Its functions are built for SSSE3, which they name themselves; called
// only when the CPU has SSSE3. On other CPUs the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_ssse3(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

#include "pack_block_steps.h"
#include "pack_block_x86.h"

#define SSSE3 __attribute__((target("ssse3")))

namespace {

typedef uint8_t bytes __attribute__((vector_size(16)));

constexpr gather_masks<16> masks = make_gather_masks<16>();

SSSE3 inline __m128i mask(int channel, int load)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(masks.m[channel][load]));
}

SSSE3 inline bytes gather(__m128i v0, __m128i v1, __m128i v2, int channel)
{
    return reinterpret_cast<bytes>(
        _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask(channel, 0)),
                                  _mm_shuffle_epi8(v1, mask(channel, 1))),
                     _mm_shuffle_epi8(v2, mask(channel, 2))));
}

SSSE3 inline void pack16(const uint8_t *src, uint8_t *dst)
{
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
    bytes high;
    bytes low;
    pack_channels(gather(v0, v1, v2, 0), gather(v0, v1, v2, 1), gather(v0, v1, v2, 2), &high, &low);
    __m128i h = reinterpret_cast<__m128i>(high);
    __m128i l = reinterpret_cast<__m128i>(low);
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(h, l));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_unpackhi_epi8(h, l));
}

}  // namespace

SSSE3 void pack_block_ssse3(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<16, pack16>(src, pixels, dst);
}
#endif
