// The OP_ items of an operand list: a kind, optionally followed by "+" and a size.
// docs/operands.md gives the meaning of each name.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/syntax.h"

namespace opforge::consumer {

enum class OperandKind : uint8_t {
    rm, m, r, rmreg, segreg, cr, dr, tr,        // ModR/M operands
    r_add, acc, cl, dx, es, cs, ss, ds, fs, gs,  // registers named by the opcode
    imm, imms8, imm8_base, one, three, moffs,    // immediates and constants
    rel8, rel1632, farimm,                       // jumps
    st, sti,                                     // coprocessor registers
    unknown,                                     // a name this consumer does not define
};

// How a kind stands with a size item: some need one, some take none, OP_M either.
enum class Sizing : uint8_t { required, forbidden, optional };

// The bytes of an immediate, offset or target that follow the opcode for a kind.
enum class ImmediateBytes : uint8_t {
    none,
    one,           // imm8, a short jump's displacement
    item_size,     // the size of the item: OP_IMM+OP_8 one byte, +OP_ALL the operation's
    operand_size,  // 2 or 4 by the operand size: near targets, far pointers' offsets
    address_size,  // 2 or 4 by the address size: the offset of a moffs
};

// Which part of the instruction an operand's value comes from.
enum class OperandSource : uint8_t {
    modrm_rm,           // the ModR/M r/m field: a register under mod 3, else an address
    modrm_rm_register,  // the r/m field as a register whatever mod says: mov cr0,eax; st(i)
    modrm_reg,          // the ModR/M reg field
    opcode_register,    // the low three bits of the last opcode byte: inc ax, push si
    immediate,          // immediate bytes after the opcode and any address
    offset,             // an offset of the address size after the opcode, the moffs address
    relative,           // a displacement from the next instruction: a jump's target
    far_pointer,        // an offset of the operand size, then a 16-bit segment
    fixed_register,     // no bytes: the register the kind names (al/ax/eax, cl, dx, es ... gs, st)
    constant,           // no bytes: the number the kind names (1, 3)
    none,               // a kind this consumer does not define
};

// The facts about a kind that the reader, the decoder, the text and the assembler
// share, one row per kind in the order of OperandKind.
struct OperandKindFacts {
    const char* name;  // as operand lists write it, "OP_RM"
    OperandKind kind;
    Sizing sizing;
    bool takes_modrm;       // the operand needs a ModR/M byte (st(i)'s was read to reach its row)
    bool may_be_memory;     // the operand can be a memory reference
    bool general_register;  // the operand can name a general register by number
    bool special_register;  // a register of register_class: segment, control ... st
    RegClass register_class;
    ImmediateBytes immediate;
    OperandSource source;
    int8_t fixed;  // the register number or the number a fixed kind names; -1 for others
};

namespace kind_rows {
using S = Sizing;
using I = ImmediateBytes;
using RC = RegClass;
using OS = OperandSource;
constexpr OperandKindFacts KIND_FACTS[] = {
    // name          kind                    sizing        modrm  memory gen    special class     immediate        source                 fixed
    {"OP_RM",        OperandKind::rm,        S::required,  true,  true,  true,  false, RC::gp16, I::none,         OS::modrm_rm,          -1},
    {"OP_M",         OperandKind::m,         S::optional,  true,  true,  false, false, RC::gp16, I::none,         OS::modrm_rm,          -1},
    {"OP_R",         OperandKind::r,         S::required,  true,  false, true,  false, RC::gp16, I::none,         OS::modrm_reg,         -1},
    {"OP_RMREG",     OperandKind::rmreg,     S::required,  true,  false, true,  false, RC::gp16, I::none,         OS::modrm_rm_register, -1},
    {"OP_SEGREG",    OperandKind::segreg,    S::forbidden, true,  false, false, true,  RC::seg,  I::none,         OS::modrm_reg,         -1},
    {"OP_CR",        OperandKind::cr,        S::forbidden, true,  false, false, true,  RC::cr,   I::none,         OS::modrm_reg,         -1},
    {"OP_DR",        OperandKind::dr,        S::forbidden, true,  false, false, true,  RC::dr,   I::none,         OS::modrm_reg,         -1},
    {"OP_TR",        OperandKind::tr,        S::forbidden, true,  false, false, true,  RC::tr,   I::none,         OS::modrm_reg,         -1},
    {"OP_R_ADD",     OperandKind::r_add,     S::required,  false, false, true,  false, RC::gp16, I::none,         OS::opcode_register,   -1},
    {"OP_ACC",       OperandKind::acc,       S::required,  false, false, true,  false, RC::gp16, I::none,         OS::fixed_register,     0},
    {"OP_CL",        OperandKind::cl,        S::forbidden, false, false, false, false, RC::gp8,  I::none,         OS::fixed_register,     1},
    {"OP_DX",        OperandKind::dx,        S::forbidden, false, false, false, false, RC::gp16, I::none,         OS::fixed_register,     2},
    {"OP_ES",        OperandKind::es,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     0},
    {"OP_CS",        OperandKind::cs,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     1},
    {"OP_SS",        OperandKind::ss,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     2},
    {"OP_DS",        OperandKind::ds,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     3},
    {"OP_FS",        OperandKind::fs,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     4},
    {"OP_GS",        OperandKind::gs,        S::forbidden, false, false, false, true,  RC::seg,  I::none,         OS::fixed_register,     5},
    {"OP_IMM",       OperandKind::imm,       S::required,  false, false, false, false, RC::gp16, I::item_size,    OS::immediate,         -1},
    {"OP_IMMS8",     OperandKind::imms8,     S::forbidden, false, false, false, false, RC::gp16, I::one,          OS::immediate,         -1},
    {"OP_IMM8_BASE", OperandKind::imm8_base, S::forbidden, false, false, false, false, RC::gp16, I::one,          OS::immediate,         -1},
    {"OP_1",         OperandKind::one,       S::forbidden, false, false, false, false, RC::gp16, I::none,         OS::constant,           1},
    {"OP_3",         OperandKind::three,     S::forbidden, false, false, false, false, RC::gp16, I::none,         OS::constant,           3},
    {"OP_MOFFS",     OperandKind::moffs,     S::required,  false, true,  false, false, RC::gp16, I::address_size, OS::offset,            -1},
    {"OP_REL8",      OperandKind::rel8,      S::forbidden, false, false, false, false, RC::gp16, I::one,          OS::relative,          -1},
    {"OP_REL1632",   OperandKind::rel1632,   S::forbidden, false, false, false, false, RC::gp16, I::operand_size, OS::relative,          -1},
    {"OP_FARIMM",    OperandKind::farimm,    S::forbidden, false, false, false, false, RC::gp16, I::operand_size, OS::far_pointer,       -1},
    {"OP_ST",        OperandKind::st,        S::forbidden, false, false, false, true,  RC::st,   I::none,         OS::fixed_register,     0},
    {"OP_STI",       OperandKind::sti,       S::forbidden, false, false, false, true,  RC::st,   I::none,         OS::modrm_rm_register, -1},
    // A name this consumer does not define: no row of its own takes it.
    {nullptr,        OperandKind::unknown,   S::forbidden, false, false, false, false, RC::gp16, I::none,         OS::none,              -1},
};
}  // namespace kind_rows
using kind_rows::KIND_FACTS;

constexpr const OperandKindFacts& kind_facts(OperandKind kind) { return KIND_FACTS[static_cast<size_t>(kind)]; }

// near is the operand size of a near jump target; s1632_m16 a register of the
// operand size that is a word in memory.
enum class OperandSize : uint8_t { none, all, s1632, s8, s16, s32, s64, s80, far, near, s1632_m16 };

// The number of sizes, for tables indexed by one; s1632_m16 must stay the last size.
// operand_items.cc checks that every size but none has a name below this count.
constexpr size_t OPERAND_SIZE_COUNT = static_cast<size_t>(OperandSize::s1632_m16) + 1;

// The size in bits of an operand of the given size item: 8, 16, 32 and so on, 48 for
// a far pointer with a 32-bit offset, 0 for none; by the operand size (66h), the W
// bit and whether the ModR/M byte names memory.
constexpr unsigned operand_bits_by(OperandSize size, bool operand_32, bool w_bit, bool memory) {
    unsigned word = operand_32 ? 32 : 16;
    switch (size) {
    case OperandSize::all:
        // The W bit, bit 0 of the last opcode byte: set for the word (or doubleword)
        // form, clear for the byte form.
        return w_bit ? word : 8;
    case OperandSize::s1632:
    case OperandSize::near:
        return word;
    case OperandSize::s1632_m16:
        return memory ? 16 : word;
    case OperandSize::s8:
        return 8;
    case OperandSize::s16:
        return 16;
    case OperandSize::s32:
        return 32;
    case OperandSize::s64:
        return 64;
    case OperandSize::s80:
        return 80;
    case OperandSize::far:
        return word + 16;
    case OperandSize::none:
        break;
    }
    return 0;
}

// The most operands of an instruction; a list of more has a problem.
constexpr size_t MAX_OPERANDS = 4;

struct OperandItem {
    std::string text;  // as the list writes it, "OP_RM+OP_ALL"
    OperandKind kind = OperandKind::rm;
    OperandSize size = OperandSize::none;
};

// Reads one item; on failure returns false, says why in error and leaves the kind
// unknown.
bool parse_operand_item(std::string_view text, OperandItem& item, std::string& error);

}  // namespace opforge::consumer
