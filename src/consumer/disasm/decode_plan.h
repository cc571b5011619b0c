// The tables as a decoder steps through them: a few bytes for each position and a
// summary of each operand list, made once from the tables the include reader hands
// over. Decoding one instruction then reads a handful of small rows that stay in the
// cache, and no string or list of items.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "consumer/include/operand_items.h"
#include "consumer/include/reader.h"

namespace opforge::consumer {

// What a position does with the byte that reached it.
enum class StepKind : uint8_t {
    free,         // no instruction: a free number or item 000h
    instruction,  // an operand list: the opcode is complete
    escape_0f,    // 0Fh: the next byte picks one of 256 positions
    group,        // the reg field of the ModR/M byte picks one of 8
    coprocessor,  // the reg field and mod 3 pick one of 16
    fp_group,     // the r/m field picks one of 8 (a coprocessor register form)
    prefix,
    unfollowed,   // a kind the decoder does not follow
};

// What the text of an instruction at a position needs to know of its mnemonic.
enum MnemonicFlags : uint8_t {
    O_SUFFIX_REQUIRED = 1,   // the mnemonic takes w or d by the operand size
    O_SUFFIX_ALLOWED = 2,    // d under 66h when no operand shows the size
    A_SUFFIX_ALLOWED = 4,    // d under 67h
    OSIZE_ALTERNATE = 8,     // another name under 66h (ltabo)
    ASIZE_ALTERNATE = 16,    // another name under 67h (ltaba)
};

// The longest shown mnemonic that DecodePlan::names holds; the pool ends in as many
// spare bytes, so that a name is copied as one block of this size.
constexpr size_t NAME_BLOCK = 16;
constexpr uint8_t LONG_NAME = 255;

struct DecodeStep {
    StepKind kind = StepKind::free;
    uint8_t cpu = 0;         // the CPU level
    bool lockable = false;   // listed in locktab
    bool wait_form = false;  // has a WAIT form (wtab)
    // The first of the positions a dispatch leads to, the operand list of an
    // instruction, or a prefix's flags.
    uint16_t value = 0;
    uint8_t mnemonic_flags = 0;
    uint8_t name_length = 0;  // of the shown mnemonic; LONG_NAME: longer than NAME_BLOCK
                              // and not in the pool, read from the position
    uint32_t name_offset = 0;  // of the shown mnemonic in DecodePlan::names
};

struct PlannedItem {
    OperandKind kind = OperandKind::unknown;
    OperandSize size = OperandSize::none;
    ImmediateBytes immediate = ImmediateBytes::none;
};

struct OplistPlan {
    bool decodable = false;    // all items known, at most MAX_OPERANDS of them
    bool takes_modrm = false;  // an item comes from the ModR/M byte
    bool ignores_mod = false;  // an OP_RMREG: a register whatever the mod field says
    bool shows_size = false;   // a general register or a sized memory item shows the operand size
    // A general register item whose size may be none that a register has (far,
    // s64, s80, none), so that the sizes must be checked for each instruction.
    bool checks_register_size = false;
    bool needs_memory = false;     // an OP_M: the ModR/M byte must name memory
    bool names_segment = false;    // an OP_SEGREG: the reg field must name one of the six
    bool modrm_memory = false;     // a ModR/M item may be memory, which a lock needs
    uint8_t count = 0;
    PlannedItem items[MAX_OPERANDS];
    // The one item with an immediate, an offset or a target (0 when none has one), and
    // the bytes of that value by the operand size (66h), the address size (67h) and the
    // W bit; 0 bytes when no item reads a value. VALUES_ITEM_BY_ITEM where the items
    // must be read one by one: two values, a far pointer, or a size no value has.
    uint8_t value_item = 0;
    uint8_t value_bytes[2][2][2] = {};
};

constexpr uint8_t VALUES_ITEM_BY_ITEM = 0xFF;

// The bytes of an item's immediate, offset or target by the operand size (66h), the
// address size (67h), the W bit and whether the ModR/M byte names memory: 0 for an
// item without any, VALUES_ITEM_BY_ITEM for a size that no value has.
constexpr uint8_t value_bytes(const PlannedItem& item, bool operand_32, bool address_32, bool w_bit, bool memory) {
    switch (item.immediate) {
    case ImmediateBytes::none: return 0;
    case ImmediateBytes::one: return 1;
    case ImmediateBytes::item_size: {
        unsigned bits = operand_bits_by(item.size, operand_32, w_bit, memory);
        return bits == 8 || bits == 16 || bits == 32 ? static_cast<uint8_t>(bits / 8) : VALUES_ITEM_BY_ITEM;
    }
    case ImmediateBytes::operand_size: return operand_32 ? 4 : 2;
    case ImmediateBytes::address_size: return address_32 ? 4 : 2;
    }
    return VALUES_ITEM_BY_ITEM;
}

// 82h is the 8086's second encoding of the 80h group (r/m8, imm8), valid outside
// 64-bit mode and met in real programs. The tables list the group once, at 80h, so
// a free 82h is read there; its last opcode byte keeps it a byte operation.
constexpr uint8_t GROUP1_ALIAS = 0x82;
constexpr uint8_t GROUP1 = 0x80;

// An instruction found by its first byte alone, or by its first byte and the reg field
// of the ModR/M byte after it (a group), with what its length takes when no prefix
// comes before it: most instructions of real and random code are such, and are
// decoded by one row of this and no walk through the steps.
struct OneByteForm {
    bool known = false;        // false: decoded the general way (prefix, escape, none ...)
    bool has_modrm = false;    // a group, or a list with a ModR/M item
    bool ignores_mod = false;  // as OplistPlan::ignores_mod
    bool checks = false;       // the ModR/M byte must be checked (register sizes, memory, segment)
    uint8_t value_item = 0;    // as OplistPlan::value_item
    uint8_t value_bytes = 0;   // of that value without prefixes, with the opcode's W bit
    uint16_t position = 0;
};

// The rows of OneByteForm by the first byte times 8 plus the reg field of the next.
constexpr size_t ONE_BYTE_FORMS = 256 * 8;

struct DecodePlan {
    std::vector<DecodeStep> steps;    // by unsqueezed number; empty for tables that were not read
    std::array<OneByteForm, ONE_BYTE_FORMS> one_byte_forms{};  // none known when steps is empty
    std::vector<OplistPlan> oplists;  // as IncludeTables::oplists
    std::string names;                // the positions' shown mnemonics one after the other
    size_t longest_name = 0;          // of all shown mnemonics, the alternates' too
};

// The position that the first byte b of an instruction leads to: b itself, or the
// 80h group for a free 82h.
inline unsigned first_step(const DecodePlan& plan, unsigned b) {
    return b == GROUP1_ALIAS && plan.steps[b].kind == StepKind::free ? GROUP1 : b;
}

// The plan of tables whose positions and operand lists are complete.
DecodePlan plan_decoding(const IncludeTables& tables);

// The tables of an include file with the plan the disassembler decodes by, made once.
struct DisasmTables : IncludeTables {
    explicit DisasmTables(IncludeTables tables)
        : IncludeTables(std::move(tables)), decode_plan(plan_decoding(*this)) {}
    DecodePlan decode_plan;
};

}  // namespace opforge::consumer
