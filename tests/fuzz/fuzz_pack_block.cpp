// Every block variant against the expected bytes written out in a form of
// their own (expected_output.h). Input: one byte for the source
// offset, one for the destination offset, then the pixel bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "expected_output.h"
#include "pack_block.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2)
        return -1;
    size_t src_offset = data[0] % 64;
    size_t dst_offset = data[1] % 64;
    data += 2;
    size -= 2;
    size_t pixels = size / 3;
    const uint8_t marker = 0xA5;
    const size_t guard = 32;

    // Exactly sized heap copies, so that the sanitizer sees any read or
    // write past either end.
    std::vector<uint8_t> src(src_offset + 3 * pixels);
    if (pixels > 0)
        memcpy(src.data() + src_offset, data, 3 * pixels);
    std::string want = expected_bytes(data, pixels);

    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    for (size_t k = 0; k < count; ++k) {
        if (!v[k].supported())
            continue;
        std::vector<uint8_t> dst(guard + dst_offset + 2 * pixels + guard, marker);
        v[k].fn(src.data() + src_offset, pixels, dst.data() + guard + dst_offset);
        if (pixels > 0 && memcmp(dst.data() + guard + dst_offset, want.data(), want.size()) != 0)
            __builtin_trap();
        for (size_t i = 0; i < guard + dst_offset; ++i)
            if (dst[i] != marker)
                __builtin_trap();
        for (size_t i = guard + dst_offset + 2 * pixels; i < dst.size(); ++i)
            if (dst[i] != marker)
                __builtin_trap();
    }
    return 0;
}
