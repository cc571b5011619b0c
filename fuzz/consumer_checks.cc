/*
 * Holds the decoder and the line assembler to their promises and ends the run in finding(), which
 * does not return, at the first broken one. Since finding() aborts, each check can rely on those
 * before it. Decoding walks a buffer from instruction to instruction, while a line is assembled
 * once and, if asked, its bytes go back through the decoder with the same tables. Lines that
 * rightly give something other than one instruction, such as data or bare prefixes, are sorted out
 * before that round trip.
 */
#include "consumer_checks.h"

#include <cctype>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/disasm/instruction_text.h"
#include "fuzz_checks.h"

namespace opforge::fuzz {
namespace {

// Only prefixes (rep, lock, es ...) or nothing: bytes that are no instruction alone.
bool prefixes_only(const consumer::IncludeTables& t, const std::string& line) {
    std::istringstream words(line.substr(0, line.find(';')));
    std::string word;
    // Each word is assembled alone, so one word that is not a one-byte prefix settles the answer:
    // in `rep nop' the second word gives 90h, and the line still goes to the decoder.
    while (words >> word) {
        consumer::Assembled alone = consumer::assemble_line(t, word, 0, opforge::CPU_686);
        if (alone.refusal != consumer::Refusal::none || alone.bytes.size() != 1 || word.find(',') != std::string::npos)
            return false;
        uint8_t b = alone.bytes[0];
        bool prefix = b == 0xF0 || b == 0xF2 || b == 0xF3 || b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E ||
                      b == 0x64 || b == 0x65;
        if (!prefix) return false;
    }
    return true;
}

// A db, dw or dd line: data of any length, no instruction.
bool data_line(const std::string& line) {
    // The mnemonic is the first run of letters: the assembler reads `dd+5' as dd.
    size_t at = line.find_first_not_of(" \t");
    std::string word;
    // A blank line leaves at as npos, so the loop does not run and the empty word is no data
    // mnemonic.
    while (at < line.size() && std::isalpha(static_cast<unsigned char>(line[at])))
        word += static_cast<char>(std::tolower(static_cast<unsigned char>(line[at++])));
    return word == "db" || word == "dw" || word == "dd";
}

}  // namespace

void check_decoding(const consumer::DisasmTables& tables, const uint8_t* data, size_t size) {
    // Empty input still gets a one-byte buffer, but the copy and the loop are both skipped.
    auto bytes = std::make_unique<uint8_t[]>(size ? size : 1);
    if (size) std::memcpy(bytes.get(), data, size);
    consumer::Instruction ins;
    for (size_t at = 0; at < size; at += ins.length) {
        size_t avail = size - at;
        consumer::decode_instruction(tables, bytes.get() + at, avail, static_cast<uint32_t>(at), ins);
        // This must come before the loop advances: a length of 0 would repeat the same offset
        // forever, and one above avail would step past the end.
        if (ins.length < 1 || ins.length > 15 || ins.length > avail)
            finding("instruction of length " + std::to_string(ins.length), ins.text);
        if (ins.text.empty()) finding("instruction without text", "");
        // The listing writes a text into this much room without a check of its own.
        if (ins.text.size() > consumer::instruction_text_room(tables)) finding("a text longer than its room", ins.text);
        bool db = ins.text.rfind("db ", 0) == 0;
        // Equality is the error here: a db text marked valid, or another text marked invalid.
        if (db == ins.valid) finding("a db line must be exactly an invalid instruction", ins.text);
        if (!ins.valid && ins.length != 1) finding("an invalid instruction longer than its db byte", ins.text);
    }
}

void check_assembled_line(const consumer::DisasmTables& t, const std::string& line, uint32_t address, int cpu,
                          bool decode) {
    consumer::Assembled out = consumer::assemble_line(t, line, address, cpu);
    if (out.refusal != consumer::Refusal::none) {
        if (!out.bytes.empty()) finding("a refused line with bytes", line);
        if (out.message.empty() || out.message.find('\n') != std::string::npos)
            finding("a refusal must carry one message of one line", line + " -> " + out.message);
        return;
    }
    if (!out.message.empty()) finding("an assembled line with a message", line + " -> " + out.message);
    // Data lines leave before the length limit, since a db with 20 values may rightly give 20
    // bytes.
    if (data_line(line)) return;
    if (out.bytes.size() > 15) finding("more than 15 bytes", line);
    if (!decode || out.bytes.empty() || prefixes_only(t, line)) return;
    consumer::Instruction back = consumer::decode_instruction(t, out.bytes.data(), out.bytes.size(), address);
    if (!back.valid || back.length != out.bytes.size())
        finding("the bytes are not one instruction to the decoder", line + " -> " + back.text);
}

// A file that cannot be opened gives an empty string, with no error.
std::string file_text(const char* path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    return all.str();
}

}  // namespace opforge::fuzz
