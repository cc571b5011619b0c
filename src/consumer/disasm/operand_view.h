// One operand of a decoded record as what it names: a register by class and number,
// an address by its parts, a value, the target of a jump or call, or a far pointer.
// Worked out here alone, from the record and the operand's item, by the row of the
// item's kind (where its value comes from, which register class it names); the
// instruction text and the record compared with Zydis's read it, so that they agree
// on which register, which address and which target an operand is.
#pragma once

#include <cstddef>
#include <cstdint>

#include "consumer/disasm/decoded.h"
#include "consumer/include/operand_items.h"
#include "consumer/syntax.h"

namespace opforge::consumer {

// An address: an optional base and index register of its size, a scale and a
// displacement; no register at all for an address given as a number alone.
struct AddressView {
    uint8_t bits = 16;     // 16 or 32: the size of its registers and of its arithmetic
    int8_t segment = -1;   // the override, 0 ES .. 5 GS; -1 for none
    int8_t form_16 = -1;   // the r/m field of a 16-bit form with registers ([bx+si] ...), -1 for others
    int8_t base = -1;      // register numbers of the bits' class, -1 for none
    int8_t index = -1;
    uint8_t scale = 0;     // index times 1 << scale
    bool has_displacement = false;
    int64_t displacement = 0;  // signed beside a register, unsigned alone
};

// The registers of the eight 16-bit r/m forms: [bx+si], [bx+di], [bp+si], [bp+di],
// [si], [di], [bp] (or [disp16] under mod 0), [bx].
struct AddressForm16 {
    int8_t base;
    int8_t index;
};
inline constexpr AddressForm16 ADDRESS_FORMS_16[8] = {
    {REG_BX, REG_SI}, {REG_BX, REG_DI}, {REG_BP, REG_SI}, {REG_BP, REG_DI},
    {REG_SI, -1},     {REG_DI, -1},     {REG_BP, -1},     {REG_BX, -1},
};

// The segment register number an address reads: its override, else SS through BP,
// EBP or ESP and DS otherwise.
constexpr int addressed_segment(const AddressView& a) {
    if (a.segment >= 0) return a.segment;
    return a.base == REG_BP || a.base == REG_SP ? SEGMENT_SS : SEGMENT_DS;
}

struct OperandView {
    enum Type : uint8_t { none, reg, mem, imm, target, far_pointer };
    Type type = none;
    RegClass reg_class = RegClass::gp16;  // reg
    int8_t number = 0;                    // reg: its number in its class
    bool indexed = false;                 // reg: st(i), where a plain st names the top
    unsigned bits = 0;                    // reg, mem: the operand's size (0 where none is given)
    uint32_t value = 0;                   // imm; target: where it goes; far_pointer: the offset
    uint16_t selector = 0;                // far_pointer: its segment word
    AddressView address;                  // mem
};

// The address a jump or call goes to: after the instruction, plus the signed offset,
// in an instruction pointer of 16 bits, or of 32 under 66h.
constexpr uint32_t jump_target(const Decoded& d, int64_t offset) {
    uint32_t target = static_cast<uint32_t>(d.address + d.length + static_cast<uint64_t>(offset));
    return d.operand_32 ? target : target & 0xFFFF;
}

// The address of the ModR/M byte's memory operand.
[[gnu::always_inline]] inline AddressView modrm_address(const Decoded& d) {
    const Memory& m = d.memory;
    AddressView a;
    a.bits = m.address_32 ? 32 : 16;
    a.segment = static_cast<int8_t>(d.segment);
    a.has_displacement = m.has_displacement;
    a.displacement = m.displacement;
    if (m.address_32) {
        a.base = static_cast<int8_t>(m.base);
        a.index = static_cast<int8_t>(m.index);
        a.scale = static_cast<uint8_t>(m.scale);
    } else if (!m.direct) {
        a.form_16 = static_cast<int8_t>(m.rm & 7);
        a.base = ADDRESS_FORMS_16[m.rm & 7].base;
        a.index = ADDRESS_FORMS_16[m.rm & 7].index;
    }
    return a;
}

// The class of a general register of that many bits; gp16 for a size no register has.
// Looked up, as the text asks it for nearly every register.
inline constexpr RegClass GENERAL_CLASS_BY_BYTES[16] = {
    RegClass::gp16, RegClass::gp8,  RegClass::gp16, RegClass::gp16, RegClass::gp32, RegClass::gp16,
    RegClass::gp16, RegClass::gp16, RegClass::gp16, RegClass::gp16, RegClass::gp16, RegClass::gp16,
    RegClass::gp16, RegClass::gp16, RegClass::gp16, RegClass::gp16,
};
constexpr RegClass general_register_class(unsigned bits) { return GENERAL_CLASS_BY_BYTES[bits / 8 & 15]; }

// Operand i of record d, whose item is of kind and size.
[[gnu::always_inline]] inline OperandView operand_view(const Decoded& d, OperandKind kind, OperandSize size, size_t i) {
    const OperandKindFacts& facts = kind_facts(kind);
    OperandView op;
    op.bits = operand_bits(d, size);
    uint32_t v = d.values[i];
    int number = 0;  // of the register it names
    switch (facts.source) {
    case OperandSource::modrm_rm:
        if (d.memory.present) {
            op.type = OperandView::mem;
            op.address = modrm_address(d);
            return op;
        }
        number = d.modrm & 7;
        break;
    case OperandSource::modrm_rm_register: number = d.modrm & 7; break;
    case OperandSource::modrm_reg: number = d.modrm >> 3 & 7; break;
    case OperandSource::opcode_register: number = d.last_opcode & 7; break;
    case OperandSource::fixed_register: number = facts.fixed; break;
    case OperandSource::immediate:
        op.type = OperandView::imm;
        op.value = v;
        // A sign-extended byte is a value of the operand size.
        if (kind == OperandKind::imms8) {
            op.value = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
            if (!d.operand_32) op.value &= 0xFFFF;
        }
        return op;
    case OperandSource::constant:
        op.type = OperandView::imm;
        op.value = static_cast<uint32_t>(facts.fixed);
        return op;
    case OperandSource::offset:
        op.type = OperandView::mem;
        op.address.bits = d.address_32 ? 32 : 16;
        op.address.segment = static_cast<int8_t>(d.segment);
        op.address.has_displacement = true;
        op.address.displacement = v;
        return op;
    case OperandSource::relative: {
        // A short jump's displacement is a signed byte, a near one a signed word or
        // doubleword by the operand size.
        int64_t offset = facts.immediate == ImmediateBytes::one ? int64_t{static_cast<int8_t>(v)}
                         : d.operand_32                       ? int64_t{static_cast<int32_t>(v)}
                                                              : int64_t{static_cast<int16_t>(v)};
        op.type = OperandView::target;
        op.value = jump_target(d, offset);
        return op;
    }
    case OperandSource::far_pointer:
        op.type = OperandView::far_pointer;
        op.value = v;
        op.selector = d.segments[i];
        return op;
    case OperandSource::none: return op;
    }
    op.type = OperandView::reg;
    op.reg_class = facts.general_register ? general_register_class(op.bits) : facts.register_class;
    op.number = static_cast<int8_t>(number);
    op.indexed = op.reg_class == RegClass::st && facts.source != OperandSource::fixed_register;
    return op;
}

}  // namespace opforge::consumer
