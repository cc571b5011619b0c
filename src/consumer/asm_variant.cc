/*
 * Decides whether one variant of a mnemonic takes a line's operands and, if it does, writes the
 * instruction's bytes. try_variant sifts in stages: the operand count, the operand kinds, then
 * VariantMatcher, which settles the common operand size, checks the operands one by one while
 * filling an Encoding, and last works out the address size. The size has to come first because the
 * register, memory, immediate and jump checks read it. The Encoding then steers the prefixes,
 * opcode, ModR/M, immediates and jump displacement. A stage that fails ends the attempt.
 */
#include "consumer/asm_variant.h"

#include <cstdio>

#include "consumer/asm_encoding.h"

namespace opforge::consumer {
namespace {

constexpr uint8_t OPERAND_SIZE_PREFIX = 0x66;
constexpr uint8_t ADDRESS_SIZE_PREFIX = 0x67;

// Hex as the disassembler writes it: 0ffh, 12h, -80h.
std::string hex(int64_t value) {
    char digits[24];
    // Negating as unsigned gives the right magnitude even for the lowest int64_t, whose signed
    // negation would overflow.
    unsigned long long magnitude = value < 0 ? 0ULL - static_cast<unsigned long long>(value)
                                             : static_cast<unsigned long long>(value);
    std::snprintf(digits, sizeof digits, "%llx", magnitude);
    std::string text = value < 0 ? "-" : "";
    // Letters sort after '9', so a number that begins with one gets a 0 in front and cannot be
    // read as a name: 160 gives 0a0h.
    if (digits[0] > '9') text += '0';
    return text + digits + "h";
}

const char* size_word(int size) {
    return size == 1 ? "a byte" : size == 2 ? "a word" : "a doubleword";
}

// The range joins the signed and the unsigned reading of a size: a byte takes -128 to 255, so -1
// and 0FFh both pass and give the same byte. A size other than 1 or 2 is held to the doubleword
// range.
bool fits(int64_t value, int size) {
    switch (size) {
    case 1: return value >= -0x80 && value <= 0xFF;
    case 2: return value >= -0x8000 && value <= 0xFFFF;
    default: return value >= -0x80000000LL && value <= 0xFFFFFFFFLL;
    }
}

// A sign-extended byte stands for -128..127, and as a word or doubleword also for
// the same values written unsigned (0FF80h..0FFFFh).
bool fits_sign_extended(int64_t value, int size) {
    if (value >= -0x80 && value <= 0x7F) return true;
    // For a word the upper range starts at 0FFFFh - 7Fh = 0FF80h. 0FFFEh passes, as the byte 0FEh
    // extends back to it; 80h fails, as it would extend to 0FF80h.
    int64_t top = size == 4 ? 0xFFFFFFFFLL : 0xFFFF;
    return value >= top - 0x7F && value <= top;
}

// Zero means no general register, and general_register and kind_fits use it as that test.
int register_size(RegClass cls) {
    return cls == RegClass::gp8 ? 1 : cls == RegClass::gp16 ? 2 : cls == RegClass::gp32 ? 4 : 0;
}

// A size that follows the line, or a far pointer, gives SIZE_NONE, which memory() reads as no
// demand on the operand.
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

// These two sizes are settled by the line and not by the list; all also has a byte form, s1632
// just the word and the doubleword.
bool variable(OperandSize size) { return size == OperandSize::all || size == OperandSize::s1632; }

bool is_memory_kind(OperandKind kind) {
    return kind == OperandKind::rm || kind == OperandKind::m || kind == OperandKind::moffs;
}

// What the match finds out and the byte writer needs. Register fields start at -1 because 0 is a
// real register number. memory points into the line's own arguments, so those must outlive the
// Encoding.
struct Encoding {
    int operation_size = 0;  // 1, 2 or 4 bytes
    bool has_all = false;
    int reg_field = -1;
    int rm_register = -1;
    const MemRef* memory = nullptr;
    int register_add = 0;
    int fpu_add = 0;
    // Set when a memory operand without a size meets an item of fixed size; otherwise it stays 0.
    int implied_memory_size = 0;
    struct Immediate {
        int64_t value;
        int size;
    };
    // Kept in the order in which they are written after the opcode and ModR/M.
    std::vector<Immediate> immediates;
    int64_t jump_target = 0;
    int jump_size = 0;  // 0 for no relative jump
    int address_size = 16;
};

// Matches a line against one operand list. Call match() once per object, since enc_ gathers
// immediates as it goes, and read encoding() after it returned true. The line and the items are
// held by reference and must outlive the matcher.
class VariantMatcher {
public:
    VariantMatcher(const LineContext& line, const std::vector<OperandItem>& items) : line_(line), items_(items) {}

