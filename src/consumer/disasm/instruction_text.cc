#include "consumer/disasm/instruction_text.h"

#include <cstring>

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

// The names of the general and segment registers by class and number, taken from
// the syntax vocabulary once.
struct RegisterNames {
    FixedName general[3][8];  // gp8, gp16, gp32
    FixedName segment[8];     // 6 and 7 name none
};

constexpr RegisterNames REGISTERS = [] {
    RegisterNames names{};
    const RegClass classes[] = {RegClass::gp8, RegClass::gp16, RegClass::gp32};
    for (int c = 0; c < 3; ++c)
        for (int n = 0; n < 8; ++n) names.general[c][n] = fixed_name(register_name(classes[c], n));
    for (int n = 0; n < 8; ++n) names.segment[n] = fixed_name(register_name(RegClass::seg, n));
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

constexpr FixedName ADDRESSES_16[] = {fixed_name("bx+si"), fixed_name("bx+di"), fixed_name("bp+si"),
                                  fixed_name("bp+di"), fixed_name("si"),    fixed_name("di"),
                                  fixed_name("bp"),    fixed_name("bx")};

int reg_field(const Decoded& d) { return d.modrm >> 3 & 7; }
int rm_field(const Decoded& d) { return d.modrm & 7; }

char* put_register(char* p, unsigned bits, int number) {
    return put(p, REGISTERS.general[bits == 8 ? 0 : bits == 32 ? 2 : 1][number & 7]);
}

char* put_segment_register(char* p, int number) { return put(p, REGISTERS.segment[number & 7]); }

// The size words before a memory operand of that many bits.
char* put_size_word(char* p, unsigned bits) { return bits / 8 <= 10 ? put(p, SIZE_WORDS.by_bytes[bits / 8]) : p; }

char* put_signed(char* p, int64_t value) {
    *p++ = value < 0 ? '-' : '+';
    return write_number(p, static_cast<uint32_t>(value < 0 ? -value : value));
}

char* put_address(char* p, const Memory& m) {
    *p++ = '[';
    if (!m.address_32) {
        if (m.direct) {
            p = write_number(p, static_cast<uint32_t>(m.displacement));
        } else {
            p = put(p, ADDRESSES_16[m.rm]);
            if (m.has_displacement) p = put_signed(p, m.displacement);
        }
    } else if (m.base < 0 && m.index < 0) {
        p = write_number(p, static_cast<uint32_t>(m.displacement));
    } else {
        if (m.base >= 0) p = put_register(p, 32, m.base);
        if (m.index >= 0) {
            if (m.base >= 0) *p++ = '+';
            p = put_register(p, 32, m.index);
            if (m.scale) {
                *p++ = '*';
                *p++ = static_cast<char>('0' + (1 << m.scale));
            }
        }
        if (m.has_displacement) p = put_signed(p, m.displacement);
    }
    *p++ = ']';
    return p;
}

char* put_segment(char* p, const Decoded& d) {
    if (d.segment < 0) return p;
    p = put_segment_register(p, d.segment);
    *p++ = ':';
    return p;
}

char* put_memory(char* p, const Decoded& d, unsigned bits) {
    p = put_size_word(p, bits);
    p = put_segment(p, d);
    return put_address(p, d.memory);
}

// Under 66h a jump or call keeps a 32-bit instruction pointer (and a call pushes
// four bytes): "dword" before the target says so, and selects it when assembled.
char* put_jump_size(char* p, const Decoded& d) { return d.operand_32 ? put(p, "dword ") : p; }

uint32_t jump_target(const Decoded& d, int64_t offset) {
    uint32_t target = static_cast<uint32_t>(d.address + d.length + offset);
    return d.operand_32 ? target : target & 0xFFFF;
}

// Writes one operand; nullptr when it is left out (the default base of aam and aad).
char* put_operand(char* p, const Decoded& d, const OplistPlan& list, size_t i) {
    const PlannedItem& item = list.items[i];
    unsigned bits = operand_bits(d, item.size);
    uint32_t v = d.values[i];
    switch (item.kind) {
    case OperandKind::rm:
        if (!d.memory.present) return put_register(p, bits, rm_field(d));
        // A near target through a doubleword: a dword alone is the far 16:16 form.
        if (item.size == OperandSize::near && d.operand_32) p = put(p, "near ");
        return put_memory(p, d, bits);
    case OperandKind::m:
        // A far pointer alone is the target of a far jmp or call; "far" tells it from
        // the near jump through a dword.
        if (item.size == OperandSize::far && list.count == 1) p = put(p, "far ");
        return put_memory(p, d, bits);
    case OperandKind::r: return put_register(p, bits, reg_field(d));
    case OperandKind::rmreg: return put_register(p, bits, rm_field(d));
    case OperandKind::segreg: return put_segment_register(p, reg_field(d));
    case OperandKind::cr: return put(put(p, "cr"), static_cast<char>('0' + reg_field(d)));
    case OperandKind::dr: return put(put(p, "dr"), static_cast<char>('0' + reg_field(d)));
    case OperandKind::tr: return put(put(p, "tr"), static_cast<char>('0' + reg_field(d)));
    case OperandKind::r_add: return put_register(p, bits, d.last_opcode & 7);
    case OperandKind::acc: return put_register(p, bits, 0);
    case OperandKind::cl: return put(p, "cl");
    case OperandKind::dx: return put(p, "dx");
    case OperandKind::es: return put(p, "es");
    case OperandKind::cs: return put(p, "cs");
    case OperandKind::ss: return put(p, "ss");
    case OperandKind::ds: return put(p, "ds");
    case OperandKind::fs: return put(p, "fs");
    case OperandKind::gs: return put(p, "gs");
    case OperandKind::imm: return write_number(p, v);
    case OperandKind::imms8: {
        uint32_t extended = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
        return write_number(p, d.operand_32 ? extended : extended & 0xFFFF);
    }
    case OperandKind::imm8_base: return v == 10 ? nullptr : write_number(p, v);
    case OperandKind::one: return put(p, '1');
    case OperandKind::three: return put(p, '3');
    case OperandKind::moffs:
        p = put_size_word(p, bits);
        p = put_segment(p, d);
        *p++ = '[';
        p = write_number(p, v);
        return put(p, ']');
    case OperandKind::rel8: return write_number(put_jump_size(p, d), jump_target(d, static_cast<int8_t>(v)));
    case OperandKind::rel1632:
        return write_number(put_jump_size(p, d), jump_target(d, d.operand_32 ? int64_t{static_cast<int32_t>(v)}
                                                                              : int64_t{static_cast<int16_t>(v)}));
    case OperandKind::farimm:
        if (d.operand_32) p = put(p, "far fword ");
        p = write_number(p, d.segments[i]);
        *p++ = ':';
        return write_number(p, v);
    case OperandKind::st: return put(p, "st");
    case OperandKind::sti:
        p = put(p, "st(");
        *p++ = static_cast<char>('0' + rm_field(d));
        return put(p, ')');
    case OperandKind::unknown: return nullptr;
    }
    return nullptr;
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
        p = *role == 'd' ? put(p, "es:") : put_segment(p, d);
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
    if (d.segment >= 0 && !uses_segment(d, list)) p = put(put_segment_register(p, d.segment), ' ');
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

// Nearly every instruction has no prefix and no WAIT before it: it has no prefix
// words, no other name, no d suffix and no string operands of 32-bit addresses to
// check for. Tested with one branch; the flags are joined without branching.
bool unprefixed(const Decoded& d) {
    return !(d.lock | d.operand_32 | d.address_32 | d.after_wait) & (d.segment < 0) & (d.repeat == Repeat::none);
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
    if (unprefixed(d) && step.name_length != LONG_NAME) {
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
