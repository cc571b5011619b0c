// The OP_ items of an operand list: a kind, optionally followed by "+" and a size.
// docs/operands.md gives the meaning of each name.
#pragma once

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

// The facts about a kind that the reader, the decoder, the text and the assembler
// share, one row per kind in the order of OperandKind.
struct OperandKindFacts {
    const char* name;  // as operand lists write it, "OP_RM"
    OperandKind kind;
    Sizing sizing;
    bool takes_modrm;       // the operand comes from the ModR/M byte
    bool may_be_memory;     // the operand can be a memory reference
    bool general_register;  // the operand can name a general register by number
    bool special_register;  // a register of register_class: segment, control ... st
    RegClass register_class;
    ImmediateBytes immediate;
};

namespace kind_rows {
using S = Sizing;
using I = ImmediateBytes;
using RC = RegClass;
constexpr OperandKindFacts KIND_FACTS[] = {
    // name           kind                      sizing       modrm  memory general special class     immediate
    {"OP_RM",        OperandKind::rm,        S::required,  true,  true,  true,  false, RC::gp16, I::none},
    {"OP_M",         OperandKind::m,         S::optional,  true,  true,  false, false, RC::gp16, I::none},
    {"OP_R",         OperandKind::r,         S::required,  true,  false, true,  false, RC::gp16, I::none},
    {"OP_RMREG",     OperandKind::rmreg,     S::required,  true,  false, true,  false, RC::gp16, I::none},
    {"OP_SEGREG",    OperandKind::segreg,    S::forbidden, true,  false, false, true,  RC::seg,  I::none},
    {"OP_CR",        OperandKind::cr,        S::forbidden, true,  false, false, true,  RC::cr,   I::none},
    {"OP_DR",        OperandKind::dr,        S::forbidden, true,  false, false, true,  RC::dr,   I::none},
    {"OP_TR",        OperandKind::tr,        S::forbidden, true,  false, false, true,  RC::tr,   I::none},
    {"OP_R_ADD",     OperandKind::r_add,     S::required,  false, false, true,  false, RC::gp16, I::none},
    {"OP_ACC",       OperandKind::acc,       S::required,  false, false, true,  false, RC::gp16, I::none},
    {"OP_CL",        OperandKind::cl,        S::forbidden, false, false, false, false, RC::gp8,  I::none},
    {"OP_DX",        OperandKind::dx,        S::forbidden, false, false, false, false, RC::gp16, I::none},
    {"OP_ES",        OperandKind::es,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_CS",        OperandKind::cs,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_SS",        OperandKind::ss,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_DS",        OperandKind::ds,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_FS",        OperandKind::fs,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_GS",        OperandKind::gs,        S::forbidden, false, false, false, true,  RC::seg,  I::none},
    {"OP_IMM",       OperandKind::imm,       S::required,  false, false, false, false, RC::gp16, I::item_size},
    {"OP_IMMS8",     OperandKind::imms8,     S::forbidden, false, false, false, false, RC::gp16, I::one},
    {"OP_IMM8_BASE", OperandKind::imm8_base, S::forbidden, false, false, false, false, RC::gp16, I::one},
    {"OP_1",         OperandKind::one,       S::forbidden, false, false, false, false, RC::gp16, I::none},
    {"OP_3",         OperandKind::three,     S::forbidden, false, false, false, false, RC::gp16, I::none},
    {"OP_MOFFS",     OperandKind::moffs,     S::required,  false, true,  false, false, RC::gp16, I::address_size},
    {"OP_REL8",      OperandKind::rel8,      S::forbidden, false, false, false, false, RC::gp16, I::one},
    {"OP_REL1632",   OperandKind::rel1632,   S::forbidden, false, false, false, false, RC::gp16, I::operand_size},
    {"OP_FARIMM",    OperandKind::farimm,    S::forbidden, false, false, false, false, RC::gp16, I::operand_size},
    {"OP_ST",        OperandKind::st,        S::forbidden, false, false, false, true,  RC::st,   I::none},
    {"OP_STI",       OperandKind::sti,       S::forbidden, false, false, false, true,  RC::st,   I::none},
    // A name this consumer does not define: no row of its own takes it.
    {nullptr,        OperandKind::unknown,   S::forbidden, false, false, false, false, RC::gp16, I::none},
};
}  // namespace kind_rows
using kind_rows::KIND_FACTS;

constexpr const OperandKindFacts& kind_facts(OperandKind kind) { return KIND_FACTS[static_cast<size_t>(kind)]; }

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