    // False when the list does not take the operands; failure() then says why.
    bool match() {
        bool needs_size = false;
        if (!operation_size(needs_size)) return false;
        if (needs_size) {
            // Only a list that takes the operands at some size makes the size the
            // reason: mov [bx],[si] fits no size at all.
            for (int size : {1, 2, 4}) {
                // Without an item of size all there is no byte form to try.
                if (size == 1 && !enc_.has_all) continue;
                VariantMatcher trial(line_, items_);
                // The trial fills a copy, so its immediates stay out of enc_, and its own reason
                // for failing is dropped. For mov [bx],300 the byte trial fails, the word trial
                // passes, and the missing size is what gets reported.
                trial.enc_ = enc_;
                trial.enc_.operation_size = size;
                if (trial.operands())
                    return fail(Mismatch::size_unknown,
                                "the operand size is unknown: write byte ptr, word ptr or dword ptr before the "
                                "memory operand");
            }
            return false;
        }
        // The address size comes last because operands() is what sets enc_.memory.
        return operands() && address_size();
    }

    const Encoding& encoding() const { return enc_; }
    Mismatch failure() const { return why_; }
    const std::string& message() const { return message_; }

private:
    // Returns false so that a check can give its reason and refuse in one statement. A bare return
    // false leaves the reason at Mismatch::operands.
    bool fail(Mismatch why, std::string message) {
        why_ = why;
        message_ = std::move(message);
        return false;
    }

    bool operands() {
        for (size_t i = 0; i < items_.size(); ++i) {
            // arity_fits lets a line with fewer arguments than items through just for a lone
            // imm8_base item, so a missing argument here is that base, ten.
            if (i >= line_.args.size()) enc_.immediates.push_back({0x0A, 1});  // aam and aad without a base
            else if (!operand(items_[i], line_.args[i])) return false;
        }
        return true;
    }

