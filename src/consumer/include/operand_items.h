// The OP_ items of an operand list: a kind, optionally followed by "+" and a size.
// docs/operands.md gives the meaning of each name.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace opforge::consumer {

enum class OperandKind : uint8_t {
    rm, m, r, rmreg, segreg, cr, dr, tr,        // ModR/M operands
    r_add, acc, cl, dx, es, cs, ss, ds, fs, gs,  // registers named by the opcode
    imm, imms8, imm8_base, one, three, moffs,    // immediates and constants
    rel8, rel1632, farimm,                       // jumps
    st, sti,                                     // coprocessor registers
    unknown,                                     // a name this consumer does not define
};

// near is the operand size of a near jump target; s1632_m16 a register of the
// operand size that is a word in memory.
enum class OperandSize : uint8_t { none, all, s1632, s8, s16, s32, s64, s80, far, near, s1632_m16 };

struct OperandItem {
    std::string text;  // as the list writes it, "OP_RM+OP_ALL"
    OperandKind kind = OperandKind::rm;
    OperandSize size = OperandSize::none;
};

// Reads one item; on failure returns false, says why in error and leaves the kind
// unknown.
bool parse_operand_item(std::string_view text, OperandItem& item, std::string& error);

}  // namespace opforge::consumer
