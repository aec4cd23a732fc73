// Scaling down as a picture is read, with WebAssembly SIMD: each pixel's
// four channels in the 32-bit lanes of one vector, its colours times its
// alpha, added into its block's sums held in a vector. Built with
// -msimd128 into the SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"

void reduce_wasm_simd(const uint8_t *rgba, size_t width, size_t factor, uint32_t *sums)
{
    // Alpha itself, not times alpha, in the fourth lane.
    const v128_t colours = wasm_i32x4_make(-1, -1, -1, 0);
    for (size_t x0 = 0; x0 < width; x0 += factor, sums += 4) {
        const size_t end = x0 + factor < width ? x0 + factor : width;
        v128_t block = wasm_v128_load(sums);
        for (size_t x = x0; x < end; ++x) {
            v128_t pixel = wasm_u32x4_extend_low_u16x8(
                wasm_u16x8_extend_low_u8x16(wasm_v128_load32_zero(rgba + 4 * x)));
            v128_t alpha = wasm_i32x4_shuffle(pixel, pixel, 3, 3, 3, 3);
            block = wasm_i32x4_add(
                block, wasm_v128_bitselect(wasm_i32x4_mul(pixel, alpha), pixel, colours));
        }
        wasm_v128_store(sums, block);
    }
}