    // The size of the operands that follow the operand size: the registers and the
    // sizes written on the line must agree. needs_size tells that a memory operand
    // needs a size that nothing gives.
    bool operation_size(bool& needs_size) {
        // A size already fixed for the line is the first vote, 16 bits giving 2, and the operands
        // must agree with it; 0 leaves the choice to them.
        int size = line_.operand_size / 8;
        bool memory_needs_size = false;
        for (size_t i = 0; i < items_.size() && i < line_.args.size(); ++i) {
            const OperandItem& item = items_[i];
            const Argument& arg = line_.args[i];
            int given = 0;
            if (item.size == OperandSize::far) {
                if (arg.kind == ArgKind::mem && arg.mem.size != SIZE_NONE) {
                    if (arg.mem.size != SIZE_DWORD && arg.mem.size != SIZE_FWORD) return false;
                    // A dword holds a 16-bit offset and a segment, so the operation is a word; an
                    // fword holds a 32-bit offset, so it is a doubleword.
                    given = arg.mem.size == SIZE_DWORD ? 2 : 4;
                }
            } else if (item.kind == OperandKind::farimm) {
                // An offset that does not fit in 16 bits asks for the 32-bit form. A negative one
                // also lands here and is refused later in operand().
                if (arg.kind == ArgKind::far_imm && (arg.value < 0 || arg.value > 0xFFFF)) given = 4;
            } else if (item.kind == OperandKind::rel1632) {
                // A near target beyond the 64 KiB of a 16-bit offset takes the 32-bit form.
                if (arg.kind == ArgKind::imm && arg.value > 0xFFFF) given = 4;
            } else if (variable(item.size)) {
                if (item.size == OperandSize::all) enc_.has_all = true;
                if (arg.kind == ArgKind::reg) given = register_size(arg.reg.cls);
                else if (arg.kind == ArgKind::mem) given = arg.mem.size;
                else given = arg.size;
                // An immediate without a size takes that of the other operand, so just an unsized
                // memory operand can leave the size open.
                if (given == 0 && arg.kind == ArgKind::mem && is_memory_kind(item.kind)) memory_needs_size = true;
                if (given != 0 && given != 1 && given != 2 && given != 4) return false;
                // A list of words and doublewords has no byte form, so al or byte ptr rules it
                // out.
                if (given == 1 && item.size == OperandSize::s1632) return false;
            }
            if (given == 0) continue;
            // Two operands that name different sizes end the match: ax beside bl is 2 against 1.
            if (size != 0 && size != given) return false;
            size = given;
        }
        // With no vote at all the operation is a word, the default of 16-bit code. For mov al,[bx]
        // the memory operand has no size but al gives 1, so needs_size stays false.
        enc_.operation_size = size == 0 ? 2 : size;
        needs_size = size == 0 && memory_needs_size;
        return true;
    }

    // Valid once operation_size() has run, since a variable item takes its result.
    int item_size(const OperandItem& item) const {
        return variable(item.size) ? enc_.operation_size : fixed_size(item.size);
    }

    bool general_register(const OperandItem& item, const Argument& arg) {
        // Segment, control and coprocessor registers have size 0 and are turned away before the
        // sizes are compared.
        if (arg.kind != ArgKind::reg || register_size(arg.reg.cls) == 0) return false;
        return register_size(arg.reg.cls) == item_size(item);
    }

    bool memory(const OperandItem& item, const Argument& arg) {
        if (arg.kind != ArgKind::mem) return false;
        const MemRef& mem = arg.mem;
        // With a second operand on the line the pointer needs no far mark, but a near mark still
        // rules it out.
        if (item.size == OperandSize::far) {
            // Alone (jmp, call) the far pointer is marked far, or is an fword (16:32):
            // a memory operand of no size or a dword is a near target there.
            if (mem.near || (line_.args.size() == 1 && !mem.far && mem.size != SIZE_FWORD)) return false;
        } else {
            if (mem.far) return false;
            int size = fixed_size(item.size);
            if (variable(item.size)) size = enc_.operation_size;
            // Sizes clash when both sides name one; an unsized operand takes the size of the item.
            if (size != SIZE_NONE && mem.size != SIZE_NONE && mem.size != size) return false;
            // Variable items are left out because operation_size() has already settled or
            // questioned their size.
            if (size != SIZE_NONE && mem.size == SIZE_NONE && !variable(item.size)) enc_.implied_memory_size = size;
        }
        // A near mark belongs to an indirect jump or call, whose item is of the kind rm.
        if (mem.near && item.kind != OperandKind::rm) return false;
        enc_.memory = &mem;
        return true;
    }

    // A number with a short, near or far hint is a jump target and no immediate. value is set even
    // when the answer is false.
    static bool immediate_value(const Argument& arg, int64_t& value) {
        value = arg.value;
        return arg.kind == ArgKind::imm && arg.hint == JumpHint::none;
    }

    bool immediate(const OperandItem& item, const Argument& arg) {
        int64_t value = 0;
        if (!immediate_value(arg, value)) return false;
        int size = item_size(item);
        // A size written on the immediate is checked here against a fixed item; for a variable
        // item it has already voted in operation_size().
        if (arg.size != SIZE_NONE && !variable(item.size) && arg.size != size) return false;
        // With a byte item 300 is refused as 12ch, and the reason out_of_range tells the user more
        // than a plain mismatch.
        if (!fits(value, size))
            return fail(Mismatch::out_of_range, "the value " + hex(value) + " does not fit in " + size_word(size));
        enc_.immediates.push_back({value, size});
        return true;
    }

