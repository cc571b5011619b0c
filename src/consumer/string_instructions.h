// The string instructions and xlat: their opcodes, what each operand is, the size
// letter of their short forms and the repeat prefix words they take. The
// disassembler writes their operands and prefix words from this table, the
// assembler reads their operands by it.
#pragma once

#include <array>
#include <cstdint>
#include <string_view>

#include "consumer/syntax.h"

namespace opforge::consumer {

// What each operand is: d the destination es:[di], s the source [si], t the table
// [bx] of xlat (s and t may take an override), x the port dx.
struct StringInstruction {
    std::string_view stem;  // upper case, without a size letter: MOVS, XLAT
    uint8_t opcode;         // the byte form; the next opcode is the word or doubleword form
    const char* roles;
    bool byte_only;         // xlat: a single opcode reading a byte, which no repeat prefix applies to
    bool compares;          // cmps and scas repeat while equal (repe) or not equal (repne), the others under rep
};

constexpr StringInstruction STRING_INSTRUCTIONS[] = {
    {"MOVS", 0xA4, "ds", false, false}, {"CMPS", 0xA6, "sd", false, true}, {"STOS", 0xAA, "d", false, false},
    {"LODS", 0xAC, "s", false, false},  {"SCAS", 0xAE, "d", false, true},  {"INS", 0x6C, "dx", false, false},
    {"OUTS", 0x6E, "xs", false, false}, {"XLAT", 0xD7, "t", true, false},  {"XLATB", 0xD7, "t", true, false},
};

// The size letter of the short form that moves a byte, a word or a doubleword
// (movsb, movsw, movsd); '\0' for another size.
constexpr char string_size_letter(int size_bytes) {
    return size_bytes == SIZE_BYTE ? 'b' : size_bytes == SIZE_WORD ? 'w' : size_bytes == SIZE_DWORD ? 'd' : '\0';
}

namespace string_detail {

// For each one-byte opcode the index of its entry in STRING_INSTRUCTIONS, -1 for
// none; an opcode that two entries name (xlat, xlatb) keeps the first.
constexpr std::array<int8_t, 256> index_by_opcode() {
    std::array<int8_t, 256> index{};
    index.fill(-1);
    for (int8_t i = static_cast<int8_t>(std::size(STRING_INSTRUCTIONS)) - 1; i >= 0; --i) {
        const StringInstruction& s = STRING_INSTRUCTIONS[i];
        index[s.opcode] = i;
        if (!s.byte_only) index[s.opcode + 1] = i;
    }
    return index;
}

inline constexpr std::array<int8_t, 256> INDEX_BY_OPCODE = index_by_opcode();

}  // namespace string_detail

// The string instruction at an opcode position (a one-byte opcode, or a higher
// position number, which is none); nullptr for other instructions.
constexpr const StringInstruction* string_instruction_at(int position) {
    if (position < 0 || position > 0xFF) return nullptr;
    int8_t i = string_detail::INDEX_BY_OPCODE[static_cast<size_t>(position)];
    return i < 0 ? nullptr : &STRING_INSTRUCTIONS[i];
}

// The string instruction of a mnemonic in upper case without its size letter
// (MOVS, XLATB); nullptr for other mnemonics.
constexpr const StringInstruction* string_instruction_named(std::string_view stem) {
    for (const StringInstruction& s : STRING_INSTRUCTIONS)
        if (stem == s.stem) return &s;
    return nullptr;
}

}  // namespace opforge::consumer
