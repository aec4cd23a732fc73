// The block conversion with AVX2: 32 pixels (96 bytes in, 64 out) a step.
// Its functions are built for AVX2, which they name themselves; called only
// when the CPU has AVX2. On other CPUs the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_avx2(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "pack_block_steps.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

// AVX2 byte shuffles stay within each 128-bit half, so each half handles
// 16 pixels exactly as the SSSE3 step does: the low halves of the three
// loads hold pixels 0-15, the high halves pixels 16-31. Lane j of a half
// takes byte 3j + channel of that half's 48 bytes, found in load
// (3j + channel) / 16; the other loads give zero (0x80).
struct gather_masks {
    alignas(32) uint8_t m[3][3][32];  // [channel][load][lane]
};

constexpr gather_masks make_masks()
{
    gather_masks t{};
    for (int c = 0; c < 3; ++c)
        for (int v = 0; v < 3; ++v)
            for (int j = 0; j < 32; ++j) {
                int i = 3 * (j % 16) + c - 16 * v;
                t.m[c][v][j] = static_cast<uint8_t>(i >= 0 && i < 16 ? i : 0x80);
            }
    return t;
}

constexpr gather_masks masks = make_masks();

AVX2 inline __m256i mask(int channel, int load)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(masks.m[channel][load]));
}

AVX2 inline __m256i gather(__m256i v0, __m256i v1, __m256i v2, int channel)
{
    return _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, mask(channel, 0)),
                                           _mm256_shuffle_epi8(v1, mask(channel, 1))),
                           _mm256_shuffle_epi8(v2, mask(channel, 2)));
}

AVX2 inline __m256i load_halves(const uint8_t *low, const uint8_t *high)
{
    __m128i l = _mm_loadu_si128(reinterpret_cast<const __m128i *>(low));
    __m128i h = _mm_loadu_si128(reinterpret_cast<const __m128i *>(high));
    return _mm256_inserti128_si256(_mm256_castsi128_si256(l), h, 1);
}

AVX2 inline void pack32(const uint8_t *src, uint8_t *dst)
{
    __m256i v0 = load_halves(src, src + 48);
    __m256i v1 = load_halves(src + 16, src + 64);
    __m256i v2 = load_halves(src + 32, src + 80);
    __m256i b = gather(v0, v1, v2, 0);
    __m256i g = gather(v0, v1, v2, 1);
    __m256i r = gather(v0, v1, v2, 2);
    __m256i high = _mm256_or_si256(_mm256_and_si256(r, _mm256_set1_epi8(char(0xF8))),
                                   _mm256_and_si256(_mm256_srli_epi16(g, 5), _mm256_set1_epi8(0x07)));
    __m256i low = _mm256_or_si256(_mm256_and_si256(_mm256_slli_epi16(g, 3), _mm256_set1_epi8(char(0xE0))),
                                  _mm256_and_si256(_mm256_srli_epi16(b, 3), _mm256_set1_epi8(0x1F)));
    // Per half: unpacklo gives pixels 0-7 (16-23), unpackhi 8-15 (24-31).
    __m256i a = _mm256_unpacklo_epi8(high, low);
    __m256i c = _mm256_unpackhi_epi8(high, low);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_permute2x128_si256(a, c, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 32), _mm256_permute2x128_si256(a, c, 0x31));
}

}  // namespace

AVX2 void pack_block_avx2(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<32, pack32>(src, pixels, dst);
    _mm256_zeroupper();
}
#endif
