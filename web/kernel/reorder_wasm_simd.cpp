// Packed pixels into another byte and channel order with WebAssembly SIMD,
// 8 a vector. Built with -msimd128 into the SIMD module alone.
#include <wasm_simd128.h>

#include "pixel_ops.h"
#include "vector_then_tail.h"

namespace {

inline v128_t swap_bytes(v128_t v)
{
    return wasm_i8x16_shuffle(v, v, 1, 0, 3, 2, 5, 4, 7, 6, 9, 8, 11, 10, 13, 12, 15, 14);
}

// Red and blue fields of 8 values, each in a 16-bit lane.
inline v128_t swap_fields_lanes(v128_t v)
{
    return wasm_v128_or(
        wasm_v128_or(wasm_v128_and(v, wasm_i16x8_splat(0x07e0)), wasm_u16x8_shr(v, 11)),
        wasm_i16x8_shl(wasm_v128_and(v, wasm_i16x8_splat(0x1f)), 11));
}

}  // namespace

void reorder_wasm_simd(const uint8_t *packed, size_t pixels, uint32_t order, uint32_t back,
                       uint8_t *out)
{
    if (order == 0) {
        reorder_scalar(packed, pixels, order, back, out);
        return;
    }
    // The values into the lanes: bytes high first swapped, low first as
    // they stand (WebAssembly's lanes are little-endian); out the same way.
    bool low_first = byte_orders[order].low_first, fields = byte_orders[order].bgr;
    bool read_swapped = !(back && low_first), write_swapped = back || !low_first;
    vector_then_tail<8>(
        pixels,
        [&](size_t p) {
            v128_t v = wasm_v128_load(packed + 2 * p);
            if (read_swapped)
                v = swap_bytes(v);
            if (fields)
                v = swap_fields_lanes(v);
            if (write_swapped)
                v = swap_bytes(v);
            wasm_v128_store(out + 2 * p, v);
        },
        [&](size_t p) { reorder_pixel(packed + 2 * p, order, back, out + 2 * p); });
}
