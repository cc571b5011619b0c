#include "consumer/check/record_check.h"

#include <Zydis/Zydis.h>

#include <algorithm>
#include <cctype>

#include "base/numbers.h"
#include "base/text_case.h"
#include "consumer/disasm/decoder.h"
#include "consumer/syntax.h"

namespace opforge::workbench {

namespace {

using consumer::Decoded;
using consumer::OperandItem;
using consumer::OperandKind;
using consumer::RegClass;

uint64_t modulo_bits(uint64_t value, unsigned bits) { return bits >= 64 ? value : value & ((uint64_t{1} << bits) - 1); }

RecordOperand register_operand(std::string name) {
    RecordOperand op;
    op.kind = RecordOperand::reg;
    op.name = std::move(name);
    return op;
}

RecordOperand value_operand(RecordOperand::Kind kind, uint64_t value) {
    RecordOperand op;
    op.kind = kind;
    op.value = value;
    return op;
}

std::string general_register(unsigned bits, int number) {
    return consumer::register_name(bits == 8 ? RegClass::gp8 : bits == 32 ? RegClass::gp32 : RegClass::gp16, number);
}

std::string numbered(const char* stem, int number) { return stem + std::to_string(number); }

// The registers of the eight 16-bit r/m forms, base first: [bx+si] ... [bx].
const char* const BASES_16[] = {"bx", "bx", "bp", "bp", "si", "di", "bp", "bx"};
const char* const INDEXES_16[] = {"si", "di", "si", "di", "", "", "", ""};

// A memory operand: the ModR/M's (offset 0 then) or a moffs at offset. Without an
// override it addresses ss through bp, ebp or esp, ds otherwise.
RecordOperand memory_operand(const Decoded& d, bool moffs, uint32_t offset) {
    RecordOperand op;
    op.kind = RecordOperand::mem;
    const consumer::Memory& m = d.memory;
    bool address_32 = moffs ? d.address_32 : m.address_32;
    if (moffs) {
        op.value = offset;
    } else if (!m.address_32) {
        if (!m.direct) {
            op.base = BASES_16[m.rm];
            op.index = INDEXES_16[m.rm];
        }
        op.value = static_cast<uint64_t>(m.displacement);
    } else {
        if (m.base >= 0) op.base = consumer::register_name(RegClass::gp32, m.base);
        if (m.index >= 0) op.index = consumer::register_name(RegClass::gp32, m.index);
        op.value = static_cast<uint64_t>(m.displacement);
    }
    if (!op.index.empty()) op.scale = 1u << (moffs ? 0 : m.scale);
    op.value = modulo_bits(op.value, address_32 ? 32 : 16);
    bool stack = op.base == "bp" || op.base == "ebp" || op.base == "esp";
    op.segment = d.segment >= 0 ? consumer::register_name(RegClass::seg, d.segment) : stack ? "ss" : "ds";
    return op;
}

RecordOperand sized(RecordOperand op, unsigned bits) {
    op.bits = bits;
    return op;
}

// The address a jump goes to: after the instruction, plus the signed offset, in an
// instruction pointer of 16 bits, or of 32 under 66h.
uint64_t jump_target(const Decoded& d, int64_t offset) {
    return modulo_bits(d.address + d.length + static_cast<uint64_t>(offset), d.operand_32 ? 32 : 16);
}

RecordOperand our_operand(const Decoded& d, const OperandItem& item, size_t i) {
    unsigned bits = consumer::operand_bits(d, item.size);
    unsigned word = d.operand_32 ? 32 : 16;
    uint32_t v = d.values[i];
    int reg = d.modrm >> 3 & 7, rm = d.modrm & 7;
    switch (item.kind) {
    case OperandKind::rm: return d.memory.present ? sized(memory_operand(d, false, 0), bits) : register_operand(general_register(bits, rm));
    case OperandKind::m: return sized(memory_operand(d, false, 0), bits);
    case OperandKind::r: return register_operand(general_register(bits, reg));
    case OperandKind::rmreg: return register_operand(general_register(bits, rm));
    case OperandKind::segreg: return register_operand(consumer::register_name(RegClass::seg, reg));
    case OperandKind::cr: return register_operand(numbered("cr", reg));
    case OperandKind::dr: return register_operand(numbered("dr", reg));
    case OperandKind::tr: return register_operand(numbered("tr", reg));
    case OperandKind::r_add: return register_operand(general_register(bits, d.last_opcode & 7));
    case OperandKind::acc: return register_operand(general_register(bits, 0));
    case OperandKind::cl: return register_operand("cl");
    case OperandKind::dx: return register_operand("dx");
    case OperandKind::es: return register_operand("es");
    case OperandKind::cs: return register_operand("cs");
    case OperandKind::ss: return register_operand("ss");
    case OperandKind::ds: return register_operand("ds");
    case OperandKind::fs: return register_operand("fs");
    case OperandKind::gs: return register_operand("gs");
    case OperandKind::imm: return value_operand(RecordOperand::imm, modulo_bits(v, bits));
    case OperandKind::imms8:
        return value_operand(RecordOperand::imm, modulo_bits(static_cast<uint64_t>(int64_t{static_cast<int8_t>(v)}), word));
    case OperandKind::imm8_base: return value_operand(RecordOperand::imm, v);
    case OperandKind::one: return value_operand(RecordOperand::imm, 1);
    case OperandKind::three: return value_operand(RecordOperand::imm, 3);
    case OperandKind::moffs: return sized(memory_operand(d, true, v), bits);
    case OperandKind::rel8: return value_operand(RecordOperand::target, jump_target(d, static_cast<int8_t>(v)));
    case OperandKind::rel1632:
        return value_operand(RecordOperand::target,
                             jump_target(d, d.operand_32 ? int64_t{static_cast<int32_t>(v)} : int64_t{static_cast<int16_t>(v)}));
    case OperandKind::farimm: {
        RecordOperand op = value_operand(RecordOperand::pointer, v);
        op.selector = d.segments[i];
        return op;
    }
    case OperandKind::st: return register_operand("st0");
    case OperandKind::sti: return register_operand(numbered("st", rm));
    case OperandKind::unknown: break;
    }
    return {};
}

std::string zydis_register(ZydisRegister reg) {
    if (reg == ZYDIS_REGISTER_NONE) return "";
    return lower(ZydisRegisterGetString(reg));
}

RecordOperand zydis_operand(const ZydisDecodedInstruction& in, const ZydisDecodedOperand& o, uint32_t address) {
    switch (o.type) {
    case ZYDIS_OPERAND_TYPE_REGISTER: return register_operand(zydis_register(o.reg.value));
    case ZYDIS_OPERAND_TYPE_MEMORY: {
        RecordOperand op;
        op.kind = RecordOperand::mem;
        op.segment = zydis_register(o.mem.segment);
        op.base = zydis_register(o.mem.base);
        op.index = zydis_register(o.mem.index);
        op.scale = op.index.empty() ? 0 : o.mem.scale;
        op.value = modulo_bits(static_cast<uint64_t>(o.mem.disp.value), in.address_width);
        op.bits = o.size;
        return op;
    }
    case ZYDIS_OPERAND_TYPE_POINTER: {
        RecordOperand op = value_operand(RecordOperand::pointer, o.ptr.offset);
        op.selector = o.ptr.segment;
        return op;
    }
    case ZYDIS_OPERAND_TYPE_IMMEDIATE:
        if (o.imm.is_relative)
            return value_operand(RecordOperand::target,
                                 modulo_bits(address + in.length + o.imm.value.u, in.operand_width == 32 ? 32 : 16));
        // A signed immediate is sign-extended to the operand size (83h /0 ib, push imm8).
        return value_operand(RecordOperand::imm,
                             modulo_bits(o.imm.value.u, o.imm.is_signed ? std::max<unsigned>(o.size, in.operand_width) : o.size));
    default: return {};
    }
}

}  // namespace

Record our_record(const consumer::DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address) {
    Decoded d;
    consumer::decode_record(t, bytes, avail, address, d);
    Record r;
    r.valid = d.valid;
    r.length = d.length;
    if (!d.valid) return r;
    for (size_t i = 0; i < d.oplist->items.size(); ++i) r.operands.push_back(our_operand(d, d.oplist->items[i], i));
    return r;
}

Record zydis_record(const uint8_t* bytes, size_t avail, uint32_t address) {
    struct Setup {
        ZydisDecoder decoder;
        Setup() { ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16); }
    };
    static const Setup setup;
    ZydisDecodedInstruction in;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    Record r;
    r.length = 1;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&setup.decoder, bytes, avail, &in, operands))) return r;
    r.valid = true;
    r.length = in.length;
    for (size_t i = 0; i < in.operand_count_visible; ++i) r.operands.push_back(zydis_operand(in, operands[i], address));
    return r;
}

