// What a WebAssembly module of the kernel offers the page: the block
// conversion the module's variant table chooses, and that variant's name.
// The module has no start function and imports nothing; the page lays its
// buffers out in the module's memory above __heap_base.
#include <cstddef>
#include <cstdint>

#include "pack_block.h"

extern "C" {

__attribute__((export_name("pack")))
void pack(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    pack_block_best()(src, pixels, dst);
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
