// Input throughput of every block variant beside memcpy of the same bytes.
//   build/default/bench/pack_bench
// Reports bytes_per_second of input; "memcpy" copies the input bytes once.
#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <vector>

#include "pack_block.h"

namespace {

// 64 Ki pixels: the block size the program converts at a time, so source
// and destination stay in cache as they do in the program.
const size_t block_pixels = 64 * 1024;

std::vector<uint8_t> random_input(size_t bytes)
{
    std::vector<uint8_t> v(bytes);
    std::mt19937 random(1);
    for (uint8_t &b : v)
        b = static_cast<uint8_t>(random());
    return v;
}

void bench_memcpy(benchmark::State &state)
{
    std::vector<uint8_t> src = random_input(3 * block_pixels);
    std::vector<uint8_t> dst(3 * block_pixels);
    for (auto _ : state) {
        memcpy(dst.data(), src.data(), src.size());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

void bench_variant(benchmark::State &state, pack_variant variant)
{
    if (!variant.supported()) {
        state.SkipWithError("not supported by this CPU");
        return;
    }
    std::vector<uint8_t> src = random_input(3 * block_pixels);
    std::vector<uint8_t> dst(2 * block_pixels);
    for (auto _ : state) {
        variant.fn(src.data(), block_pixels, dst.data());
        benchmark::DoNotOptimize(dst.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * src.size()));
}

int register_all()
{
    benchmark::RegisterBenchmark("memcpy", bench_memcpy);
    size_t count = 0;
    const pack_variant *v = pack_variants(&count);
    for (size_t i = 0; i < count; ++i)
        benchmark::RegisterBenchmark(v[i].name, bench_variant, v[i]);
    return 0;
}

const int registered = register_all();

}  // namespace

BENCHMARK_MAIN();