    bool jump(const OperandItem& item, const Argument& arg) {
        if (arg.kind != ArgKind::imm) return false;
        bool short_jump = item.kind == OperandKind::rel8;
        // A far hint fits no relative jump, a short hint needs rel8 and a near hint needs rel1632;
        // without a hint either form will do.
        if (arg.hint == JumpHint::far_jump || (arg.hint == JumpHint::short_jump && !short_jump) ||
            (arg.hint == JumpHint::near_jump && short_jump))
            return false;
        int size = short_jump ? 1 : enc_.operation_size;
        // A target of 12345h makes a rel1632 item choose 4 bytes in operation_size(), so it is
        // within the limit. A rel8 item gives no vote, so without a size from the line the limit
        // stays 0FFFFh and the target is refused.
        int64_t limit = enc_.operation_size == 4 ? 0xFFFFFFFFLL : 0xFFFF;
        if (arg.value < 0 || arg.value > limit)
            return fail(Mismatch::out_of_range, "the jump target " + hex(arg.value) + " lies outside the segment");
        enc_.jump_target = arg.value;
        enc_.jump_size = size;
        return true;
    }

    // Checks one argument against one item and stores what has to be encoded. Items that the
    // opcode itself implies, such as acc, cl, dx, a named segment register or the constants 1 and
    // 3, are checked and store nothing.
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
            // Number 0 is al, ax or eax, whichever the operation size has let through.
            if (!general_register(item, arg) || arg.reg.num != 0) return false;
            break;
        case OperandKind::cl:
        case OperandKind::dx:
            // cl is number 1 of the byte registers and dx number 2 of the word registers, so the
            // class must be checked too: number 1 is also cx.
            if (arg.kind != ArgKind::reg || arg.reg.num != (item.kind == OperandKind::cl ? 1 : 2) ||
                arg.reg.cls != (item.kind == OperandKind::cl ? RegClass::gp8 : RegClass::gp16))
                return false;
            break;
        case OperandKind::es:
        case OperandKind::cs:
        case OperandKind::ss:
        case OperandKind::ds:
        case OperandKind::fs:
        case OperandKind::gs:
            // The distance from es is compared with the register number, so the kinds es to gs
            // must stay in the enum in the order of those numbers: es 0, cs 1, ss 2, ds 3, fs 4,
            // gs 5.
            if (arg.kind != ArgKind::reg || arg.reg.cls != RegClass::seg ||
                arg.reg.num != static_cast<int>(item.kind) - static_cast<int>(OperandKind::es))
                return false;
            break;
        case OperandKind::segreg:
        case OperandKind::cr:
        case OperandKind::dr:
        case OperandKind::tr: {
            RegClass cls = item.kind == OperandKind::segreg ? RegClass::seg
                           : item.kind == OperandKind::cr   ? RegClass::cr
                           : item.kind == OperandKind::dr   ? RegClass::dr
                                                            : RegClass::tr;
            if (arg.kind != ArgKind::reg || arg.reg.cls != cls) return false;
            enc_.reg_field = arg.reg.num;
            break;
        }
        case OperandKind::imm:
            if (!immediate(item, arg)) return false;
            break;
        case OperandKind::imms8: {
            int64_t value = 0;
            // The range follows the operation size although one byte is stored: in a word
            // operation 0FFFFh passes and is written as 0FFh.
            if (!immediate_value(arg, value) || !fits_sign_extended(value, enc_.operation_size)) return false;
            enc_.immediates.push_back({value, 1});
            break;
        }
        case OperandKind::imm8_base:
            // The copy of the item with size s8 holds the base to a byte, whatever size the list
            // gives it.
            if (!immediate(OperandItem{item.text, item.kind, OperandSize::s8}, arg)) return false;
            break;
        case OperandKind::one:
        case OperandKind::three: {
            int64_t value = 0;
            if (!immediate_value(arg, value) || value != (item.kind == OperandKind::one ? 1 : 3)) return false;
            break;
        }
        case OperandKind::moffs:
            // This form has no room for a register, so both must be absent. arg.mem can be read
            // before the kind is tested because kind_fits has already let just memory through.
            if (arg.mem.base != -1 || arg.mem.index != -1 || !memory(item, arg)) return false;
            break;
        case OperandKind::rel8:
        case OperandKind::rel1632:
            if (!jump(item, arg)) return false;
            break;
        case OperandKind::farimm:
            if (arg.kind != ArgKind::far_imm || arg.value < 0 || arg.value > 0xFFFFFFFFLL) return false;
            // A far pointer is stored with the offset first and the segment word after it, so the
            // order of these two lines is the order of the bytes.
            enc_.immediates.push_back({arg.value, enc_.operation_size});
            enc_.immediates.push_back({arg.segment, 2});
            break;
        case OperandKind::st:
            if (arg.kind != ArgKind::reg || arg.reg.cls != RegClass::st || arg.reg.num != 0) return false;
            // fmul st(0),st is the st(i),st form with i = 0, as the disassembler
            // writes it: an indexed st(0) beside a plain st is the st(i).
            if (arg.reg.indexed && plain_st_beside(arg)) return false;
            break;
        case OperandKind::sti:
            if (arg.kind != ArgKind::reg || arg.reg.cls != RegClass::st) return false;
            // The register number is later added to the second opcode byte, not put in a ModR/M
            // field of its own.
            enc_.fpu_add = arg.reg.num;
            break;
        case OperandKind::unknown:
            return false;
        }
        return true;
    }

