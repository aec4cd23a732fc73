// What a WebAssembly module of the kernel offers the page: the block
// conversion the module's variant table chooses, and that variant's name;
// and the page's own steps on either side of it, in the same variant:
// the panel's RGBA pixels to the conversion's input, and the converted
// pixels widened back for the display's view.
// The module has no start function and imports nothing; the page lays its
// buffers out in the module's memory above __heap_base.
#include <cstddef>
#include <cstdint>

#include "flatten.h"
#include "pack_block.h"
#include "widen.h"

// The SIMD module runs the SIMD steps, the scalar module the references.
#if defined(DROMLISH_KERNELS_WASM_SIMD)
static flatten_fn *const flatten_chosen = flatten_wasm_simd;
static widen_fn *const widen_chosen = widen_wasm_simd;
#else
static flatten_fn *const flatten_chosen = flatten_scalar;
static widen_fn *const widen_chosen = widen_scalar;
#endif

extern "C" {

__attribute__((export_name("pack")))
void pack(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_best()(src, pixels, dst);
}

__attribute__((export_name("flatten")))
void flatten(const uint8_t *rgba, size_t width, size_t rows, uint32_t background, uint32_t dither,
             uint8_t *bgr)
{
    flatten_chosen(rgba, width, rows, background, dither, bgr);
}

__attribute__((export_name("widen")))
void widen(const uint8_t *packed, size_t pixels, uint8_t *rgba)
{
    widen_chosen(packed, pixels, rgba);
}

__attribute__((export_name("variant")))
const char *variant()
{
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    pack_block_fn *chosen = pack_block_best();
    for (size_t i = 0; i < count; ++i)
        if (v[i].fn == chosen)
            return v[i].name;
    return "";
}

}
