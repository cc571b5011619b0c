#include "consumer/disasm/instruction_text.h"

#include "consumer/syntax.h"

namespace opforge::consumer {
namespace {

const char* const ADDRESSES_16[] = {"bx+si", "bx+di", "bp+si", "bp+di", "si", "di", "bp", "bx"};

int reg_field(const Decoded& d) { return d.modrm >> 3 & 7; }
int rm_field(const Decoded& d) { return d.modrm & 7; }

void append_register(std::string& out, unsigned bits, int number) {
    out += register_name(bits == 8 ? RegClass::gp8 : bits == 32 ? RegClass::gp32 : RegClass::gp16, number);
}

// The size words before a memory operand of that many bits.
const char* size_word(unsigned bits) { return size_ptr_words(static_cast<int>(bits / 8)); }

void append_signed(std::string& out, int64_t value) {
    out += value < 0 ? '-' : '+';
    append_number(out, static_cast<uint32_t>(value < 0 ? -value : value));
}

void append_address(std::string& out, const Memory& m) {
    out += '[';
    if (!m.address_32) {
        if (m.direct) {
            append_number(out, static_cast<uint32_t>(m.displacement));
        } else {
            out += ADDRESSES_16[m.rm];
            if (m.has_displacement) append_signed(out, m.displacement);
        }
    } else if (m.base < 0 && m.index < 0) {
        append_number(out, static_cast<uint32_t>(m.displacement));
    } else {
        if (m.base >= 0) out += register_name(RegClass::gp32, m.base);
        if (m.index >= 0) {
            if (m.base >= 0) out += '+';
            out += register_name(RegClass::gp32, m.index);
            if (m.scale) {
                out += '*';
                out += static_cast<char>('0' + (1 << m.scale));
            }
        }
        if (m.has_displacement) append_signed(out, m.displacement);
    }
    out += ']';
}

void append_segment(std::string& out, const Decoded& d) {
    if (d.segment < 0) return;
    out += register_name(RegClass::seg, d.segment);
    out += ':';
}

void append_memory(std::string& out, const Decoded& d, unsigned bits) {
    out += size_word(bits);
    append_segment(out, d);
    append_address(out, d.memory);
}

// Under 66h a jump or call keeps a 32-bit instruction pointer (and a call pushes
// four bytes): "dword" before the target says so, and selects it when assembled.
void append_jump_size(std::string& out, const Decoded& d) {
    if (d.operand_32) out += "dword ";
}

uint32_t jump_target(const Decoded& d, int64_t offset) {
    uint32_t target = static_cast<uint32_t>(d.address + d.length + offset);
    return d.operand_32 ? target : target & 0xFFFF;
}

// Appends one operand; false when it is left out (the default base of aam and aad).
bool append_operand(std::string& out, const Decoded& d, const OperandItem& item, size_t i) {
    unsigned bits = operand_bits(d, item.size);
    uint32_t v = d.values[i];
    switch (item.kind) {
    case OperandKind::rm:
        if (d.memory.present) {
            // A near target through a doubleword: a dword alone is the far 16:16 form.
            if (item.size == OperandSize::near && d.operand_32) out += "near ";
            append_memory(out, d, bits);
        } else {
            append_register(out, bits, rm_field(d));
        }
        break;
    case OperandKind::m:
        // A far pointer alone is the target of a far jmp or call; "far" tells it from
        // the near jump through a dword.
        if (item.size == OperandSize::far && d.oplist->items.size() == 1) out += "far ";
        append_memory(out, d, bits);
        break;
    case OperandKind::r: append_register(out, bits, reg_field(d)); break;
    case OperandKind::rmreg: append_register(out, bits, rm_field(d)); break;
    case OperandKind::segreg: out += register_name(RegClass::seg, reg_field(d)); break;
    case OperandKind::cr: out += "cr"; out += static_cast<char>('0' + reg_field(d)); break;
    case OperandKind::dr: out += "dr"; out += static_cast<char>('0' + reg_field(d)); break;
    case OperandKind::tr: out += "tr"; out += static_cast<char>('0' + reg_field(d)); break;
    case OperandKind::r_add: append_register(out, bits, d.last_opcode & 7); break;
    case OperandKind::acc: append_register(out, bits, 0); break;
    case OperandKind::cl: out += "cl"; break;
    case OperandKind::dx: out += "dx"; break;
    case OperandKind::es: out += "es"; break;
    case OperandKind::cs: out += "cs"; break;
    case OperandKind::ss: out += "ss"; break;
    case OperandKind::ds: out += "ds"; break;
    case OperandKind::fs: out += "fs"; break;
    case OperandKind::gs: out += "gs"; break;
    case OperandKind::imm: append_number(out, v); break;
    case OperandKind::imms8: {
        uint32_t extended = static_cast<uint32_t>(static_cast<int32_t>(static_cast<int8_t>(v)));
        append_number(out, d.operand_32 ? extended : extended & 0xFFFF);
        break;
    }
    case OperandKind::imm8_base:
        if (v == 10) return false;
        append_number(out, v);
        break;
    case OperandKind::one: out += '1'; break;
    case OperandKind::three: out += '3'; break;
    case OperandKind::moffs:
        out += size_word(bits);
        append_segment(out, d);
        out += '[';
        append_number(out, v);
        out += ']';
        break;
    case OperandKind::rel8:
        append_jump_size(out, d);
        append_number(out, jump_target(d, static_cast<int8_t>(v)));
        break;
    case OperandKind::rel1632:
        append_jump_size(out, d);
        append_number(out, jump_target(d, d.operand_32 ? int64_t{static_cast<int32_t>(v)}
                                                                 : int64_t{static_cast<int16_t>(v)}));
        break;
    case OperandKind::farimm:
        if (d.operand_32) out += "far fword ";
        append_number(out, d.segments[i]);
        out += ':';
        append_number(out, v);
        break;
    case OperandKind::st: out += "st"; break;
    case OperandKind::sti:
        out += "st(";
        out += static_cast<char>('0' + rm_field(d));
        out += ')';
        break;
    case OperandKind::unknown: return false;
    }
    return true;
}

// Whether an operand shows the operand size: a general register or a sized memory
// reference does, an immediate or a segment register does not.
bool shows_size(const Decoded& d) {
    for (const OperandItem& item : d.oplist->items) {
        const OperandKindFacts& facts = kind_facts(item.kind);
        if (facts.general_register || (facts.may_be_memory && item.size != OperandSize::none)) return true;
    }
    return false;
}

constexpr int XLAT = 0xD7;

// Under 67h a string instruction or xlat addresses through ESI, EDI or EBX and
// counts in ECX: it is shown with its operands, whose registers say so, as MASM
// writes them (movs byte ptr es:[edi],byte ptr [esi]). The roles of the operands:
// d the destination es:[edi], s the source [esi], t the table [ebx] of xlat (both
// with the override), x the port dx. nullptr for other instructions.
const char* string_operand_roles(const Decoded& d) {
    if (!d.address_32) return nullptr;
    if (d.position_number == XLAT) return "t";
    switch (d.position_number & ~1) {
    case 0x6C: return "dx";
    case 0x6E: return "xs";
    case 0xA4: return "ds";
    case 0xA6: return "sd";
    case 0xAA: return "d";
    case 0xAC: return "s";
    case 0xAE: return "d";
    default: return nullptr;
    }
}

void append_string_operands(std::string& out, const Decoded& d, const char* roles) {
    unsigned bits = d.position_number == XLAT || !(d.position_number & 1) ? 8 : d.operand_32 ? 32 : 16;
    for (const char* role = roles; *role; ++role) {
        out += role == roles ? ' ' : ',';
        if (*role == 'x') {
            out += "dx";
            continue;
        }
        out += size_word(bits);
        if (*role == 'd') out += "es:";
        else append_segment(out, d);
        out += *role == 'd' ? "[edi]" : *role == 's' ? "[esi]" : "[ebx]";
    }
}

bool uses_segment(const Decoded& d) {
    if (const char* roles = string_operand_roles(d)) return roles[0] == 's' || roles[0] == 't' || roles[1] == 's';
    // A moffs is memory by itself, a ModR/M operand when its mod says so.
    for (const OperandItem& item : d.oplist->items) {
        const OperandKindFacts& facts = kind_facts(item.kind);
        if (facts.may_be_memory && (!facts.takes_modrm || d.memory.present)) return true;
    }
    return false;
}

// The string instructions, which alone take a repeat prefix: ins, outs, movs, cmps,
// lods, stos and scas. cmps and scas repeat while equal or while not equal.
bool is_string(int n) { return (n >= 0x6C && n <= 0x6F) || (n >= 0xA4 && n <= 0xA7) || (n >= 0xAA && n <= 0xAF); }
bool compares(int n) { return n == 0xA6 || n == 0xA7 || n == 0xAE || n == 0xAF; }

void append_prefix_words(std::string& out, const Decoded& d) {
    if (d.lock) out += "lock ";
    if (d.repeat != Repeat::none && is_string(d.position_number))
        out += d.repeat == Repeat::not_equal ? "repne " : compares(d.position_number) ? "repe " : "rep ";
    if (d.segment >= 0 && !uses_segment(d)) {
        out += register_name(RegClass::seg, d.segment);
        out += ' ';
    }
}

void append_mnemonic(std::string& out, const IncludeTables& t, const Decoded& d) {
    const Position& pos = t.positions[d.position_number];
    bool osize_named = d.operand_32 && pos.osize_alternate >= 0;
    bool asize_named = d.address_32 && pos.asize_alternate >= 0;
    if (d.after_wait) {
        out += t.wtab[pos.wait_alternate].shown;
    } else if (osize_named) {
        out += t.ltabo[pos.osize_alternate].shown;
    } else if (asize_named) {
        out += t.ltaba[pos.asize_alternate].shown;
    } else {
        out += pos.shown_mnemonic;
    }
    if (pos.o_suffix_required && !osize_named) {
        out += d.operand_32 ? 'd' : 'w';
    } else if (pos.o_suffix_allowed && d.operand_32 && !osize_named && !shows_size(d)) {
        out += 'd';
    }
    if (pos.a_suffix_allowed && d.address_32 && !asize_named) out += 'd';
}

}  // namespace

void append_instruction_text(const IncludeTables& t, const Decoded& d, std::string& out) {
    if (!d.valid) {
        if (d.length == 0) return;
        out += "db ";
        append_number(out, d.first_byte);
        return;
    }
    append_prefix_words(out, d);
    append_mnemonic(out, t, d);
    if (const char* roles = string_operand_roles(d)) {
        // The operands give the size: movsb, movsw and movsd are movs.
        if (d.position_number != XLAT) out.pop_back();
        append_string_operands(out, d, roles);
        return;
    }
    char separator = ' ';
    for (size_t i = 0; i < d.oplist->items.size(); ++i) {
        size_t mark = out.size();
        out += separator;
        if (append_operand(out, d, d.oplist->items[i], i)) {
            separator = ',';
        } else {
            out.resize(mark);
        }
    }
}

}  // namespace opforge::consumer