    // The argument is told from the others by its address, so arg must be the element of
    // line_.args itself and not a copy.
    bool plain_st_beside(const Argument& arg) const {
        for (const auto& other : line_.args)
            if (&other != &arg && other.kind == ArgKind::reg && other.reg.cls == RegClass::st && !other.reg.indexed)
                return true;
        return false;
    }

    bool address_size() {
        if (enc_.memory != nullptr) {
            try {
                // The full name is needed because the member function of the same name hides the
                // free one.
                enc_.address_size = opforge::consumer::address_size(*enc_.memory);
            } catch (const RangeError& error) {
                return fail(Mismatch::out_of_range, error.message);
            }
            // An address size fixed for the line rules out a memory operand whose registers give
            // the other one.
            if (line_.address_size != 0 && line_.address_size != enc_.address_size) return false;
        } else if (line_.address_size != 0) {
            // Without a memory operand the line's own address size still counts, so that 32 bits
            // brings the 67h prefix.
            enc_.address_size = line_.address_size;
        }
        return true;
    }

    const LineContext& line_;
    const std::vector<OperandItem>& items_;
    Encoding enc_;
    Mismatch why_ = Mismatch::operands;
    std::string message_;
};

// Whether the operand is of the kind the item takes at all (a register of the right
// class, memory, a number), before sizes and values: most variants of a mnemonic fail
// here, cheaply.
bool kind_fits(const OperandItem& item, const Argument& arg) {
    bool general = arg.kind == ArgKind::reg && register_size(arg.reg.cls) != 0;
    switch (item.kind) {
    case OperandKind::rm: return general || arg.kind == ArgKind::mem;
    case OperandKind::m:
    case OperandKind::moffs: return arg.kind == ArgKind::mem;
    case OperandKind::r:
    case OperandKind::rmreg:
    case OperandKind::r_add:
    case OperandKind::acc:
    case OperandKind::cl:
    case OperandKind::dx: return general;
    case OperandKind::segreg:
    case OperandKind::es:
    case OperandKind::cs:
    case OperandKind::ss:
    case OperandKind::ds:
    case OperandKind::fs:
    case OperandKind::gs: return arg.kind == ArgKind::reg && arg.reg.cls == RegClass::seg;
    case OperandKind::cr: return arg.kind == ArgKind::reg && arg.reg.cls == RegClass::cr;
    case OperandKind::dr: return arg.kind == ArgKind::reg && arg.reg.cls == RegClass::dr;
    case OperandKind::tr: return arg.kind == ArgKind::reg && arg.reg.cls == RegClass::tr;
    case OperandKind::st:
    case OperandKind::sti: return arg.kind == ArgKind::reg && arg.reg.cls == RegClass::st;
    case OperandKind::imm:
    case OperandKind::imms8:
    case OperandKind::imm8_base:
    case OperandKind::one:
    case OperandKind::three:
    case OperandKind::rel8:
    case OperandKind::rel1632: return arg.kind == ArgKind::imm;
    case OperandKind::farimm: return arg.kind == ArgKind::far_imm;
    case OperandKind::unknown: return false;
    }
    return false;
}

