/*
 * Puts our decoded instruction and Zydis's into one neutral form, a Record of operands, and finds
 * the first point where two such records part. Our side goes through the operand views and Zydis's
 * through its decoded operands; both are brought to the same register names, the same widths and
 * explicit segments. The comparison is then made on the text of each operand, so to_string settles
 * what counts as a difference as well as how it is shown.
 */
#include "consumer/check/record_check.h"

#include <Zydis/Zydis.h>

#include <algorithm>
#include <cctype>

#include "base/numbers.h"
#include "base/text_case.h"
#include "consumer/disasm/decoder.h"
#include "consumer/disasm/operand_view.h"
#include "consumer/syntax.h"

namespace opforge::workbench {

namespace {

using consumer::Decoded;
using consumer::OperandItem;
using consumer::OperandView;
using consumer::RegClass;

// Shifting a 64-bit value by 64 is undefined in C++, hence the separate case. At 16 bits,
// 0FFFFFFFEh becomes 0FFFEh.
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

// A register as Zydis names it: "ax", "es", "cr0", "st1" (the top of the stack is st0).
std::string register_text(const OperandView& op) {
    switch (op.reg_class) {
    case RegClass::cr: return "cr" + std::to_string(op.number);
    case RegClass::dr: return "dr" + std::to_string(op.number);
    case RegClass::tr: return "tr" + std::to_string(op.number);
    case RegClass::st: return "st" + std::to_string(op.number);
    default: return consumer::register_name(op.reg_class, op.number);
    }
}

// A memory operand with every part named; its displacement modulo the address size.
RecordOperand memory_operand(const consumer::AddressView& a, unsigned bits) {
    RecordOperand op;
    op.kind = RecordOperand::mem;
    op.bits = bits;
    RegClass cls = consumer::general_register_class(a.bits);
    // A negative number means that the part is absent; its name then stays empty, as
    // zydis_register gives it for no register.
    if (a.base >= 0) op.base = consumer::register_name(cls, a.base);
    if (a.index >= 0) {
        op.index = consumer::register_name(cls, a.index);
        // The view holds the scale as a power of two, while Zydis gives the factor: 2 here becomes
        // 4.
        op.scale = 1u << a.scale;
    }
    // The displacement is signed, so -2 with 16-bit addressing becomes 0FFFEh, the form in which
    // Zydis's is reduced too.
    op.value = modulo_bits(static_cast<uint64_t>(a.displacement), a.bits);
    // The segment is filled in even where no prefix names one, because Zydis reports the default
    // segment of a memory operand as well.
    op.segment = consumer::register_name(RegClass::seg, consumer::addressed_segment(a));
    return op;
}

RecordOperand our_operand(const Decoded& d, const OperandItem& item, size_t i) {
    // The item gives the operand's kind and size, and i its place in the list; the view combines
    // them with the decoded bytes.
    const OperandView op = consumer::operand_view(d, item.kind, item.size, i);
    switch (op.type) {
    case OperandView::reg: return register_operand(register_text(op));
    case OperandView::mem: return memory_operand(op.address, op.bits);
    case OperandView::imm: return value_operand(RecordOperand::imm, op.value);
    case OperandView::target: return value_operand(RecordOperand::target, op.value);
    case OperandView::far_pointer: {
        RecordOperand pointer = value_operand(RecordOperand::pointer, op.value);
        pointer.selector = op.selector;
        return pointer;
    }
    case OperandView::none: break;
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
        // Cleared without an index, so that the field agrees with our record, which sets a scale
        // only beside an index.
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
        // Zydis gives the distance from the end of the instruction, while our record holds the
        // target. For EB FE at 100h the sum is 100h + 2 - 2 = 100h; the reduction to the operand
        // width makes a 16-bit target wrap within its segment.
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
    // An invalid record keeps its length but has no operands, and the operand list is not touched,
    // so no use is made of it without a valid instruction.
    if (!d.valid) return r;
    for (size_t i = 0; i < d.oplist->items.size(); ++i) r.operands.push_back(our_operand(d, d.oplist->items[i], i));
    return r;
}

Record zydis_record(const uint8_t* bytes, size_t avail, uint32_t address) {
    struct Setup {
        // The decoder is set up once, on the first call, for 16-bit code and a 16-bit stack, and
        // is only read afterwards.
        ZydisDecoder decoder;
        Setup() { ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16); }
    };
    static const Setup setup;
    ZydisDecodedInstruction in;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    Record r;
    // What Zydis cannot decode is reported as an invalid record of one byte; both fields are
    // replaced only after a successful decode.
    r.length = 1;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&setup.decoder, bytes, avail, &in, operands))) return r;
    r.valid = true;
    r.length = in.length;
    // Zydis lists its hidden operands after the visible ones. They are left out, since the stack
    // pointer and stack memory of a plain push would otherwise count as extra operands.
    for (size_t i = 0; i < in.operand_count_visible; ++i) r.operands.push_back(zydis_operand(in, operands[i], address));
    return r;
}

// A field that is not written here is not compared either, so any new field of RecordOperand has
// to appear in this text to have an effect.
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
        // The scale is written only beside an index, so its value without one cannot make a
        // difference.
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

// Returns the first difference only, ours before theirs, and an empty string when the records
// agree. Validity comes first, then length, then the operands from left to right.
std::string record_difference(const Record& ours, const Record& theirs) {
    auto both = [](const std::string& a, const std::string& b) {
        std::string s = a;
        s += " / ";
        s += b;
        return s;
    };
    if (ours.valid != theirs.valid) return both(ours.valid ? "valid" : "invalid", theirs.valid ? "valid" : "invalid");
    // Two invalid records agree whatever their lengths.
    if (!ours.valid) return "";
    if (ours.length != theirs.length) return "length " + both(std::to_string(ours.length), std::to_string(theirs.length));
    // Running to the longer list sets a surplus operand against "none": where only ours has a
    // second operand the result reads like "operand 2: imm 0x5 / none".
    size_t n = std::max(ours.operands.size(), theirs.operands.size());
    for (size_t i = 0; i < n; ++i) {
        std::string a = i < ours.operands.size() ? to_string(ours.operands[i]) : "none";
        // A copy, because its size may be cleared below while the caller's record must stay
        // unchanged.
        RecordOperand other = i < theirs.operands.size() ? theirs.operands[i] : RecordOperand{};
        // A memory operand's size counts where the record names one: lea, bound,
        // sgdt and the coprocessor's state have none.
        if (i < ours.operands.size() && ours.operands[i].bits == 0) other.bits = 0;
        // The text is made after the size has been cleared, since to_string leaves out a size of 0
        // and the two can then match.
        std::string b = i < theirs.operands.size() ? to_string(other) : "none";
        if (a != b) return "operand " + std::to_string(i + 1) + ": " + both(a, b);
    }
    return "";
}

}  // namespace opforge::workbench
