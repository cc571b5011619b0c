// What the line assembler reads from one line of Intel-syntax assembly: the
// words before the operands and each operand as a plain record.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "consumer/asm/inline_vector.h"
#include "consumer/asm/verdict.h"
#include "consumer/include/reader.h"
#include "consumer/syntax.h"

namespace opforge::consumer {

struct Register {
    RegClass cls = RegClass::gp16;
    int num = 0;           // the number in the x86 encoding: AX 0, CX 1 ... ES 0, CS 1 ...
    bool indexed = false;  // a coprocessor register written with its index, st(0), not st
};

struct MemRef {
    int size_bytes = SIZE_NONE;
    bool far = false;            // "far" before the operand: a far pointer in memory
    bool near = false;           // "near" before the operand: a near jump target in memory
    int segment = -1;            // override 0..5, -1 for none
    int address_size_bits = 0;   // 16 or 32 when registers fix it, 0 for an offset alone
    int base = -1;               // register numbers, -1 for none
    int index = -1;
    int scale = 1;
    int64_t disp = 0;
    bool has_disp = false;  // a number stands in the brackets, +0 included
};

enum class ArgKind { reg, mem, imm, far_imm };

// The value of a constant expression. One made by NOT, AND, OR or XOR is a pattern
// of bits, kept as a signed 32-bit number: it fits an operand when its bits above
// the operand's size are all zeros or all ones (not 80h is 7Fh in a byte, 0FF7Fh
// in a word).
struct Constant {
    int64_t value = 0;
    bool bit_pattern = false;
};

enum class JumpHint { none, short_jump, near_jump, far_jump };

struct Argument {
    ArgKind kind = ArgKind::imm;
    Register reg;
    MemRef mem;
    int64_t value = 0;     // an immediate, a jump target, or the offset of seg:ofs
    bool bit_pattern = false;  // value is a pattern of bits (see Constant)
    uint32_t segment = 0;  // the segment of seg:ofs
    int size_bytes = SIZE_NONE;  // "word 5": the size written before an immediate
    JumpHint hint = JumpHint::none;
};

// A line keeps as many operands in place as an operand list may have items, more
// on the heap.
using Operands = InlineVector<Argument, MAX_OPERANDS>;

struct ParsedLine {
    std::vector<std::string> prefixes;  // upper case, in line order
    std::string mnemonic;               // upper case; empty for a prefix alone
    Operands operands;
    bool empty = false;                 // nothing but blanks or a comment
    int data_size = 0;                  // db 1, dw 2, dd 4: a data line, its values in data
    std::vector<Constant> data;
};

// Whether a word in upper case is a prefix (LOCK, REP, ES ...): a plain function
// and what it reads (the tables, and what it keeps of the words asked), called for
// the first words of every line.
struct PrefixTest {
    bool (*holds)(void* context, std::string_view word);
    void* context = nullptr;
};

// Reads one line at address, the value of $; throws a Verdict of Refusal::syntax
// whose message says where, with the word read as the mnemonic when the fault lies
// after it. A leading word for which is_prefix holds is a prefix (lock, rep ...)
// and the next word is read as the mnemonic.
ParsedLine parse_asm_line(std::string_view line, PrefixTest is_prefix, uint32_t address);

}  // namespace opforge::consumer
