// The block conversion with SSSE3: 16 pixels (48 bytes in, 32 out) a step.
// Its functions are built for SSSE3, which they name themselves; called
// only when the CPU has SSSE3. On other CPUs the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_ssse3(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__x86_64__) || defined(__i386__)
#include <tmmintrin.h>

#include "pack_block_steps.h"

#define SSSE3 __attribute__((target("ssse3")))

namespace {

// Byte shuffles that gather one channel of 16 pixels from the three
// 16-byte loads: lane j of the result takes byte 3j + channel, which lies
// in load (3j + channel) / 16; the other two loads give zero (0x80).
struct gather_masks {
    alignas(16) uint8_t m[3][3][16];  // [channel][load][lane]
};

constexpr gather_masks make_masks()
{
    gather_masks t{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < 16; ++j) {
                int i = 3 * j + c - 16 * v;
                t.m[c][v][j] = static_cast<uint8_t>(i >= 0 && i < 16 ? i : 0x80);
            }
    return t;
}

constexpr gather_masks masks = make_masks();

SSSE3 inline __m128i mask(int channel, int load)
{
    return _mm_load_si128(reinterpret_cast<const __m128i *>(masks.m[channel][load]));
}

SSSE3 inline __m128i gather(__m128i v0, __m128i v1, __m128i v2, int channel)
{
    return _mm_or_si128(_mm_or_si128(_mm_shuffle_epi8(v0, mask(channel, 0)),
                                     _mm_shuffle_epi8(v1, mask(channel, 1))),
                        _mm_shuffle_epi8(v2, mask(channel, 2)));
}

SSSE3 inline void pack16(const uint8_t *src, uint8_t *dst)
{
    __m128i v0 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src));
    __m128i v1 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 16));
    __m128i v2 = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + 32));
    __m128i b = gather(v0, v1, v2, 0);
    __m128i g = gather(v0, v1, v2, 1);
    __m128i r = gather(v0, v1, v2, 2);
    // There are no byte shifts: shift 16-bit lanes and mask off what
    // crossed over from the neighbouring byte.
    __m128i high = _mm_or_si128(_mm_and_si128(r, _mm_set1_epi8(char(0xF8))),
                                _mm_and_si128(_mm_srli_epi16(g, 5), _mm_set1_epi8(0x07)));
    __m128i low = _mm_or_si128(_mm_and_si128(_mm_slli_epi16(g, 3), _mm_set1_epi8(char(0xE0))),
                               _mm_and_si128(_mm_srli_epi16(b, 3), _mm_set1_epi8(0x1F)));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst), _mm_unpacklo_epi8(high, low));
    _mm_storeu_si128(reinterpret_cast<__m128i *>(dst + 16), _mm_unpackhi_epi8(high, low));
}

}  // namespace

SSSE3 void pack_block_ssse3(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<16, pack16>(src, pixels, dst);
}
#endif
