// The line assembler's speed: every sample line of the round-trip check assembled
// from its text, in process, on the tables of data/x86/quorvane.inc.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "consumer/assembler.h"
#include "x86/asm_samples.h"

namespace {

const std::vector<std::string>& sample_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> out;
        for (const auto& sample : opforge::testing::make_samples(opforge::testing::shipped_tables()).samples)
            out.push_back(sample.line(opforge::testing::Syntax::ours, 0x100));
        return out;
    }();
    return lines;
}

void BM_AssembleSampleLines(benchmark::State& state) {
    const auto& tables = opforge::testing::shipped_tables();
    const auto& lines = sample_lines();
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : lines) {
            opforge::consumer::Assembled out = opforge::consumer::assemble_line(tables, line, 0x100, 6);
            bytes += out.bytes.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    state.counters["lines"] = static_cast<double>(lines.size());
}
BENCHMARK(BM_AssembleSampleLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
