/*
 * Tests one variant's operand list against the operands of a line and records what its encoding
 * needs: register numbers, immediates, the memory operand, a jump target and the sizes. A cheap
 * shape test comes first; then the operation size is chosen, each operand is checked against its
 * item, and the address size is settled last. A mismatch that only means "not this variant"
 * returns false without a reason, while fail() keeps a message for the user. The record is filled
 * along the way, so after a refusal it may be half filled and only the verdict counts.
 */
#include "consumer/asm/operand_match.h"

#include <cstdio>

#include "consumer/asm/encoding.h"
#include "consumer/asm/operand_kinds.h"
#include "consumer/asm/operation_size.h"

namespace opforge::consumer {
namespace {

// A sign-extended byte stands for -128..127, and as a word or doubleword also for
// the same values written unsigned (0FF80h..0FFFFh).
bool fits_sign_extended(int64_t value, int size_bytes) {
    // With size 2, 0FF80h..0FFFFh pass as -128..-1, and with size 4 0FFFFFF80h..0FFFFFFFFh do. 80h
    // passes in neither case, as its sign-extended byte would be 0FF80h or 0FFFFFF80h.
    if (value >= -0x80 && value <= 0x7F) return true;
    int64_t top = size_bytes == 4 ? 0xFFFFFFFFLL : 0xFFFF;
    return value >= top - 0x7F && value <= top;
}

// SIZE_NONE means that the item itself states no size in bytes, as for near, far and the sizes
// that follow the operation size.
int fixed_size(OperandSize size) {
    switch (size) {
    case OperandSize::s8: return SIZE_BYTE;
    case OperandSize::s16: return SIZE_WORD;
    case OperandSize::s32: return SIZE_DWORD;
    case OperandSize::s64: return SIZE_QWORD;
    case OperandSize::s80: return SIZE_TBYTE;
    default: return SIZE_NONE;
    }
}

// Matches one list once. It holds references only, so the line, the items and the record must
// outlive it, and the record must be fresh because immediates are appended to it.
class VariantMatcher {
public:
    // Fills enc, a fresh record, as it matches.
    VariantMatcher(const LineContext& line, const std::vector<OperandItem>& items, MatchedOperands& enc)
        : line_(line), items_(items), enc_(enc) {}

    // False when the list does not take the operands; failure() then says why.
    bool match() {
        // The operands cannot be checked before the operation size is known, and the address size
        // needs the memory operand that operands() finds.
        bool needs_size = false;
        if (!choose_operation_size(line_, items_, enc_, needs_size)) return false;
        if (needs_size) {
            // Only a list that takes the operands at some size makes the size the
            // reason: mov [bx],[si] fits no size at all.
            for (int size : {1, 2, 4}) {
                if (size == 1 && !enc_.has_all) continue;
                // Each trial works on its own copy, so the immediates of one size do not pile up
                // under the next. It calls operands(), not match(), so the size is not chosen
                // again, and a trial's own failure message is dropped.
                MatchedOperands at_size = enc_;
                at_size.operation_size_bytes = size;
                VariantMatcher trial(line_, items_, at_size);
                if (trial.operands())
                    return fail(Refusal::size_unknown,
                                "the operand size is unknown: write byte ptr, word ptr or dword ptr before the "
                                "memory operand");
            }
            return false;
        }
        return operands() && choose_address_size();
    }

    const Verdict& failure() const { return verdict_; }

private:
    bool fail(Refusal why, std::string message) {
        verdict_ = {why, std::move(message)};
        return false;
    }

    // arity_fits lets the list be longer than the operands only for a lone imm8_base, so the
    // missing operand is always that base, recorded as the byte 10.
    bool operands() {
        for (size_t i = 0; i < items_.size(); ++i) {
            if (i >= line_.args.size()) enc_.immediates.push_back({0x0A, 1});  // aam and aad without a base
            else if (!operand(items_[i], line_.args[i])) return false;
        }
        return true;
    }

