// The scalar reference conversion and the choice among the variants.
#include "pack_block.h"

#include "pack_pixel.h"

#if defined(__arm__)
#include <sys/auxv.h>
#endif

void pack_block_scalar(const uint8_t *src, size_t pixels, uint8_t *dst)
{
    for (size_t i = 0; i < pixels; ++i) {
        packed_pixel p = pack_pixel(src[0], src[1], src[2]);
        dst[0] = p.high;
        dst[1] = p.low;
        src += 3;
        dst += 2;
    }
}

static bool always() { return true; }

// The vector variants live in files of their own, each naming its
// instruction set; nothing here may use those instructions. Which of them
// a program holds follows from the compiler's target, as their files do.
#if defined(__x86_64__) || defined(__i386__)
void pack_block_ssse3(const uint8_t *src, size_t pixels, uint8_t *dst);
void pack_block_avx2(const uint8_t *src, size_t pixels, uint8_t *dst);
static bool cpu_has_ssse3() { return __builtin_cpu_supports("ssse3"); }
static bool cpu_has_avx2() { return __builtin_cpu_supports("avx2"); }
#endif
#if defined(__ARM_NEON) || defined(__arm__)
void pack_block_neon(const uint8_t *src, size_t pixels, uint8_t *dst);
#endif
// 32-bit Arm promises no NEON (Debian's armhf does not): the kernel's file
// is built with NEON all the same (src/CMakeLists.txt), and the kernel is
// run where the system reports NEON (HWCAP_ARM_NEON is the C library's
// name for the kernel's HWCAP_NEON). On arm64 NEON is always there.
#if defined(__arm__)
static bool cpu_has_neon() { return (getauxval(AT_HWCAP) & HWCAP_ARM_NEON) != 0; }
#endif
// WebAssembly has no run-time feature test: a browser either validates
// the SIMD module or not, so the page loads the module with SIMD or the
// one without, and each module's table holds what it may run. This file
// is built without SIMD in both modules: the one with SIMD is built with
// DROMLISH_KERNELS_WASM_SIMD (cmake/kernels.cmake names it). Built for
// SIMD itself, the file needs no telling.
#if defined(__wasm__) && (defined(DROMLISH_KERNELS_WASM_SIMD) || defined(__wasm_simd128__))
#define DROMLISH_HAS_WASM_SIMD 1
#else
#define DROMLISH_HAS_WASM_SIMD 0
#endif
#if DROMLISH_HAS_WASM_SIMD
void pack_block_wasm_simd(const uint8_t *src, size_t pixels, uint8_t *dst);
#endif

// Slowest first: the last one the CPU supports is the one used.
static const pack_variant variants[] = {
    {"scalar", pack_block_scalar, always},
#if defined(__x86_64__) || defined(__i386__)
    {"ssse3", pack_block_ssse3, cpu_has_ssse3},  {"avx2", pack_block_avx2, cpu_has_avx2},
#endif
#if defined(__arm__)
    {"neon", pack_block_neon, cpu_has_neon},
#elif defined(__ARM_NEON)
    {"neon", pack_block_neon, always},
#endif
#if DROMLISH_HAS_WASM_SIMD
    {"wasm_simd", pack_block_wasm_simd, always},
#endif
};

const pack_variant *pack_variants(size_t *count)
{
    *count = sizeof variants / sizeof variants[0];
    return variants;
}

pack_block_fn *pack_block_best()
{
    static pack_block_fn *chosen = nullptr;
    if (chosen == nullptr) {
        size_t count = 0;
        const pack_variant *v = pack_variants(&count);
        chosen = pack_block_scalar;
        for (size_t i = 0; i < count; ++i)
            if (v[i].supported())
                chosen = v[i].fn;
    }
    return chosen;
}
