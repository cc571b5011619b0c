// In-process costs of a generation: the whole pipeline from memory to memory on the
// shipped x86 set, each phase on its own, the floor (writing the finished include
// file's bytes line by line to memory), and growth over synthetic sets.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "driver/pipeline.h"
#include "driver/run.h"
#include "synthetic.h"
#include "writer/include_writer.h"

namespace opforge::bench {
namespace {

std::string slurp(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        std::fprintf(stderr, "cannot read %s\n", path.c_str());
        std::exit(1);
    }
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

const InstructionSet& x86() {
    static const InstructionSet set = {slurp(OPFORGE_DATA_DIR "/instr.key"), slurp(OPFORGE_DATA_DIR "/instr.ord"),
                                       slurp(OPFORGE_DATA_DIR "/instr.set")};
    return set;
}

void BM_FullGeneration(benchmark::State& state) {
    const InstructionSet& set = x86();
    size_t bytes = 0;
    for (auto _ : state) {
        auto gen = std::make_unique<Generator>();
        std::string text = generate_in_memory(*gen, set.key, set.order, set.set);
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    state.counters["output_bytes"] = static_cast<double>(bytes);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes));
}
BENCHMARK(BM_FullGeneration);

// Each phase timed by hand after the earlier phases have set up the tables the way
// the program does. Phase 0 is the fresh zeroed tables. Reading a file includes
// turning its bytes into the reader's text.
enum Phase { TABLES, KEY_FILE, ORDER_FILE, INSTR_SET, WRITER };

void BM_Phase(benchmark::State& state) {
    const InstructionSet& set = x86();
    const auto phase = static_cast<Phase>(state.range(0));
    using clock = std::chrono::steady_clock;
    for (auto _ : state) {
        // The phases after the measured one are left out: they would only slow the run.
        clock::time_point start = clock::now();
        auto gen = std::make_unique<Generator>();
        clock::time_point end = clock::now();
        const InputTexts texts = {set.key, set.order, set.set};
        for (size_t input = 0; input < INPUT_COUNT && static_cast<size_t>(phase) > input; ++input) {
            start = clock::now();
            read_input_text(*gen, static_cast<InputIndex>(input), texts[input]);
            end = clock::now();
        }
        if (phase >= WRITER) {
            start = clock::now();
            std::string text;
            write_tables(*gen, text);
            end = clock::now();
            benchmark::DoNotOptimize(text.data());
        }
        state.SetIterationTime(std::chrono::duration<double>(end - start).count());
    }
}
BENCHMARK(BM_Phase)->Arg(TABLES)->Arg(KEY_FILE)->Arg(ORDER_FILE)->Arg(INSTR_SET)->Arg(WRITER)->UseManualTime()
    ->ArgName("phase");

// The floor: the finished include file's lines appended one by one to a string that
// starts empty, as the writer's string does.
void BM_FloorWriteLines(benchmark::State& state) {
    Generator gen;
    const InstructionSet& set = x86();
    std::string finished = generate_in_memory(gen, set.key, set.order, set.set);
    std::vector<std::string> lines;
    for (size_t pos = 0; pos < finished.size();) {
        size_t end = finished.find('\n', pos);
        end = end == std::string::npos ? finished.size() : end + 1;
        lines.push_back(finished.substr(pos, end - pos));
        pos = end;
    }
    for (auto _ : state) {
        std::string out;
        for (const std::string& line : lines) out.append(line);
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = static_cast<double>(lines.size());
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * finished.size()));
}
BENCHMARK(BM_FloorWriteLines);

// Growth: the same pipeline on synthetic sets at a share of every capacity; N is the
// input size in bytes, so a linear fit means cost per input byte stays flat.
// BM_Growth has the rules in chains of two, as in the shipped set; BM_GrowthOneChain
// puts all rules in one chain, the worst case of the order check.
void growth(benchmark::State& state, int chain_rules) {
    InstructionSet set = synthetic_set(static_cast<int>(state.range(0)), chain_rules);
    const size_t input = set.key.size() + set.order.size() + set.set.size();
    Generator check;
    const size_t output = generate_in_memory(check, set.key, set.order, set.set).size();
    for (auto _ : state) {
        auto gen = std::make_unique<Generator>();
        std::string text = generate_in_memory(*gen, set.key, set.order, set.set);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetComplexityN(static_cast<int64_t>(input));
    state.counters["input_bytes"] = static_cast<double>(input);
    state.counters["output_bytes"] = static_cast<double>(output);
    state.counters["ns_per_input_byte"] = benchmark::Counter(
        static_cast<double>(input) * static_cast<double>(state.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
    state.counters["mnemonics"] = check.n_mnemonics;
    state.counters["asmtab"] = check.asmtab_len;
    state.counters["keys"] = check.n_keys;
    state.counters["rules"] = check.n_ordrules;
    state.counters["groups"] = check.n_agroups;
    state.counters["locks"] = check.n_lock;
    state.counters["pairs"] = check.n_ltabo + check.n_ltaba + check.n_wtab;
}
void BM_Growth(benchmark::State& state) { growth(state, 2); }
void BM_GrowthOneChain(benchmark::State& state) { growth(state, MAX_ORDRULES); }
BENCHMARK(BM_Growth)->Arg(10)->Arg(50)->Arg(100)->ArgName("percent")->Complexity(benchmark::oN);
BENCHMARK(BM_GrowthOneChain)->Arg(10)->Arg(50)->Arg(100)->ArgName("percent")->Complexity(benchmark::oN);

}  // namespace
}  // namespace opforge::bench

BENCHMARK_MAIN();
