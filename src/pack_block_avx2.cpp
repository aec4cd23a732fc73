// The block conversion with AVX2: 32 pixels (96 bytes in, 64 out) a step.
// Its functions are built for AVX2, which they name themselves; called only
// when the CPU has AVX2. On other CPUs the file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_avx2(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>

#include "pack_block_steps.h"
#include "pack_block_x86.h"

#define AVX2 __attribute__((target("avx2")))

namespace {

typedef uint8_t bytes __attribute__((vector_size(32)));

// Byte shuffles stay within each 128-bit half: the low halves of the three
// loads hold pixels 0-15, the high halves pixels 16-31.
constexpr gather_masks<32> masks = make_gather_masks<32>();

AVX2 inline __m256i mask(int channel, int load)
{
    return _mm256_load_si256(reinterpret_cast<const __m256i *>(masks.m[channel][load]));
}

AVX2 inline bytes gather(__m256i v0, __m256i v1, __m256i v2, int channel)
{
    return reinterpret_cast<bytes>(
        _mm256_or_si256(_mm256_or_si256(_mm256_shuffle_epi8(v0, mask(channel, 0)),
                                        _mm256_shuffle_epi8(v1, mask(channel, 1))),
                        _mm256_shuffle_epi8(v2, mask(channel, 2))));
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
    bytes high;
    bytes low;
    pack_channels(gather(v0, v1, v2, 0), gather(v0, v1, v2, 1), gather(v0, v1, v2, 2), &high, &low);
    __m256i h = reinterpret_cast<__m256i>(high);
    __m256i l = reinterpret_cast<__m256i>(low);
    // Per half: unpacklo gives pixels 0-7 (16-23), unpackhi 8-15 (24-31).
    __m256i a = _mm256_unpacklo_epi8(h, l);
    __m256i c = _mm256_unpackhi_epi8(h, l);
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst), _mm256_permute2x128_si256(a, c, 0x20));
    _mm256_storeu_si256(reinterpret_cast<__m256i *>(dst + 32),
                        _mm256_permute2x128_si256(a, c, 0x31));
}

}  // namespace

AVX2 void pack_block_avx2(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<32, pack32>(src, pixels, dst);
    _mm256_zeroupper();
}
#endif