    // The size the item has in this match: the chosen operation size where the item varies with
    // it, else its own.
    int item_size(const OperandItem& item) const {
        return variable_size(item.size) ? enc_.operation_size_bytes : fixed_size(item.size);
    }

    // Sizes must agree exactly: ax fails where the operation size is 4. Registers that are not
    // general ones have size 0 and fail at once.
    bool general_register(const OperandItem& item, const Argument& arg) {
        if (arg.kind != ArgKind::reg || register_size_bytes(arg.reg.cls) == 0) return false;
        return register_size_bytes(arg.reg.cls) == item_size(item);
    }

    // Checks near, far and the stated size against the item, then records the operand. enc_.memory
    // points into the line's arguments, which must therefore outlive the record.
    bool memory(const OperandItem& item, const Argument& arg) {
        if (arg.kind != ArgKind::mem) return false;
        const MemRef& mem = arg.mem;
        if (item.size == OperandSize::far) {
            // Alone (jmp, call) the far pointer is marked far or sized as one, a dword
            // (16:16) or an fword (16:32), as MASM reads it in 16-bit code; without
            // either it is a near target.
            if (mem.near || (line_.args.size() == 1 && !mem.far && mem.size_bytes == SIZE_NONE)) return false;
        } else {
            if (mem.far) return false;
            // A near target through a doubleword says near: a dword alone is far.
            if (item.size == OperandSize::near && mem.size_bytes == SIZE_DWORD && !mem.near) return false;
            // A s1632_m16 item is a word when it is in memory, whatever the operation size, so a
            // dword ptr there is refused even when that size is 4.
            bool word_in_memory = item.size == OperandSize::s1632_m16;
            int size = word_in_memory ? SIZE_WORD : fixed_size(item.size);
            if (variable_size(item.size) && !word_in_memory) size = enc_.operation_size_bytes;
            if (size != SIZE_NONE && mem.size_bytes != SIZE_NONE && mem.size_bytes != size) return false;
            // Memory of no stated size (lea, lgdt, fsave) takes no size word: the
            // tables give none that the word could be checked against.
            if (size == SIZE_NONE && !variable_size(item.size) && mem.size_bytes != SIZE_NONE) return false;
            // Records a size that the variant gives and the line left out. A size that merely
            // follows the operation size is not recorded here.
            if (size != SIZE_NONE && mem.size_bytes == SIZE_NONE && (word_in_memory || !variable_size(item.size)))
                enc_.implied_memory_size_bytes = size;
        }
        if (mem.near && item.size != OperandSize::near) return false;
        enc_.memory = &mem;
        return true;
    }

    // A number behind short, near or far is a jump target, so it does not count as a plain
    // immediate. value is written even when the result is false.
    static bool immediate_value(const Argument& arg, int64_t& value) {
        value = arg.value;
        return arg.kind == ArgKind::imm && arg.hint == JumpHint::none;
    }

    bool immediate(const OperandItem& item, const Argument& arg) {
        int64_t value = 0;
        if (!immediate_value(arg, value)) return false;
        int size = item_size(item);
        // A size written on the number must equal the item's only where the item fixes one. With a
        // byte item, 300 then fails as out of range, since value_fits ends at 255.
        if (arg.size_bytes != SIZE_NONE && !variable_size(item.size) && arg.size_bytes != size) return false;
        if (!value_fits(value, size, arg.bit_pattern))
            return fail(Refusal::out_of_range, "the value " + number_text(value) + " does not fit in " + size_in_words(size));
        enc_.immediates.push_back({value, size});
        return true;
    }