std::string to_string(const RecordOperand& op) {
    switch (op.kind) {
    case RecordOperand::reg: return op.name;
    case RecordOperand::imm: return "imm " + number_0x_text(op.value);
    case RecordOperand::target: return "target " + number_0x_text(op.value);
    case RecordOperand::pointer: return number_0x_text(op.selector) + ":" + number_0x_text(op.value);
    case RecordOperand::mem: {
        // Every part written, the displacement too when it is 0, and the size in
        // bits where it is known: "ss:[bp+si*1+0x0] 16".
        std::string s = op.segment;
        s += ":[";
        if (!op.base.empty()) {
            s += op.base;
            s += "+";
        }
        if (!op.index.empty()) {
            s += op.index;
            s += "*";
            s += std::to_string(op.scale);
            s += "+";
        }
        s += number_0x_text(op.value);
        s += "]";
        if (op.bits) {
            s += " ";
            s += std::to_string(op.bits);
        }
        return s;
    }
    }
    return "?";
}

std::string record_difference(const Record& ours, const Record& theirs) {
    auto both = [](const std::string& a, const std::string& b) {
        std::string s = a;
        s += " / ";
        s += b;
        return s;
    };
    if (ours.valid != theirs.valid) return both(ours.valid ? "valid" : "invalid", theirs.valid ? "valid" : "invalid");
    if (!ours.valid) return "";
    if (ours.length != theirs.length) return "length " + both(std::to_string(ours.length), std::to_string(theirs.length));
    size_t n = std::max(ours.operands.size(), theirs.operands.size());
    for (size_t i = 0; i < n; ++i) {
        std::string a = i < ours.operands.size() ? to_string(ours.operands[i]) : "none";
        RecordOperand other = i < theirs.operands.size() ? theirs.operands[i] : RecordOperand{};
        // A memory operand's size counts where the record names one: lea, bound,
        // sgdt and the coprocessor's state have none.
        if (i < ours.operands.size() && ours.operands[i].bits == 0) other.bits = 0;
        std::string b = i < theirs.operands.size() ? to_string(other) : "none";
        if (a != b) return "operand " + std::to_string(i + 1) + ": " + both(a, b);
    }
    return "";
}

}  // namespace opforge::workbench
