// PNG rows unfiltered with WebAssembly SIMD. Up adds 16 bytes a step; Sub,
// Average and Paeth depend on the pixel before, so they work a whole pixel
// a vector, its channels in lanes, for pixels of 3 and 4 bytes (8-bit RGB and
// RGBA); rows of other pixels are left to the reference. Built with
// -msimd128 into the SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

// Exactly bpp bytes in and out, in the low lanes.
template <size_t bpp>
inline v128_t load_pixel(const uint8_t *p)
{
    if (bpp == 4)
        return wasm_v128_load32_zero(p);
    return wasm_v128_load8_lane(p + 2, wasm_v128_load16_lane(p, wasm_i32x4_splat(0), 0), 2);
}

template <size_t bpp>
inline void store_pixel(uint8_t *p, v128_t v)
{
    if (bpp == 4) {
        wasm_v128_store32_lane(p, v, 0);
    } else {
        wasm_v128_store16_lane(p, v, 0);
        wasm_v128_store8_lane(p + 2, v, 2);
    }
}

// floor((a + b) / 2) in byte lanes: the rounded-up mean, less 1 where the
// sum is odd.
inline v128_t mean_down(v128_t a, v128_t b)
{
    return wasm_i8x16_sub(wasm_u8x16_avgr(a, b),
                          wasm_v128_and(wasm_v128_xor(a, b), wasm_i8x16_splat(1)));
}

// Paeth's predictor in 16-bit lanes: a where |p − a| is least, then b,
// then c, with p = a + b − c, so |p − a| = |b − c|, |p − b| = |a − c|,
// |p − c| = |a + b − 2c|.
inline v128_t paeth_lanes(v128_t a, v128_t b, v128_t c)
{
    v128_t pa = wasm_i16x8_abs(wasm_i16x8_sub(b, c));
    v128_t pb = wasm_i16x8_abs(wasm_i16x8_sub(a, c));
    v128_t pc = wasm_i16x8_abs(wasm_i16x8_sub(wasm_i16x8_add(a, b), wasm_i16x8_add(c, c)));
    v128_t take_a = wasm_v128_and(wasm_i16x8_le(pa, pb), wasm_i16x8_le(pa, pc));
    v128_t take_b = wasm_i16x8_le(pb, pc);
    return wasm_v128_bitselect(a, wasm_v128_bitselect(b, c, take_b), take_a);
}

template <size_t bpp>
void unfilter_pixels(uint8_t type, uint8_t *x, const uint8_t *prior, size_t stride)
{
    const v128_t zero = wasm_i32x4_splat(0);
    v128_t a = zero, c = zero;
    for (size_t i = 0; i < stride; i += bpp) {
        v128_t v = load_pixel<bpp>(x + i);
        v128_t b = prior ? load_pixel<bpp>(prior + i) : zero;
        if (type == 1)
            v = wasm_i8x16_add(v, a);
        else if (type == 3)
            v = wasm_i8x16_add(v, mean_down(a, b));
        else
            v = wasm_i8x16_add(v,
                               wasm_u8x16_narrow_i16x8(paeth_lanes(wasm_u16x8_extend_low_u8x16(a),
                                                                   wasm_u16x8_extend_low_u8x16(b),
                                                                   wasm_u16x8_extend_low_u8x16(c)),
                                                       zero));
        store_pixel<bpp>(x + i, v);
        a = v;
        c = b;
    }
}

}  // namespace

uint32_t unfilter_wasm_simd(uint8_t *rows, size_t count, size_t stride, size_t bpp,
                            const uint8_t *prior)
{
    for (size_t y = 0; y < count; ++y, rows += stride + 1) {
        uint8_t type = rows[0], *x = rows + 1;
        if (type > 4)
            return 1;
        if (type == 2 && prior) {
            vector_then_tail<16>(
                stride,
                [&](size_t i) {
                    wasm_v128_store(
                        x + i, wasm_i8x16_add(wasm_v128_load(x + i), wasm_v128_load(prior + i)));
                },
                [&](size_t i) { x[i] = uint8_t(x[i] + prior[i]); });
        } else if (type != 0 && type != 2 && bpp == 3 && stride % 3 == 0) {
            unfilter_pixels<3>(type, x, prior, stride);
        } else if (type != 0 && type != 2 && bpp == 4 && stride % 4 == 0) {
            unfilter_pixels<4>(type, x, prior, stride);
        } else {
            unfilter_row(type, x, prior, stride, bpp);
        }
        prior = x;
    }
    return 0;
}
