// Every block variant, the scalar reference among them, against the
// expected bytes written out in a form of their own (expected_output.h),
// byte for byte.
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#elif defined(__aarch64__) || defined(__arm__)
#include <asm/hwcap.h>
#include <sys/auxv.h>
#endif

#include "case_names.h"
#include "expected_output.h"
#include "pack_block.h"

// Shown by name in test output.
void PrintTo(const pack_variant &v, std::ostream *os) { *os << v.name; }

namespace {

std::vector<pack_variant> all_variants()
{
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    return std::vector<pack_variant>(v, v + count);
}

class pack_block_test : public testing::TestWithParam<pack_variant> {
protected:
    void SetUp() override
    {
        if (!GetParam().supported())
            GTEST_SKIP() << GetParam().name << " is not supported by this CPU";
    }
};

TEST_P(pack_block_test, gives_the_expected_bytes_for_every_pixel_value)
{
    const size_t pixels = size_t(1) << 24;
    std::vector<uint8_t> src(3 * pixels);
    for (size_t i = 0; i < pixels; ++i) {
        src[3 * i] = static_cast<uint8_t>(i);
        src[3 * i + 1] = static_cast<uint8_t>(i >> 8);
        src[3 * i + 2] = static_cast<uint8_t>(i >> 16);
    }
    std::vector<uint8_t> dst(2 * pixels, 0xA5);
    GetParam().fn(src.data(), pixels, dst.data());
    std::string want = expected_bytes(src.data(), pixels);
    for (size_t i = 0; i < pixels; ++i) {
        uint8_t high = static_cast<uint8_t>(want[2 * i]);
        uint8_t low = static_cast<uint8_t>(want[2 * i + 1]);
        if (dst[2 * i] != high || dst[2 * i + 1] != low)
            FAIL() << "pixel " << std::hex << i << ": got " << int(dst[2 * i]) << ' '
                   << int(dst[2 * i + 1]) << ", want " << int(high) << ' ' << int(low);
    }
}

TEST_P(pack_block_test, awkward_lengths_and_offsets_touch_only_their_bytes)
{
    const uint8_t marker = 0xA5;
    const size_t guard = 64;
    std::mt19937 random(12345);
    std::vector<size_t> lengths;
    for (size_t n = 0; n <= 100; ++n)
        lengths.push_back(n);
    for (size_t n : {127u, 128u, 129u, 255u, 256u, 257u, 1000u, 4093u, 65535u, 65536u, 65537u})
        lengths.push_back(n);

    for (size_t pixels : lengths) {
        for (size_t src_offset = 0; src_offset < 33; src_offset += (pixels > 200 ? 11 : 1)) {
            size_t dst_offset = src_offset % 5;
            std::vector<uint8_t> src(src_offset + 3 * pixels + guard);
            for (uint8_t &b : src)
                b = static_cast<uint8_t>(random());
            std::vector<uint8_t> dst(guard + dst_offset + 2 * pixels + guard, marker);
            GetParam().fn(src.data() + src_offset, pixels, dst.data() + guard + dst_offset);

            std::string want = expected_bytes(src.data() + src_offset, pixels);
            std::string got(dst.begin() + static_cast<std::ptrdiff_t>(guard + dst_offset),
                            dst.begin() +
                                static_cast<std::ptrdiff_t>(guard + dst_offset + 2 * pixels));
            ASSERT_TRUE(got == want) << pixels << " pixels from offset " << src_offset;
            for (size_t i = 0; i < guard + dst_offset; ++i)
                ASSERT_EQ(dst[i], marker) << "wrote before the output, " << pixels << " pixels";
            for (size_t i = guard + dst_offset + 2 * pixels; i < dst.size(); ++i)
                ASSERT_EQ(dst[i], marker) << "wrote past the output, " << pixels << " pixels";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(variants, pack_block_test, testing::ValuesIn(all_variants()), by_name());

// The choice is checked against what the system reports of the CPU, asked
// here in its own words and not through the variant table or the
// compiler's CPU test, so that a choice stuck on a slower kernel, or a
// table that never reports a kernel as supported, fails.
#if (defined(__x86_64__) || defined(__i386__)) && defined(_WIN32)
std::string fastest_the_system_reports()
{
    if (IsProcessorFeaturePresent(PF_AVX2_INSTRUCTIONS_AVAILABLE))
        return "avx2";
    if (IsProcessorFeaturePresent(PF_SSSE3_INSTRUCTIONS_AVAILABLE))
        return "ssse3";
    return "scalar";
}
#elif defined(__x86_64__) || defined(__i386__)
// Linux lists a feature in /proc/cpuinfo only where the CPU has it and the
// system keeps its registers.
std::string fastest_the_system_reports()
{
    std::ifstream cpuinfo("/proc/cpuinfo");
    std::string line;
    while (std::getline(cpuinfo, line)) {
        if (line.compare(0, 5, "flags") != 0)
            continue;
        std::istringstream words(line.substr(line.find(':') + 1));
        bool avx2 = false;
        bool ssse3 = false;
        for (std::string w; words >> w;) {
            avx2 = avx2 || w == "avx2";
            ssse3 = ssse3 || w == "ssse3";
        }
        return avx2 ? "avx2" : ssse3 ? "ssse3" : "scalar";
    }
    return "no flags in /proc/cpuinfo";
}
#elif defined(__aarch64__)
// Every arm64 CPU has NEON (Advanced SIMD); the system says so in its
// hardware capabilities, which an emulator reports for the CPU it emulates.
std::string fastest_the_system_reports()
{
    return (getauxval(AT_HWCAP) & HWCAP_ASIMD) != 0 ? "neon" : "scalar";
}
#elif defined(__arm__)
// 32-bit Arm promises no NEON: the system reports it where the CPU has it
// (qemu's cortex-a15 has it, its cortex-r5f not).
std::string fastest_the_system_reports()
{
    return (getauxval(AT_HWCAP) & HWCAP_NEON) != 0 ? "neon" : "scalar";
}
#else
std::string fastest_the_system_reports() { return "scalar"; }
#endif

// The variants a program of this target holds, as the build names them
// from the target's processor (tests/CMakeLists.txt): a kernel whose file
// holds nothing where it should fails here.
TEST(pack_variants, are_the_ones_of_this_target)
{
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    std::string names;
    for (size_t i = 0; i < count; ++i)
        names += (i > 0 ? " " : "") + std::string(v[i].name);
    EXPECT_EQ(names, DROMLISH_EXPECTED_VARIANTS);
}

TEST(pack_block_best, is_the_fastest_variant_this_cpu_runs)
{
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    const char *chosen = nullptr;
    for (size_t i = 0; i < count; ++i)
        if (v[i].fn == pack_block_best())
            chosen = v[i].name;
    ASSERT_NE(chosen, nullptr) << "the choice is not in the variant table";
    EXPECT_EQ(chosen, fastest_the_system_reports());
}

// The variant a run is to choose, as its test preset names it for the CPU
// it runs on (DROMLISH_EXPECT_KERNEL; the armhf presets pick qemu's CPU
// with NEON and one without): known from outside the program, so that a
// choice fails here even where the system misreports the CPU, which the
// test above asks as the program does. Skipped where no preset names one.
TEST(pack_block_best, is_the_variant_this_run_expects)
{
    const char *expected = std::getenv("DROMLISH_EXPECT_KERNEL");
    if (expected == nullptr)
        GTEST_SKIP() << "DROMLISH_EXPECT_KERNEL is not set";
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    std::string chosen = "(not in the variant table)";
    for (size_t i = 0; i < count; ++i)
        if (v[i].fn == pack_block_best())
            chosen = v[i].name;
    EXPECT_EQ(chosen, expected);
}

}  // namespace