    // Keeps the target itself, not the distance to it, and does not test whether a short jump
    // reaches it. With operation size 2 a target of 10000h is refused, with size 4 it passes.
    bool jump(const OperandItem& item, const Argument& arg) {
        if (arg.kind != ArgKind::imm) return false;
        bool short_jump = item.kind == OperandKind::rel8;
        if (arg.hint == JumpHint::far_jump || (arg.hint == JumpHint::short_jump && !short_jump) ||
            (arg.hint == JumpHint::near_jump && short_jump))
            return false;
        int size = short_jump ? 1 : enc_.operation_size_bytes;
        int64_t limit = enc_.operation_size_bytes == 4 ? 0xFFFFFFFFLL : 0xFFFF;
        if (arg.value < 0 || arg.value > limit)
            return fail(Refusal::out_of_range, "the jump target " + number_text(arg.value) + " lies outside the segment");
        enc_.jump_target = arg.value;
        enc_.jump_size_bytes = size;
        return true;
    }

    bool operand(const OperandItem& item, const Argument& arg) {
        switch (item.kind) {
        case OperandKind::rm:
            if (arg.kind == ArgKind::reg) {
                if (!general_register(item, arg)) return false;
                enc_.rm_register = arg.reg.num;
            } else {
                if (!memory(item, arg)) return false;
            }
            break;
        case OperandKind::m:
            if (!memory(item, arg)) return false;
            break;
        case OperandKind::rmreg:
            if (!general_register(item, arg)) return false;
            enc_.rm_register = arg.reg.num;
            break;
        case OperandKind::r:
            if (!general_register(item, arg)) return false;
            enc_.reg_field = arg.reg.num;
            break;
        case OperandKind::r_add:
            if (!general_register(item, arg)) return false;
            enc_.register_add = arg.reg.num;
            break;
        case OperandKind::acc:
            // An operand that names a fixed register is only checked. Nothing is recorded for it,
            // as the variant already implies the register.
            if (!general_register(item, arg) || arg.reg.num != kind_facts(item.kind).fixed) return false;
            break;
        case OperandKind::cl:
        case OperandKind::dx:
        case OperandKind::es:
        case OperandKind::cs:
        case OperandKind::ss:
        case OperandKind::ds:
        case OperandKind::fs:
        case OperandKind::gs:
            if (!is_fixed_register(item.kind, arg)) return false;
            break;
        case OperandKind::segreg:
        case OperandKind::cr:
        case OperandKind::dr:
        case OperandKind::tr:
            if (!register_fits(item.kind, arg)) return false;
            enc_.reg_field = arg.reg.num;
            break;
        case OperandKind::imm:
            if (!immediate(item, arg)) return false;
            break;
        case OperandKind::imms8: {
            int64_t value = 0;
            if (!immediate_value(arg, value)) return false;
            if (!fits_sign_extended(value, enc_.operation_size_bytes)) {
                // A number too wide for the byte fails without a reason, so that a variant with a
                // full immediate may take it. Only when the line itself says byte is the range the
                // reason. With operation size 2, 1234h fails quietly and byte 1234h is reported.
                if (arg.size_bytes != SIZE_BYTE) return false;
                return fail(Refusal::out_of_range,
                            "the value " + number_text(value) + " does not fit in a sign-extended byte");
            }
            enc_.immediates.push_back({value, 1});
            break;
        }
        case OperandKind::imm8_base:
            // The item is rebuilt with size s8 so that the base is checked and recorded as one
            // byte, whatever size the list states.
            if (!immediate(OperandItem{item.text, item.kind, OperandSize::s8}, arg)) return false;
            break;
        case OperandKind::one:
        case OperandKind::three: {
            int64_t value = 0;
            // The number is part of the variant's meaning, so it must match exactly and no
            // immediate is recorded.
            if (!immediate_value(arg, value) || value != kind_facts(item.kind).fixed) return false;
            break;
        }
        case OperandKind::moffs:
            // This form holds an offset alone, so an address with a base or an index register is
            // left to other variants.
            if (arg.mem.base != -1 || arg.mem.index != -1 || !memory(item, arg)) return false;
            break;
        case OperandKind::rel8:
        case OperandKind::rel1632:
            if (!jump(item, arg)) return false;
            break;
        case OperandKind::farimm:
            if (arg.kind != ArgKind::far_imm || arg.value < 0 || arg.value > 0xFFFFFFFFLL) return false;
            if (arg.hint != JumpHint::none && arg.hint != JumpHint::far_jump) return false;
            if (enc_.operation_size_bytes == 2 && arg.value > 0xFFFF)
                return fail(Refusal::out_of_range,
                            "the offset " + number_text(arg.value) + " does not fit in a 16:16 far pointer");
            // The offset goes before the segment, the order in which x86 stores a far pointer:
            // 1234h:5678h with operation size 2 is recorded as 5678h, then 1234h, two bytes each.
            enc_.immediates.push_back({arg.value, enc_.operation_size_bytes});
            enc_.immediates.push_back({arg.segment, 2});
            break;
        case OperandKind::st:
            if (!is_fixed_register(item.kind, arg)) return false;
            // fmul st(0),st is the st(i),st form with i = 0, as the disassembler
            // writes it: an indexed st(0) beside a plain st is the st(i).
            if (arg.reg.indexed && plain_st_beside(arg)) return false;
            break;
        case OperandKind::sti:
            if (!register_fits(item.kind, arg)) return false;
            enc_.fpu_add = arg.reg.num;
            break;
        case OperandKind::unknown:
            return false;
        }
        return true;
    }

