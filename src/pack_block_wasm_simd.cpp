// The block conversion with WebAssembly SIMD: 16 pixels (48 bytes in, 32
// out) a step. Built with -msimd128 into the page's SIMD module, which is
// loaded only where the browser validates SIMD code; built without it, the
// file holds nothing.
#include <cstddef>
#include <cstdint>

void pack_block_wasm_simd(const uint8_t *src, size_t pixels, uint8_t *dst);

#if defined(__wasm_simd128__)
#include <wasm_simd128.h>

#include "pack_block_steps.h"

namespace {

// Lane j of a channel is byte 3j + channel of the 48 loaded. The first
// shuffle takes the lanes that lie in the first two loads (bytes 0-31),
// the second keeps those and adds the rest from the third load (byte 32 +
// i is lane 16 + i of the second shuffle's pair). Unused lanes read 0.
inline v128_t blue(v128_t v0, v128_t v1, v128_t v2)
{
    v128_t t = wasm_i8x16_shuffle(v0, v1, 0, 3, 6, 9, 12, 15, 18, 21, 24, 27, 30, 0, 0, 0, 0, 0);
    return wasm_i8x16_shuffle(t, v2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17, 20, 23, 26, 29);
}

inline v128_t green(v128_t v0, v128_t v1, v128_t v2)
{
    v128_t t = wasm_i8x16_shuffle(v0, v1, 1, 4, 7, 10, 13, 16, 19, 22, 25, 28, 31, 0, 0, 0, 0, 0);
    return wasm_i8x16_shuffle(t, v2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 18, 21, 24, 27, 30);
}

inline v128_t red(v128_t v0, v128_t v1, v128_t v2)
{
    v128_t t = wasm_i8x16_shuffle(v0, v1, 2, 5, 8, 11, 14, 17, 20, 23, 26, 29, 0, 0, 0, 0, 0, 0);
    return wasm_i8x16_shuffle(t, v2, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 16, 19, 22, 25, 28, 31);
}

inline void pack16(const uint8_t *src, uint8_t *dst)
{
    v128_t v0 = wasm_v128_load(src);
    v128_t v1 = wasm_v128_load(src + 16);
    v128_t v2 = wasm_v128_load(src + 32);
    v128_t b = blue(v0, v1, v2);
    v128_t g = green(v0, v1, v2);
    v128_t r = red(v0, v1, v2);
    // Byte shifts fill with zeros, so only the bits shifted in place need
    // masking where two channels share a byte.
    v128_t high =
        wasm_v128_or(wasm_v128_and(r, wasm_i8x16_splat(char(0xF8))), wasm_u8x16_shr(g, 5));
    v128_t low = wasm_v128_or(wasm_v128_and(wasm_i8x16_shl(g, 3), wasm_i8x16_splat(char(0xE0))),
                              wasm_u8x16_shr(b, 3));
    wasm_v128_store(
        dst, wasm_i8x16_shuffle(high, low, 0, 16, 1, 17, 2, 18, 3, 19, 4, 20, 5, 21, 6, 22, 7, 23));
    wasm_v128_store(dst + 16, wasm_i8x16_shuffle(high, low, 8, 24, 9, 25, 10, 26, 11, 27, 12, 28,
                                                 13, 29, 14, 30, 15, 31));
}

}  // namespace

void pack_block_wasm_simd(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_steps<16, pack16>(src, pixels, dst);
}
#endif
