// The vocabulary of the x86 syntax that the disassembler writes and the line
// assembler reads, kept once for both: the registers and the size words; the
// numbers are those of base/numbers.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/cpu_names.h"
#include "base/numbers.h"
#include "base/text_case.h"

namespace opforge::consumer {

// A word of at most 7 characters as one number, its length in the top byte and its
// letters in lower case below, so that the reserved words and the assembler's
// keywords are told apart by comparing numbers.
constexpr uint64_t word_key(std::string_view word) {
    uint64_t key = static_cast<uint64_t>(word.size()) << 56;
    for (size_t i = 0; i < word.size() && i < 7; ++i)
        key |= static_cast<uint64_t>(static_cast<unsigned char>(lower_char(word[i]))) << (8 * i);
    return key;
}

// The processor takes no instruction longer than this many bytes, prefixes included.
constexpr size_t MAX_INSTRUCTION_LENGTH = 15;

// WAIT: before a coprocessor instruction that has a waiting form it makes one
// instruction with it (finit is WAIT fninit).
constexpr uint8_t WAIT_OPCODE = 0x9B;

// The classes of registers: general registers of 8, 16 and 32 bits, segment,
// control, debug and test registers, and the coprocessor stack.
enum class RegClass { gp8, gp16, gp32, seg, cr, dr, tr, st };

// A register's name, its class and its number in the x86 encoding (AX 0, CX 1 ...;
// ES 0, CS 1 ...). Control, debug and test registers and st(i) are a stem and a
// digit (cr0, st(1)) and have no row.
struct RegisterName {
    const char* name;
    RegClass cls;
    int number;
};

// By class and number, so that the name of a general or segment register is one
// look-up (register_name).
inline constexpr RegisterName REGISTER_NAMES[] = {
    {"al", RegClass::gp8, 0},   {"cl", RegClass::gp8, 1},   {"dl", RegClass::gp8, 2},
    {"bl", RegClass::gp8, 3},   {"ah", RegClass::gp8, 4},   {"ch", RegClass::gp8, 5},
    {"dh", RegClass::gp8, 6},   {"bh", RegClass::gp8, 7},   {"ax", RegClass::gp16, 0},
    {"cx", RegClass::gp16, 1},  {"dx", RegClass::gp16, 2},  {"bx", RegClass::gp16, 3},
    {"sp", RegClass::gp16, 4},  {"bp", RegClass::gp16, 5},  {"si", RegClass::gp16, 6},
    {"di", RegClass::gp16, 7},  {"eax", RegClass::gp32, 0}, {"ecx", RegClass::gp32, 1},
    {"edx", RegClass::gp32, 2}, {"ebx", RegClass::gp32, 3}, {"esp", RegClass::gp32, 4},
    {"ebp", RegClass::gp32, 5}, {"esi", RegClass::gp32, 6}, {"edi", RegClass::gp32, 7},
    {"es", RegClass::seg, 0},   {"cs", RegClass::seg, 1},   {"ss", RegClass::seg, 2},
    {"ds", RegClass::seg, 3},   {"fs", RegClass::seg, 4},   {"gs", RegClass::seg, 5},
    {"st", RegClass::st, 0},
};

constexpr int SEGMENT_REGISTER_COUNT = 6;

// The numbers of the segment registers that an address takes by default, in the x86
// encoding: ES for a string's destination, SS through BP or SP, DS otherwise.
constexpr int SEGMENT_ES = 0, SEGMENT_SS = 2, SEGMENT_DS = 3;

// The numbers of the general registers that an address names specially, in the
// x86 encoding (the same for their 32-bit registers: REG_SP is esp too).
constexpr int REG_BX = 3, REG_SP = 4, REG_BP = 5, REG_SI = 6, REG_DI = 7;

// The name of general register number (0 to 7) of class gp8, gp16 or gp32, or of
// segment register number (0 to 5, "?" above) for class seg.
constexpr const char* register_name(RegClass cls, int number) {
    switch (cls) {
    case RegClass::gp8: return REGISTER_NAMES[number & 7].name;
    case RegClass::gp16: return REGISTER_NAMES[8 + (number & 7)].name;
    case RegClass::gp32: return REGISTER_NAMES[16 + (number & 7)].name;
    case RegClass::seg: return number < SEGMENT_REGISTER_COUNT ? REGISTER_NAMES[24 + number].name : "?";
    case RegClass::cr:
    case RegClass::dr:
    case RegClass::tr:
    case RegClass::st: break;
    }
    return "?";
}

// 1, 2 or 4 bytes for a general register class, 0 for any other class.
constexpr int register_size_bytes(RegClass cls) {
    return cls == RegClass::gp8 ? 1 : cls == RegClass::gp16 ? 2 : cls == RegClass::gp32 ? 4 : 0;
}

// Sizes in bytes, as the size words name them; SIZE_NONE when a line gives none.
enum : int { SIZE_NONE = 0, SIZE_BYTE = 1, SIZE_WORD = 2, SIZE_DWORD = 4, SIZE_FWORD = 6,
             SIZE_QWORD = 8, SIZE_TBYTE = 10 };

// The size in bytes that a size word names (byte, word ... tbyte, and tword for
// tbyte), or SIZE_NONE.
int size_word_bytes(std::string_view word);

// What a word means of its own to the listing and the assembler, whatever a set
// names: "a data word (db, dw, dd)", "a size word", "a word before an operand
// (ptr, short, near, far)" or "a register name"; nullptr for any other word. A
// mnemonic of one of these would list a valid instruction as data or as an
// operand. Either case.
const char* reserved_word_kind(std::string_view word);

// "byte" ... "tbyte", the size word of size_bytes; "" for a size that no size word
// names.
const char* size_word(int size_bytes);

// "byte ptr " ... "tbyte ptr ", the words before a memory operand of size_bytes;
// "" for a size that no size word names.
const char* size_ptr_words(int size_bytes);

// "a byte", "a word", "a doubleword" ..., for messages.
const char* size_in_words(int size_bytes);

}  // namespace opforge::consumer
