// A module like the page's: exported, no start function, memcpy from wasi-libc.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include <wasm_simd128.h>

extern "C" __attribute__((export_name("probe"))) uint32_t probe(const uint8_t *bytes, size_t count)
{
    uint32_t word = 0;
    std::memcpy(&word, bytes, count < sizeof word ? count : sizeof word);
    return word + static_cast<uint32_t>(wasm_i32x4_extract_lane(wasm_i32x4_splat(1), 0));
}
