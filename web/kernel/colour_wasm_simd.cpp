// A colour profile's pixels to sRGB with WebAssembly SIMD: the tables'
// lookups stay one at a time (WebAssembly has no gather), the matrix works
// on 4 pixels at once, each channel's 4 values in the lanes of a vector,
// with the reference's arithmetic. Built with -msimd128 into the SIMD
// module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

// One row of the matrix on 4 pixels' linear channels, rounded and held to
// 0 to 65535, then each lane's top 12 bits to its sRGB byte at out.
__attribute__((noinline)) void mixed(const colour_tables *t, const int32_t *m, v128_t r, v128_t g,
                                     v128_t b, uint8_t *out, size_t bpp)
{
    v128_t v = wasm_i32x4_add(wasm_i32x4_mul(wasm_i32x4_splat(m[0]), r),
                              wasm_i32x4_mul(wasm_i32x4_splat(m[1]), g));
    v = wasm_i32x4_add(v, wasm_i32x4_mul(wasm_i32x4_splat(m[2]), b));
    v = wasm_i32x4_shr(wasm_i32x4_add(v, wasm_i32x4_splat(2048)), 12);
    v = wasm_i32x4_min(wasm_i32x4_max(v, wasm_i32x4_splat(0)), wasm_i32x4_splat(65535));
    v = wasm_u32x4_shr(v, 4);
    out[0] = t->out[wasm_i32x4_extract_lane(v, 0)];
    out[bpp] = t->out[wasm_i32x4_extract_lane(v, 1)];
    out[2 * bpp] = t->out[wasm_i32x4_extract_lane(v, 2)];
    out[3 * bpp] = t->out[wasm_i32x4_extract_lane(v, 3)];
}

}  // namespace

void colour_wasm_simd(uint8_t *pixels, size_t count, size_t bpp, const colour_tables *tables)
{
    const colour_tables *t = tables;
    vector_then_tail<4>(
        count,
        [&](size_t i) {
            uint8_t *p = pixels + bpp * i;
            // Each channel's 4 linear values, looked up one at a time.
            alignas(16) int32_t linear[3][4];
#pragma clang loop unroll(disable)
            for (size_t k = 0; k < 12; ++k)
                linear[k / 4][k % 4] = t->in[k / 4][p[bpp * (k % 4) + k / 4]];
            v128_t r = wasm_v128_load(linear[0]), g = wasm_v128_load(linear[1]),
                   b = wasm_v128_load(linear[2]);
#pragma clang loop unroll(disable)
            for (size_t k = 0; k < 3; ++k)
                mixed(t, t->matrix + 3 * k, r, g, b, p + k, bpp);
        },
        [&](size_t i) { colour_scalar(pixels + bpp * i, 1, bpp, t); });
}
