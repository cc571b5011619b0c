// Disassembling many short byte strings with one run of GNU objdump. Each string
// gets a 16-byte slot of its own, padded with NOPs (90h), so a string that objdump
// reads longer or shorter than meant cannot shift the ones after it: every
// instruction is looked up by its slot's address.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "consumer/compare/listing_lines.h"
#include "support/test_support.h"

namespace opforge::testing {

using workbench::ListingLine;
using workbench::objdump_listing_lines;

constexpr size_t PROBE_SLOT = 16;

// The instruction text objdump shows at the start of each slot ("" when no
// instruction starts there), from one run of
// objdump -D -b binary -m i8086 -M intel (16-bit code, Intel syntax).
inline std::vector<std::string> disassemble_slots(const std::vector<std::vector<uint8_t>>& strings,
                                                  const std::filesystem::path& dir) {
    std::string image;
    for (const auto& bytes : strings) {
        std::string slot(PROBE_SLOT, '\x90');
        for (size_t i = 0; i < bytes.size() && i < PROBE_SLOT; ++i) slot[i] = static_cast<char>(bytes[i]);
        image += slot;
    }
    std::filesystem::path bin = dir / "probes.bin", listing = dir / "probes.lst";
    write_file(bin, image);
    std::string command =
        "objdump -D -b binary -m i8086 -M intel '" + bin.string() + "' >'" + listing.string() + "' 2>&1";
    if (std::system(command.c_str()) != 0) return {};
    std::map<size_t, std::string> at;
    for (const ListingLine& line : objdump_listing_lines(read_file(listing))) at[line.address] = line.text;
    std::vector<std::string> texts;
    for (size_t i = 0; i < strings.size(); ++i) {
        auto found = at.find(i * PROBE_SLOT);
        texts.push_back(found == at.end() ? "" : found->second);
    }
    return texts;
}

// The prefix words objdump writes before a mnemonic.
inline bool objdump_prefix_word(const std::string& word) {
    static const char* const words[] = {"lock",   "rep",    "repz", "repnz", "repe", "repne", "data16", "data32",
                                        "addr16", "addr32", "es",   "cs",    "ss",   "ds",    "fs",     "gs"};
    for (const char* w : words)
        if (word == w) return true;
    return false;
}

// How objdump spells an instruction: its prefix words and the mnemonic, with a
// note such as "(8087 only)" removed; the operand text goes to operands.
inline std::string objdump_spelling(const std::string& text, std::string* operands = nullptr) {
    std::istringstream in(text);
    std::string spelling, word;
    while (in >> word) {
        size_t note = word.find('(');
        if (note != std::string::npos && note > 0) word = word.substr(0, note);
        spelling += spelling.empty() ? word : " " + word;
        if (!objdump_prefix_word(word)) break;
    }
    if (operands) {
        std::string rest;
        std::getline(in, rest);
        size_t start = rest.find_first_not_of(" \t");
        *operands = start == std::string::npos ? "" : rest.substr(start);
        if (text.find("(8087 only)") != std::string::npos || text.find("(287 only)") != std::string::npos)
            *operands = "";
    }
    return spelling;
}

// Whether the operands show a byte (or a word) operand: a size word or a register.
inline bool objdump_shows_size(const std::string& text, bool byte) {
    std::string operands;
    objdump_spelling(text, &operands);
    // Registers inside an address say nothing about the operand size.
    std::string outside;
    int depth = 0;
    for (char c : operands) {
        depth += c == '[';
        if (depth == 0) outside += c == ',' || c == ':' ? ' ' : c;
        depth -= c == ']' && depth > 0;
    }
    std::istringstream words(outside);
    static const std::set<std::string> bytes = {"BYTE", "al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
    static const std::set<std::string> word_sized = {"WORD", "ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
    for (std::string w; words >> w;)
        if ((byte ? bytes : word_sized).count(w)) return true;
    return false;
}

inline std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string out;
    static const char digits[] = "0123456789ABCDEF";
    for (uint8_t b : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[b >> 4];
        out += digits[b & 15];
    }
    return out;
}

}  // namespace opforge::testing
