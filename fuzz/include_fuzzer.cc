// The include file as hostile input: the shipped quorvane.inc edited by the input's
// bytes (format-aware edits, include_mutator.h), then, if the reader accepts it, a
// fixed set of code that reaches every position decoded and a fixed set of lines
// assembled with its tables. A crash, a sanitizer report, an instruction over 15
// bytes or past its input, or a refusal that is not one line is a finding.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/include/reader.h"
#include "consumer_checks.h"
#include "fuzz_checks.h"
#include "include_mutator.h"
#include "include_reading.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

const std::vector<std::string>& asm_lines() {
    static const std::vector<std::string> lines = [] {
        std::vector<std::string> all;
        std::string text = file_text(OPFORGE_ASM_SEED_LINES);
        for (size_t start = 0; start < text.size();) {
            size_t end = text.find('\n', start);
            if (end == std::string::npos) end = text.size();
            all.push_back(text.substr(start, end - start));
            start = end + 1;
        }
        return all;
    }();
    return lines;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = mutate_include(shipped_include_text(), data, size);
    consumer::IncludeTables tables;
    if (!read_include_checked(text, tables)) return 0;
    const consumer::DisasmTables planned(std::move(tables));
    for (const auto& piece : code_reaching_every_position()) check_decoding(planned, piece.data(), piece.size());
    for (const std::string& line : asm_lines()) check_assembled_line(planned, line, 0x100, opforge::CPU_686, false);
    return 0;
}