bool arity_fits(const std::vector<OperandItem>& items, size_t args) {
    if (items.size() == args) return true;
    // The one list that may be longer than the line: aam or aad written without its base.
    return args == 0 && items.size() == 1 && items[0].kind == OperandKind::imm8_base;
}

// The opcode bytes of the variant's value: one byte, 0Fh and a byte, a
// coprocessor escape, or a group's opcode; the ModR/M reg field of a group or
// coprocessor memory form is its digit.
bool opcode_bytes(const IncludeTables& t, const Variant& variant, int& digit, std::vector<uint8_t>& opcode) {
    uint32_t value = variant.value;
    digit = -1;
    if (value >= 0x240) {
        // Eight values make up a group: 24Dh is 0Dh past the start, which gives group 1 and digit
        // 5.
        uint32_t group = (value - 0x240) / 8;
        if (group >= t.agroups.size()) return false;
        digit = static_cast<int>((value - 0x240) % 8);
        // The group's opcode goes through the test below like a plain value, so it may be a 0Fh
        // opcode itself.
        value = t.agroups[group];
    } else if (value >= 0x200) {
        // The low three bits pick the escape byte and the next ones the digit: 20Bh gives 0D8h + 3
        // = 0DBh and digit 1.
        digit = static_cast<int>((value - 0x200) / 8);
        opcode = {static_cast<uint8_t>(0xD8 + (value - 0x200) % 8)};
        return true;
    }
    // 1AFh becomes 0Fh 0AFh, while a value below 100h is the opcode byte itself.
    if (value >= 0x100) opcode = {0x0F, static_cast<uint8_t>(value - 0x100)};
    else opcode = {static_cast<uint8_t>(value)};
    return true;
}

}  // namespace

int prefix_level(const IncludeTables& t, uint8_t prefix) {
    // A prefix beyond the table gives 0.
    return prefix < t.positions.size() ? t.positions[prefix].info.cpu : 0;
}

