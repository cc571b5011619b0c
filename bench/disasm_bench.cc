// Decoding and formatting speed on one 1 MiB stream of random bytes: the table-driven
// decoder against Zydis's decoder and Intel formatter and against Capstone's, all in
// 16-bit mode, each walking the whole stream and writing every instruction's text;
// and decoding alone, ours against Zydis's, to tell the halves apart.
// An undecodable byte counts as one instruction of one byte for all.
// Unless told otherwise, each benchmark runs nine times, the runs of all of them
// interleaved in a random order, and only the aggregates (median first) are shown:
// a drifting shared machine then favours no side.
#include <Zydis/Zydis.h>
#include <benchmark/benchmark.h>
#include <capstone/capstone.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "consumer/disasm/decoder.h"
#include "consumer/disasm/instruction_text.h"

namespace {

constexpr size_t STREAM_BYTES = 1 << 20;

const std::vector<uint8_t>& stream() {
    static const std::vector<uint8_t> bytes = [] {
        std::mt19937 random(20261220);
        std::vector<uint8_t> b(STREAM_BYTES);
        for (auto& byte : b) byte = static_cast<uint8_t>(random());
        return b;
    }();
    return bytes;
}

const opforge::consumer::DisasmTables& tables() {
    static const opforge::consumer::DisasmTables t{
        opforge::consumer::read_include_file(OPFORGE_DATA_DIR "/quorvane.inc")};
    return t;
}

// Bytes per second, and instructions per second over all iterations.
void report_rates(benchmark::State& state, size_t stream_bytes, size_t instructions) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * stream_bytes));
    state.counters["instructions"] =
        benchmark::Counter(static_cast<double>(instructions), benchmark::Counter::kIsRate);
}

// Like the peers below: each instruction decoded into its record, then its text
// written into a buffer of characters.
void BM_TableDrivenDecodeFormat(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = stream();
    const auto& t = tables();
    opforge::consumer::Decoded d;
    std::vector<char> text(opforge::consumer::instruction_text_room(t) + 1);
    size_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += d.length) {
            opforge::consumer::decode_record(t, bytes.data() + at, bytes.size() - at, static_cast<uint32_t>(at), d);
            *opforge::consumer::write_instruction_text(text.data(), t, d) = '\0';
            benchmark::DoNotOptimize(text.data());
            ++instructions;
        }
    }
    report_rates(state, bytes.size(), instructions);
}
BENCHMARK(BM_TableDrivenDecodeFormat)->Unit(benchmark::kMillisecond);

// The records alone, without their text.
void BM_TableDrivenDecode(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = stream();
    const auto& t = tables();
    opforge::consumer::Decoded d;
    size_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size(); at += d.length) {
            opforge::consumer::decode_record(t, bytes.data() + at, bytes.size() - at, static_cast<uint32_t>(at), d);
            benchmark::DoNotOptimize(d);
            ++instructions;
        }
    }
    report_rates(state, bytes.size(), instructions);
}
BENCHMARK(BM_TableDrivenDecode)->Unit(benchmark::kMillisecond);

void BM_ZydisDecodeFormat(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = stream();
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16);
    ZydisFormatter formatter;
    ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    char text[256];
    size_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size();) {
            if (ZYAN_SUCCESS(ZydisDecoderDecodeFull(&decoder, bytes.data() + at, bytes.size() - at, &instruction,
                                                    operands))) {
                ZydisFormatterFormatInstruction(&formatter, &instruction, operands,
                                                instruction.operand_count_visible, text, sizeof text, at,
                                                ZYAN_NULL);
                at += instruction.length;
            } else {
                text[0] = '\0';
                at += 1;
            }
            benchmark::DoNotOptimize(text);
            ++instructions;
        }
    }
    report_rates(state, bytes.size(), instructions);
}
BENCHMARK(BM_ZydisDecodeFormat)->Unit(benchmark::kMillisecond);

// Zydis's full decoding (the instruction and its operands, which its formatter reads),
// without the text.
void BM_ZydisDecode(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = stream();
    ZydisDecoder decoder;
    ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16);
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    size_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size();) {
            bool decoded = ZYAN_SUCCESS(
                ZydisDecoderDecodeFull(&decoder, bytes.data() + at, bytes.size() - at, &instruction, operands));
            at += decoded ? instruction.length : 1;
            benchmark::DoNotOptimize(operands);
            ++instructions;
        }
    }
    report_rates(state, bytes.size(), instructions);
}
BENCHMARK(BM_ZydisDecode)->Unit(benchmark::kMillisecond);

void BM_CapstoneDecodeFormat(benchmark::State& state) {
    const std::vector<uint8_t>& bytes = stream();
    csh handle;
    if (cs_open(CS_ARCH_X86, CS_MODE_16, &handle) != CS_ERR_OK) {
        state.SkipWithError("Capstone does not open in 16-bit mode");
        return;
    }
    cs_insn* instruction = cs_malloc(handle);
    size_t instructions = 0;
    for (auto _ : state) {
        for (size_t at = 0; at < bytes.size();) {
            const uint8_t* code = bytes.data() + at;
            size_t left = bytes.size() - at;
            uint64_t address = at;
            // cs_disasm_iter decodes and formats one instruction and moves code past it.
            if (cs_disasm_iter(handle, &code, &left, &address, instruction)) {
                at += instruction->size;
            } else {
                at += 1;
            }
            benchmark::DoNotOptimize(instruction->op_str);
            ++instructions;
        }
    }
    cs_free(instruction, 1);
    cs_close(&handle);
    report_rates(state, bytes.size(), instructions);
}
BENCHMARK(BM_CapstoneDecodeFormat)->Unit(benchmark::kMillisecond);

}  // namespace

// The defaults above go first, so that any flag given on the command line wins.
int main(int argc, char** argv) {
    std::vector<std::string> defaults = {"--benchmark_repetitions=9", "--benchmark_enable_random_interleaving=true",
                                         "--benchmark_report_aggregates_only=true"};
    std::vector<char*> args = {argv[0]};
    for (std::string& flag : defaults) args.push_back(flag.data());
    for (int i = 1; i < argc; ++i) args.push_back(argv[i]);
    int count = static_cast<int>(args.size());
    benchmark::Initialize(&count, args.data());
    if (benchmark::ReportUnrecognizedArguments(count, args.data())) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
