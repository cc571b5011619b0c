#include "consumer/disasm/instruction_text.h"

#include <array>
#include <cstring>
#include <iterator>
#include <utility>

#include "consumer/disasm/operand_view.h"
#include "consumer/string_instructions.h"
#include "consumer/syntax.h"

namespace opforge::consumer {
namespace {

// Everything is written through a raw cursor into room made beforehand
// (instruction_text_room), so that no piece of the text checks or grows a string;
// names are copied in blocks of a fixed size, which the room allows for.

// A name of the constant tables in a block of fixed size, written with one copy of
// the whole block; the characters past its length are overwritten next.
struct FixedName {
    char text[16];
    size_t length;
};

constexpr FixedName fixed_name(const char* name) {
    FixedName n{};
    while (name[n.length] != '\0') {
        n.text[n.length] = name[n.length];
        ++n.length;
    }
    return n;
}

// The most a fixed-size copy writes past the text it leaves.
constexpr size_t FIXED_COPY = sizeof(FixedName::text);

char* put(char* p, const FixedName& name) {
    std::memcpy(p, name.text, FIXED_COPY);
    return p + name.length;
}

template <size_t N>
char* put(char* p, const char (&literal)[N]) {
    std::memcpy(p, literal, N - 1);
    return p + N - 1;
}

char* put(char* p, char c) {
    *p = c;
    return p + 1;
}

// The names of the registers by class and number, taken from the syntax vocabulary
// for the general and segment registers; control, debug and test registers and
// st(i) are their stem and digit.
struct RegisterNames {
    FixedName by_class[8][8];  // by RegClass; segment registers 6 and 7 name none
};

constexpr FixedName numbered(const char* stem, int number, const char* end) {
    FixedName n = fixed_name(stem);
    n.text[n.length++] = static_cast<char>('0' + number);
    for (; *end; ++end) n.text[n.length++] = *end;
    return n;
}

constexpr RegisterNames REGISTERS = [] {
    RegisterNames names{};
    for (int n = 0; n < 8; ++n) {
        for (RegClass c : {RegClass::gp8, RegClass::gp16, RegClass::gp32, RegClass::seg})
            names.by_class[static_cast<int>(c)][n] = fixed_name(register_name(c, n));
        names.by_class[static_cast<int>(RegClass::cr)][n] = numbered("cr", n, "");
        names.by_class[static_cast<int>(RegClass::dr)][n] = numbered("dr", n, "");
        names.by_class[static_cast<int>(RegClass::tr)][n] = numbered("tr", n, "");
        names.by_class[static_cast<int>(RegClass::st)][n] = numbered("st(", n, ")");
    }
    return names;
}();

// "byte ptr " ... "tbyte ptr " by the size in bytes, 0 to 10; "" for a size that no
// size word names.
struct SizeWords {
    FixedName by_bytes[11];
};

const SizeWords SIZE_WORDS = [] {
    SizeWords words{};
    for (int bytes = 0; bytes <= 10; ++bytes) words.by_bytes[bytes] = fixed_name(size_ptr_words(bytes));
    return words;
}();

char* put_register(char* p, RegClass cls, int number) {
    return put(p, REGISTERS.by_class[static_cast<int>(cls)][number & 7]);
}

[[gnu::always_inline]] inline char* put_register(char* p, const OperandView& op) {
    if (op.reg_class == RegClass::st && !op.indexed) return put(p, "st");
    return put_register(p, op.reg_class, op.number);
}

// The size words before a memory operand of that many bits.
char* put_size_word(char* p, unsigned bits) { return bits / 8 <= 10 ? put(p, SIZE_WORDS.by_bytes[bits / 8]) : p; }

// A displacement beside a register, with its sign; chosen without a branch, as the
// sign of a random byte is what no predictor guesses.
char* put_signed(char* p, int64_t value) {
    uint64_t negative = static_cast<uint64_t>(value >> 63);  // all ones or zero
    *p++ = static_cast<char>('+' + (negative & ('-' - '+')));
    return write_number(p, static_cast<uint32_t>((static_cast<uint64_t>(value) ^ negative) - negative));
}

// The registers of the eight 16-bit forms, "bx+si" ... "bx", each copied as one name.
struct Forms16 {
    FixedName by_rm[8];
};

constexpr Forms16 FORMS_16 = [] {
    Forms16 forms{};
    for (int rm = 0; rm < 8; ++rm) {
        FixedName& f = forms.by_rm[rm];
        for (int8_t reg : {ADDRESS_FORMS_16[rm].base, ADDRESS_FORMS_16[rm].index}) {
            if (reg < 0) continue;
            if (f.length) f.text[f.length++] = '+';
            for (const char* c = register_name(RegClass::gp16, reg); *c; ++c) f.text[f.length++] = *c;
        }
    }
    return forms;
}();

char* put_address(char* p, const AddressView& a) {
    *p++ = '[';
    if (a.form_16 >= 0) {
        p = put(p, FORMS_16.by_rm[a.form_16]);
    } else if (a.base < 0 && a.index < 0) {
        p = write_number(p, static_cast<uint32_t>(a.displacement));
        return put(p, ']');
    } else {
        if (a.base >= 0) p = put_register(p, RegClass::gp32, a.base);
        if (a.index >= 0) {
            if (a.base >= 0) *p++ = '+';
            p = put_register(p, RegClass::gp32, a.index);
            if (a.scale) {
                *p++ = '*';
                *p++ = static_cast<char>('0' + (1 << a.scale));
            }
        }
    }
    if (a.has_displacement) p = put_signed(p, a.displacement);
    return put(p, ']');
}

char* put_segment(char* p, int segment) {
    if (segment < 0) return p;
    p = put_register(p, RegClass::seg, segment);
    *p++ = ':';
    return p;
}

// Under 66h a jump or call keeps a 32-bit instruction pointer (and a call pushes
// four bytes): "dword" before the target says so, and selects it when assembled.
char* put_jump_size(char* p, const Decoded& d) { return d.operand_32 ? put(p, "dword ") : p; }

// Writes operand i, of kind K; nullptr when it is left out (the default base of aam
// and aad).
template <OperandKind K>
char* put_operand_of(char* p, const Decoded& d, const OplistPlan& list, size_t i) {
    const OperandSize size = list.items[i].size;
    const OperandView op = operand_view(d, K, size, i);
    switch (op.type) {
    case OperandView::reg: return put_register(p, op);
    case OperandView::mem:
        // A near target through a doubleword: a dword alone is the far 16:16 form.
        if (K == OperandKind::rm && size == OperandSize::near && d.operand_32) p = put(p, "near ");
        // A far pointer alone is the target of a far jmp or call; "far" tells it from
        // the near jump through a dword.
        if (K == OperandKind::m && size == OperandSize::far && list.count == 1) p = put(p, "far ");
        p = put_size_word(p, op.bits);
        p = put_segment(p, op.address.segment);
        return put_address(p, op.address);
    case OperandView::imm:
        // aam and aad leave out their default base.
        return K == OperandKind::imm8_base && op.value == 10 ? nullptr : write_number(p, op.value);
    case OperandView::target: return write_number(put_jump_size(p, d), op.value);
    case OperandView::far_pointer:
        if (d.operand_32) p = put(p, "far fword ");
        p = write_number(p, op.selector);
        *p++ = ':';
        return write_number(p, op.value);
    case OperandView::none: return nullptr;
    }
    return nullptr;
}

// One writer for each kind, in the order of OperandKind, each with its kind's facts
// known when it is compiled; the text calls the writer of an item's kind.
using OperandWriter = char* (*)(char*, const Decoded&, const OplistPlan&, size_t);

template <size_t... K>
constexpr std::array<OperandWriter, sizeof...(K)> operand_writers(std::index_sequence<K...>) {
    return {&put_operand_of<static_cast<OperandKind>(K)>...};
}

constexpr auto OPERAND_WRITERS = operand_writers(std::make_index_sequence<std::size(KIND_FACTS)>());

char* put_operand(char* p, const Decoded& d, const OplistPlan& list, size_t i) {
    return OPERAND_WRITERS[static_cast<size_t>(list.items[i].kind)](p, d, list, i);
}

// Under 67h a string instruction or xlat addresses through ESI, EDI or EBX and
// counts in ECX: it is shown with its operands, whose registers say so, as MASM
// writes them (movs byte ptr es:[edi],byte ptr [esi]). nullptr for other
// instructions and under 16-bit addresses; asked for every instruction, and nearly
// always answered by the address size.
inline const StringInstruction* string_with_operands(const Decoded& d) {
    return d.address_32 ? string_instruction_at(d.position_number) : nullptr;
}

// The mnemonic without its size letter, which the operands give: movs, not movsb.
char* put_string_stem(char* p, const StringInstruction& ins) {
    for (char c : ins.stem) *p++ = static_cast<char>(c | 0x20);
    return p;
}

char* put_string_operands(char* p, const Decoded& d, const StringInstruction& ins) {
    unsigned bits = d.position_number == ins.opcode ? 8 : d.operand_32 ? 32 : 16;
    for (const char* role = ins.roles; *role; ++role) {
        *p++ = role == ins.roles ? ' ' : ',';
        if (*role == 'x') {
            p = put(p, "dx");
            continue;
        }
        p = put_size_word(p, bits);
        p = *role == 'd' ? put(p, "es:") : put_segment(p, d.segment);
        p = *role == 'd' ? put(p, "[edi]") : *role == 's' ? put(p, "[esi]") : put(p, "[ebx]");
    }
    return p;
}

bool uses_segment(const Decoded& d, const OplistPlan& list) {
    if (const StringInstruction* ins = string_with_operands(d)) return std::strpbrk(ins->roles, "st") != nullptr;
    // A moffs is memory by itself, a ModR/M operand when its mod says so.
    for (size_t i = 0; i < list.count; ++i) {
        const OperandKindFacts& facts = kind_facts(list.items[i].kind);
        if (facts.may_be_memory && (!facts.takes_modrm || d.memory.present)) return true;
    }
    return false;
}

char* put_prefix_words(char* p, const Decoded& d, const OplistPlan& list) {
    if (d.lock) p = put(p, "lock ");
    if (d.repeat != Repeat::none) {
        // The string instructions alone take a repeat prefix, xlat not.
        const StringInstruction* ins = string_instruction_at(d.position_number);
        if (ins != nullptr && !ins->byte_only)
            p = d.repeat == Repeat::not_equal ? put(p, "repne ") : ins->compares ? put(p, "repe ") : put(p, "rep ");
    }
    if (d.segment >= 0 && !uses_segment(d, list)) p = put(put_register(p, RegClass::seg, d.segment), ' ');
    return p;
}

// The mnemonic of a record shown under another name: its WAIT form, or the name
// that 66h or 67h gives it.
std::string_view alternate_mnemonic(const DisasmTables& t, const Decoded& d, bool osize_named, bool asize_named) {
    const Position& pos = t.positions[d.position_number];
    if (d.after_wait) return t.wtab[pos.wait_alternate].shown;
    if (osize_named) return t.ltabo[pos.osize_alternate].shown;
    if (asize_named) return t.ltaba[pos.asize_alternate].shown;
    return pos.shown_mnemonic;
}

// The shown mnemonic as the plan keeps it, in one copy of a whole block.
char* put_planned_name(char* p, const DisasmTables& t, const DecodeStep& step) {
    std::memcpy(p, t.decode_plan.names.data() + step.name_offset, NAME_BLOCK);
    return p + step.name_length;
}

char* put_mnemonic(char* p, const DisasmTables& t, const Decoded& d, const OplistPlan& list) {
    const DecodeStep& step = t.decode_plan.steps[d.position_number];
    unsigned flags = step.mnemonic_flags;
    bool osize_named = d.operand_32 && (flags & OSIZE_ALTERNATE);
    bool asize_named = d.address_32 && (flags & ASIZE_ALTERNATE);
    if (d.after_wait || osize_named || asize_named || step.name_length == LONG_NAME) {
        std::string_view name = alternate_mnemonic(t, d, osize_named, asize_named);
        std::memcpy(p, name.data(), name.size());
        p += name.size();
    } else {
        p = put_planned_name(p, t, step);
    }
    if ((flags & O_SUFFIX_REQUIRED) && !osize_named) {
        *p++ = d.operand_32 ? 'd' : 'w';
    } else if ((flags & O_SUFFIX_ALLOWED) && d.operand_32 && !osize_named && !list.shows_size) {
        *p++ = 'd';
    }
    if ((flags & A_SUFFIX_ALLOWED) && d.address_32 && !asize_named) *p++ = 'd';
    return p;
}

// The most characters of a text beside its mnemonic: the prefix words ("lock repne
// es "), two suffix letters, and MAX_OPERANDS operands with their separators, the
// longest of which is a memory operand ("near tbyte ptr es:[eax+ebx*4-80000000h]",
// 40 characters); with the fixed-size copies' overshoot and a margin.
constexpr size_t MAX_TEXT_BESIDE_MNEMONIC = 14 + 2 + MAX_OPERANDS * (1 + 48) + FIXED_COPY + 32;

}  // namespace

size_t instruction_text_room(const DisasmTables& t) { return t.decode_plan.longest_name + MAX_TEXT_BESIDE_MNEMONIC; }

char* write_instruction_text(char* p, const DisasmTables& t, const Decoded& d) {
    if (!d.valid) {
        if (d.length == 0) return p;
        return write_number(put(p, "db "), d.first_byte);
    }
    const DecodeStep& step = t.decode_plan.steps[d.position_number];
    const OplistPlan& list = t.decode_plan.oplists[step.value];
    // Nearly every instruction has no prefix and no WAIT before it: it has no prefix
    // words, no other name, no d suffix and no string operands of 32-bit addresses to
    // check for.
    if (!d.prefixed && step.name_length != LONG_NAME) {
        p = put_planned_name(p, t, step);
        if (step.mnemonic_flags & O_SUFFIX_REQUIRED) *p++ = 'w';
    } else {
        p = put_prefix_words(p, d, list);
        if (const StringInstruction* ins = string_with_operands(d))
            return put_string_operands(put_string_stem(p, *ins), d, *ins);
        p = put_mnemonic(p, t, d, list);
    }
    char separator = ' ';
    for (size_t i = 0; i < list.count; ++i) {
        *p = separator;
        if (char* end = put_operand(p + 1, d, list, i)) {
            p = end;
            separator = ',';
        }
    }
    return p;
}

void append_instruction_text(const DisasmTables& t, const Decoded& d, std::string& out) {
    size_t at = out.size();
    out.resize(at + instruction_text_room(t));
    char* end = write_instruction_text(out.data() + at, t, d);
    out.resize(static_cast<size_t>(end - out.data()));
}

}  // namespace opforge::consumer
