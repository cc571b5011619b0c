// The line assembler on any lines, with the shipped tables and with tables of the
// shipped include file changed by the input. Each line gives bytes or one refusal
// with its message, never both; with the shipped tables the bytes are one
// instruction to the decoder, of the same length.
//
// Input: lines of assembly; after a "%%%" line, edits of the include file, one a
// line: a number N and a text that replaces line N (modulo the line count).
#include <cstdint>
#include <cstdlib>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "consumer_checks.h"
#include "fuzz_checks.h"
#include "include_reading.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

const consumer::DisasmTables& shipped() {
    static const consumer::DisasmTables tables{consumer::read_include_text(shipped_include_text(), "quorvane.inc")};
    return tables;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

void check_lines(const consumer::DisasmTables& t, const std::vector<std::string>& lines, bool decode) {
    uint32_t address = 0x100;
    for (size_t i = 0; i < lines.size(); ++i) {
        int cpu = static_cast<int>(i % 7);
        check_assembled_line(t, lines[i], address, opforge::CPU_686, decode);
        check_assembled_line(t, lines[i], address, cpu, decode);
        address = (address * 31 + 7) & 0xFFFF;
    }
}

std::string edited_include(const std::string& edits) {
    std::vector<std::string> lines = lines_of(shipped_include_text());
    for (const std::string& edit : lines_of(edits)) {
        char* end = nullptr;
        unsigned long n = std::strtoul(edit.c_str(), &end, 10);
        if (end == edit.c_str()) continue;
        lines[n % lines.size()] = std::string(*end == ' ' ? end + 1 : end);
    }
    std::string text;
    for (const auto& line : lines) text += line + "\n";
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = split_input({reinterpret_cast<const char*>(data), size});
    std::vector<std::string> lines = lines_of(parts.empty() ? std::string() : parts[0]);
    check_lines(shipped(), lines, true);
    if (parts.size() < 2) return 0;
    consumer::IncludeTables tables;
    if (!read_include_checked(edited_include(parts[1]), tables)) return 0;
    check_lines(consumer::DisasmTables(std::move(tables)), lines, false);
    return 0;
}
