// The line assembler on any lines, with the shipped tables and with tables of the
// shipped include file changed by the input. Each line gives bytes or one refusal
// with its message, never both; with the shipped tables the bytes are one
// instruction to the decoder, of the same length.
//
// Input: lines of assembly; after a "%%%" line, edits of the include file, one a
// line: a number N and a text that replaces line N (modulo the line count).
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "fuzz_checks.h"
#include "include_reading.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

const std::string& shipped_text() {
    static const std::string text = [] {
        std::ifstream in(OPFORGE_SHIPPED_INCLUDE, std::ios::binary);
        std::ostringstream all;
        all << in.rdbuf();
        return all.str();
    }();
    return text;
}

const consumer::IncludeTables& shipped() {
    static const consumer::IncludeTables tables = consumer::read_include_text(shipped_text(), "quorvane.inc");
    return tables;
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line)) lines.push_back(line);
    return lines;
}

// Only prefixes (rep, lock, es ...) or nothing: bytes that are no instruction alone.
bool prefixes_only(const consumer::IncludeTables& t, const std::string& line) {
    std::istringstream words(line.substr(0, line.find(';')));
    std::string word;
    while (words >> word) {
        consumer::Assembled alone = consumer::assemble_line(t, word, 0, consumer::CPU_686);
        if (alone.refusal != consumer::Refusal::none || alone.bytes.size() != 1 || word.find(',') != std::string::npos)
            return false;
        uint8_t b = alone.bytes[0];
        bool prefix = b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E ||
                      b == 0x64 || b == 0x65;
        if (!prefix) return false;
    }
    return true;
}

void check_line(const consumer::IncludeTables& t, const std::string& line, uint32_t address, int cpu,
                bool decode) {
    consumer::Assembled out = consumer::assemble_line(t, line, address, cpu);
    if (out.refusal != consumer::Refusal::none) {
        if (!out.bytes.empty()) finding("a refused line with bytes", line);
        if (out.message.empty() || out.message.find('\n') != std::string::npos)
            finding("a refusal must carry one message of one line", line + " -> " + out.message);
        return;
    }
    if (!out.message.empty()) finding("an assembled line with a message", line + " -> " + out.message);
    if (out.bytes.size() > 15) finding("more than 15 bytes", line);
    if (!decode || out.bytes.empty() || prefixes_only(t, line)) return;
    consumer::Instruction back = consumer::decode_instruction(t, out.bytes.data(), out.bytes.size(), address);
    if (!back.valid || back.length != out.bytes.size())
        finding("the bytes are not one instruction to the decoder", line + " -> " + back.text);
}

void check_lines(const consumer::IncludeTables& t, const std::vector<std::string>& lines, bool decode) {
    uint32_t address = 0x100;
    for (size_t i = 0; i < lines.size(); ++i) {
        int cpu = static_cast<int>(i % 7);
        check_line(t, lines[i], address, consumer::CPU_686, decode);
        check_line(t, lines[i], address, cpu, decode);
        address = (address * 31 + 7) & 0xFFFF;
    }
}

std::string edited_include(const std::string& edits) {
    std::vector<std::string> lines = lines_of(shipped_text());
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
    check_lines(tables, lines, false);
    return 0;
}