VariantResult try_variant(const LineContext& line, const Variant& variant) {
    VariantResult result;
    // The list number is used as an index, so it is checked against the table first.
    if (variant.oplist >= line.t.oplists.size()) return result;
    const Oplist& oplist = line.t.oplists[variant.oplist];
    if (!oplist.problem.empty() || !arity_fits(oplist.items, line.args.size())) return result;
    // The arity test has made sure that there is an item for each argument; a line without
    // arguments skips the loop.
    for (size_t i = 0; i < line.args.size(); ++i)
        if (!kind_fits(oplist.items[i], line.args[i])) return result;
    VariantMatcher matcher(line, oplist.items);
    if (!matcher.match()) {
        // The reason and message are copied out because the matcher ends with this call.
        result.mismatch = matcher.failure();
        result.message = matcher.message();
        return result;
    }
    const Encoding& enc = matcher.encoding();
    std::vector<uint8_t> opcode;
    int digit = -1;
    if (!opcode_bytes(line.t, variant, digit, opcode)) return result;
    std::vector<uint8_t>& out = result.bytes;
    result.level = variant.machine;
    auto prefix = [&](uint8_t byte) {
        out.push_back(byte);
        // The instruction needs the highest level among the variant and its prefixes, so a prefix
        // can raise the level but not lower it.
        if (prefix_level(line.t, byte) > result.level) result.level = prefix_level(line.t, byte);
    };
    // A negative segment means that no override was written.
    if (enc.memory != nullptr && enc.memory->segment >= 0) prefix(SEGMENT_PREFIX[enc.memory->segment]);
    if (enc.address_size == 32) prefix(ADDRESS_SIZE_PREFIX);
    // Words are the default of 16-bit code and bytes have their own opcode, so just a doubleword
    // needs the prefix.
    if (enc.operation_size == 4) prefix(OPERAND_SIZE_PREFIX);
    if (variant.fp) {
        out.push_back(static_cast<uint8_t>(variant.value));
        // The second byte carries the register: with st(2), 0C8h becomes 0CAh.
        out.push_back(static_cast<uint8_t>(variant.fpu_byte + enc.fpu_add));
    } else {
        // A list with the size all names the byte opcode, and bit 0 of its last byte selects the
        // wider form: 88h becomes 89h for a word or a doubleword.
        if (enc.has_all && enc.operation_size != 1) opcode.back() |= 1;
        // For an item r_add the register is part of the opcode: 0B8h with register 3 gives 0BBh.
        // Otherwise the number added is 0.
        opcode.back() = static_cast<uint8_t>(opcode.back() + enc.register_add);
        out.insert(out.end(), opcode.begin(), opcode.end());
    }
    // A group or coprocessor digit completes the opcode and so comes before a register operand;
    // when neither is there the field is 0.
    int reg_field = digit >= 0 ? digit : enc.reg_field < 0 ? 0 : enc.reg_field;
    bool moffs = !oplist.items.empty() && (oplist.items[0].kind == OperandKind::moffs ||
                                           oplist.items.back().kind == OperandKind::moffs);
    // A moffs operand is a bare offset after the opcode, so it must be caught before the general
    // memory case, which would write a ModR/M byte.
    if (moffs) {
        append_le(out, static_cast<uint64_t>(enc.memory->disp), enc.address_size / 8);
    } else if (enc.memory != nullptr) {
        append_memory_modrm(out, *enc.memory, reg_field);
    } else if (enc.rm_register >= 0 || enc.reg_field >= 0 || digit >= 0) {
        append_register_modrm(out, enc.rm_register < 0 ? 0 : enc.rm_register, reg_field);
    }
    for (const auto& imm : enc.immediates) append_le(out, static_cast<uint64_t>(imm.value), imm.size);
    if (enc.jump_size != 0) {
        // The processor counts from the byte after the instruction, so the prefixes of the line,
        // the bytes so far and the displacement still to come are all added. A jump at 200h with
        // one opcode byte and a word displacement has next = 203h.
        int64_t next = static_cast<int64_t>(line.address) + static_cast<int64_t>(line.bytes_before + out.size()) +
                       enc.jump_size;
        // From next = 10h a target of 0FFF0h is 0FFE0h away, which as a signed word is -20h and so
        // within reach of a short jump.
        int64_t displacement = enc.jump_target - next;
        // A 16-bit instruction pointer wraps at 64 KiB, so a target is reached
        // either way round the segment.
        if (enc.operation_size != 4) displacement = static_cast<int16_t>(static_cast<uint16_t>(displacement));
        if (enc.jump_size == 1 && (displacement < -128 || displacement > 127)) {
            // The prefixes and opcode are already in the buffer, so it is emptied to keep half an
            // instruction from being returned with the refusal.
            result.bytes.clear();
            result.mismatch = Mismatch::out_of_range;
            result.message = "the jump target " + hex(enc.jump_target) + " is out of reach of a short jump";
            return result;
        }
        append_le(out, static_cast<uint64_t>(displacement), enc.jump_size);
    }
    result.implied_memory_size = enc.implied_memory_size;
    // Set once the bytes are complete, so the returns above do not report a match.
    result.mismatch = Mismatch::none;
    return result;
}

}  // namespace opforge::consumer