    // Operands are compared by address, so arg must be an element of line_.args and not a copy, or
    // it could be taken for its own neighbour.
    bool plain_st_beside(const Argument& arg) const {
        for (const auto& other : line_.args)
            if (&other != &arg && other.kind == ArgKind::reg && other.reg.cls == RegClass::st && !other.reg.indexed)
                return true;
        return false;
    }

    bool choose_address_size() {
        if (enc_.memory != nullptr) {
            enc_.address_size_bits = opforge::consumer::address_size_bits(*enc_.memory);
            if (enc_.address_size_bits == 0) return fail(Refusal::out_of_range, displacement_fault(*enc_.memory));
            // A size fixed by the line must agree with the one the operand gives: the offset 1234h
            // alone is 16-bit and so fails a line fixed at 32.
            if (line_.address_size_bits != 0 && line_.address_size_bits != enc_.address_size_bits) return false;
        } else if (line_.address_size_bits != 0) {
            enc_.address_size_bits = line_.address_size_bits;
        }
        return true;
    }

    const LineContext& line_;
    const std::vector<OperandItem>& items_;
    MatchedOperands& enc_;
    // Starts as a refusal, so that a plain return of false needs to set nothing.
    Verdict verdict_{Refusal::no_variant};
};

}  // namespace

// Accepts a value that fits either as signed or as unsigned, so a byte takes -128..255.
// bit_pattern lowers the floor to -256: -200 then passes and its low byte is 38h. Sizes other than
// 1 and 2 use the 32-bit range and ignore bit_pattern.
bool value_fits(int64_t value, int size_bytes, bool bit_pattern) {
    switch (size_bytes) {
    case 1: return value >= (bit_pattern ? -0x100 : -0x80) && value <= 0xFF;
    case 2: return value >= (bit_pattern ? -0x10000 : -0x8000) && value <= 0xFFFF;
    default: return value >= -0x80000000LL && value <= 0xFFFFFFFFLL;
    }
}

// A list of the wrong shape returns before a matcher is made, with the verdict as it was
// initialized. The operands of a match may point into line, so the result must not outlive the
// line's arguments.
OperandMatch match_operands(const LineContext& line, const std::vector<OperandItem>& items) {
    OperandMatch result;
    if (!shape_fits(items, line.args)) return result;
    VariantMatcher matcher(line, items, result.operands);
    if (!matcher.match()) {
        result.verdict = matcher.failure();
        return result;
    }
    result.verdict.why = Refusal::none;  // its message is still empty
    return result;
}

}  // namespace opforge::consumer
