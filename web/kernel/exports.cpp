// What a WebAssembly module of the kernel offers the page: the block
// conversion the program's variant table chooses, and the page's pixel
// operations on either side of it (pixel_ops.h) from a table of its own, chosen
// the same way: the last variant of the table is the one used. The scalar
// module's tables hold the references alone; the SIMD module's add the
// WebAssembly SIMD variants. choose() puts an earlier variant in use, so
// that the tests can set every variant beside its reference.
// The module has no start function and imports nothing; the page lays its
// buffers out in the module's memory above __heap_base.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "pack_block.h"
#include "pixel_ops.h"

namespace {

struct pixel_ops_variant {
    const char *name;
    flatten_fn *flatten;
    dither_fn *dither;
    rgb565_to_rgba_fn *rgb565_to_rgba;
    three_to_rgba_fn *three_to_rgba;
    swap_fn *swap;
    reorder_fn *reorder;
    turn_fn *turn;
    unfilter_fn *unfilter;
    reduce_fn *reduce;
    colour_fn *colour;
};

// Slowest first, as the program's table.
const pixel_ops_variant ops_variants[] = {
    {"scalar", flatten_scalar, dither_scalar, rgb565_to_rgba_scalar, three_to_rgba_scalar,
     swap_scalar, reorder_scalar, turn_scalar, unfilter_scalar, reduce_scalar, colour_scalar},
#if defined(DROMLISH_KERNELS_WASM_SIMD)
    {"wasm_simd", flatten_wasm_simd, dither_wasm_simd, rgb565_to_rgba_wasm_simd,
     three_to_rgba_wasm_simd, swap_wasm_simd, reorder_wasm_simd, turn_wasm_simd, unfilter_wasm_simd,
     reduce_wasm_simd, colour_wasm_simd},
#endif
};
const size_t ops_count = sizeof ops_variants / sizeof ops_variants[0];

const pixel_ops_variant *ops = &ops_variants[ops_count - 1];
pack_block_fn *pack_chosen = nullptr;

pack_block_fn *packer() { return pack_chosen ? pack_chosen : pack_block_best(); }

}  // namespace

extern "C" {

__attribute__((export_name("pack"))) void pack(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    packer()(src, pixels, dst);
}

__attribute__((export_name("flatten"))) void flatten(const uint8_t *rgba, size_t pixels,
                                                     uint32_t background, uint8_t *bgr)
{
    ops->flatten(rgba, pixels, background, bgr);
}

__attribute__((export_name("dither"))) void dither(const uint8_t *bgr, size_t width, size_t rows,
                                                   size_t first_row, uint8_t *out)
{
    ops->dither(bgr, width, rows, first_row, out);
}

__attribute__((export_name("rgb565_to_rgba"))) void rgb565_to_rgba(const uint8_t *packed,
                                                                   size_t pixels, uint8_t *rgba)
{
    ops->rgb565_to_rgba(packed, pixels, rgba);
}

__attribute__((export_name("three_to_rgba"))) void
three_to_rgba(const uint8_t *three, size_t pixels, uint32_t red_first, uint8_t *rgba)
{
    ops->three_to_rgba(three, pixels, red_first, rgba);
}

__attribute__((export_name("swap"))) void swap(const uint8_t *three, size_t pixels, uint8_t *out)
{
    ops->swap(three, pixels, out);
}

__attribute__((export_name("reorder"))) void reorder(const uint8_t *packed, size_t pixels,
                                                     uint32_t order, uint32_t back, uint8_t *out)
{
    ops->reorder(packed, pixels, order, back, out);
}

__attribute__((export_name("turn"))) void turn(const uint8_t *src, size_t width, size_t height,
                                               uint32_t rotation, uint32_t flip, size_t x0,
                                               size_t y0, size_t w, size_t h, uint8_t *dst,
                                               size_t dst_stride)
{
    ops->turn(src, width, height, rotation, flip, x0, y0, w, h, dst, dst_stride);
}

__attribute__((export_name("unfilter"))) uint32_t
unfilter(uint8_t *rows, size_t count, size_t stride, size_t bpp, const uint8_t *prior)
{
    return ops->unfilter(rows, count, stride, bpp, prior);
}

__attribute__((export_name("reduce"))) void reduce(const uint8_t *rgba, size_t width, size_t factor,
                                                   uint32_t *sums)
{
    ops->reduce(rgba, width, factor, sums);
}

__attribute__((export_name("reduce_finish"))) void
finish_reduce(uint32_t *sums, size_t width, size_t factor, size_t rows, uint8_t *rgba)
{
    reduce_finish(sums, width, factor, rows, rgba);
}

__attribute__((export_name("colour"))) void colour(uint8_t *pixels, size_t count, size_t bpp,
                                                   const colour_tables *tables)
{
    ops->colour(pixels, count, bpp, tables);
}

// The name of the variant in use ("scalar", "wasm_simd").
__attribute__((export_name("variant"))) const char *variant() { return ops->name; }

// How many variants the module's tables hold; choose(i) puts the i-th in
// use, for the conversion and every pixel operation (0: the references). Returns 0
// where there is none such.
__attribute__((export_name("variants"))) size_t variants() { return ops_count; }

__attribute__((export_name("choose"))) uint32_t choose(size_t index)
{
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    if (index >= ops_count)
        return 0;
    for (size_t i = 0; i < count; ++i) {
        if (strcmp(v[i].name, ops_variants[index].name) == 0) {
            ops = &ops_variants[index];
            pack_chosen = v[i].fn;
            return 1;
        }
    }
    return 0;
}
}
