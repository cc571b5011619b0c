// The line assembler's speed: every sample line of the round-trip check assembled
// from its text, in process, on the tables of data/x86/quorvane.inc. Lines the
// assembler refuses (jumps made out of reach on purpose) are left out before the
// timing, so that only assembled lines are counted; the counter shows how many.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/workbench/sample_lines.h"
#include "x86/shipped_tables.h"

namespace {

constexpr uint32_t ADDRESS = 0x100;

struct SampleLines {
    std::vector<std::string> taken;
    size_t refused = 0;
};

const SampleLines& sample_lines() {
    static const SampleLines lines = [] {
        const auto& tables = opforge::testing::shipped_tables();
        SampleLines out;
        for (const auto& sample : opforge::workbench::make_samples(tables).samples) {
            std::string line = sample.line(opforge::workbench::Syntax::ours, ADDRESS);
            if (opforge::consumer::assemble_line(tables, line, ADDRESS, 6).bytes.empty()) {
                ++out.refused;
            } else {
                out.taken.push_back(line);
            }
        }
        return out;
    }();
    return lines;
}

void BM_AssembleSampleLines(benchmark::State& state) {
    const auto& tables = opforge::testing::shipped_tables();
    const auto& lines = sample_lines().taken;
    size_t bytes = 0;
    for (auto _ : state) {
        for (const auto& line : lines) {
            opforge::consumer::Assembled out = opforge::consumer::assemble_line(tables, line, ADDRESS, 6);
            bytes += out.bytes.size();
        }
    }
    benchmark::DoNotOptimize(bytes);
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * lines.size()));
    state.counters["lines"] = static_cast<double>(lines.size());
    state.counters["refused_left_out"] = static_cast<double>(sample_lines().refused);
}
BENCHMARK(BM_AssembleSampleLines)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
