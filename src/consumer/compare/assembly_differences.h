// Where our assembler and NASM or GNU as may give other bytes for the same line,
// and why: the habits of the two assemblers and the choices of the x86 tables that
// they do not share. A difference that no row explains fails the round trip of the
// suite and the assembling part of opforge-check.
#pragma once

#include <algorithm>
#include <cstdio>
#include <cstdint>
#include <string>
#include <vector>

namespace opforge::workbench {

inline bool is_prefix_byte(uint8_t b) {
    switch (b) {
    case 0x26: case 0x2E: case 0x36: case 0x3E: case 0x64: case 0x65:
    case 0x66: case 0x67: case 0xF0: case 0xF2: case 0xF3:
        return true;
    default:
        return false;
    }
}

struct Split {
    std::vector<uint8_t> prefixes, rest;
};

inline Split split_prefixes(const std::vector<uint8_t>& bytes) {
    Split s;
    size_t i = 0;
    while (i < bytes.size() && is_prefix_byte(bytes[i])) s.prefixes.push_back(bytes[i++]);
    s.rest.assign(bytes.begin() + static_cast<long>(i), bytes.end());
    return s;
}

// The opcode after the prefixes and a WAIT: one byte, or two after 0Fh.
inline std::string opcode_of(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> rest = split_prefixes(bytes).rest;
    size_t i = !rest.empty() && rest[0] == 0x9B && rest.size() > 1 ? 1 : 0;
    char buf[8] = "";
    if (i < rest.size() && rest[i] == 0x0F && i + 1 < rest.size())
        std::snprintf(buf, sizeof buf, "0F%02X", rest[i + 1]);
    else if (i < rest.size())
        std::snprintf(buf, sizeof buf, "%02X", rest[i]);
    return buf;
}

// The WAIT of a '*' pair's first name, which stands before every prefix.
inline std::vector<uint8_t> without_wait(const std::vector<uint8_t>& bytes) {
    if (bytes.empty() || bytes[0] != 0x9B) return bytes;
    return std::vector<uint8_t>(bytes.begin() + 1, bytes.end());
}

// The same prefixes in another order.
inline bool only_prefix_order(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (!a.empty() && !b.empty() && a[0] == 0x9B && b[0] == 0x9B) return only_prefix_order(without_wait(a), without_wait(b));
    Split x = split_prefixes(a), y = split_prefixes(b);
    if (x.rest != y.rest) return false;
    std::sort(x.prefixes.begin(), x.prefixes.end());
    std::sort(y.prefixes.begin(), y.prefixes.end());
    return x.prefixes == y.prefixes;
}

// One side writes the override of the segment the address uses anyway (SS with
// BP, DS otherwise); the other leaves it out.
inline bool only_default_segment(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b) {
    if (!a.empty() && !b.empty() && a[0] == 0x9B && b[0] == 0x9B)
        return only_default_segment(without_wait(a), without_wait(b));
    auto strip = [](const std::vector<uint8_t>& bytes) {
        Split s = split_prefixes(bytes);
        std::vector<uint8_t> out;
        for (uint8_t p : s.prefixes)
            if (p != 0x36 && p != 0x3E) out.push_back(p);
        out.insert(out.end(), s.rest.begin(), s.rest.end());
        return out;
    };
    return a != b && strip(a) == strip(b) && only_prefix_order(strip(a), strip(b));
}

// Ours keeps a displacement of 0 that the line writes (mod 01 and a zero byte);
// the other drops it (mod 00). Both bytes strings are otherwise the same.
inline bool only_zero_displacement(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
    if (ours.size() != theirs.size() + 1) return false;
    for (size_t i = 0; i < theirs.size(); ++i) {
        if (ours[i] == theirs[i]) continue;
        bool modrm = (ours[i] & 0xC0) == 0x40 && (theirs[i] & 0xC0) == 0 && (ours[i] & 0x3F) == (theirs[i] & 0x3F);
        return modrm && i + 1 < ours.size() && ours[i + 1] == 0 &&
               std::equal(theirs.begin() + static_cast<long>(i) + 1, theirs.end(), ours.begin() + static_cast<long>(i) + 2);
    }
    return false;
}

// The bytes with the prefixes sorted and the default-segment overrides left out:
// what stays when the spelling rules above are all allowed at once.
inline std::vector<uint8_t> canonical(const std::vector<uint8_t>& bytes) {
    Split s = split_prefixes(bytes);
    std::vector<uint8_t> out;
    for (uint8_t p : s.prefixes)
        if (p != 0x36 && p != 0x3E) out.push_back(p);
    std::sort(out.begin(), out.end());
    out.insert(out.end(), s.rest.begin(), s.rest.end());
    return out;
}

inline bool same_but_spelling(const std::vector<uint8_t>& ours, const std::vector<uint8_t>& theirs) {
    std::vector<uint8_t> a = canonical(ours), b = canonical(theirs);
    return a == b || only_zero_displacement(a, b);
}

enum class Rule { prefix_order, default_segment, zero_displacement, encoding };

struct AcceptedDifference {
    Rule rule;
    const char* assembler;  // "nasm" or "as"
    const char* line;       // a regular expression the line matches; "" for every line
    const char* ours;       // our opcode (opcode_of), "" for any
    const char* theirs;     // the other assembler's opcode, "" for any
    // objdump shows both byte strings alike; false where it spells the two
    // encodings differently (int3 and int 3), and the reason says why they are
    // one instruction.
    bool decodes_alike;
    const char* why;
};

inline const std::vector<AcceptedDifference>& accepted_differences() {
    static const std::vector<AcceptedDifference> rows = {
        {Rule::prefix_order, "nasm", "", "", "", true,
         "prefixes in another order: ours writes the operand-size 66h before the address-size 67h"},
        {Rule::zero_displacement, "nasm", "\\+0\\]", "", "", false,
         "ours keeps a displacement of 0 that the line writes, as the disassembler prints it "
         "([si+0] is 3 bytes, [si] 2), so that a listing assembles back to its own bytes; NASM drops it"},
        {Rule::zero_displacement, "as", "\\+0\\]", "", "", false, "as for NASM: GNU as drops it"},
        {Rule::default_segment, "as", "", "", "", false,
         "GNU as drops an override of the segment the address uses anyway (ss: with bp, ds: "
         "otherwise); ours writes the override the line asks for, as NASM does"},
        {Rule::encoding, "nasm", "^int 3$", "CC", "CD", false,
         "NASM keeps int 3 as CDh 03h and spells CCh int3; the table lists int 3 (CCh) first, the "
         "breakpoint a debugger user means"},
        {Rule::encoding, "nasm", "^f(add|mul|sub|subr|div|divr) st,st\\(0\\)$", "D8", "DC", false,
         "with st(0) on both sides D8h and DCh compute the same st = st op st; ours keeps the "
         "operands as written (st,st(i) is D8h), NASM takes DCh"},
        {Rule::encoding, "as", "^f(add|mul|sub|subr|div|divr) st\\(0\\),st$", "DC", "D8", false,
         "with st(0) on both sides D8h and DCh compute the same st = st op st; ours keeps the "
         "operands as written (st(i),st is DCh), GNU as takes D8h"},
        {Rule::encoding, "as", "^fsetpm$", "DB", "DB", false,
         "GNU as writes fsetpm with WAIT, as if it were the waiting form of fnsetpm; the 287's manual "
         "knows FSETPM alone, DBh E4h, which ours and NASM write"},
        {Rule::encoding, "nasm", "^fnsetpm$", "DB", "", false,
         "NASM does not know fnsetpm and takes the line for a label; DBh E4h is the 287's FSETPM"},
        {Rule::encoding, "nasm", "^mov [a-z]s,e[a-z]{2}$", "8E", "8E", false,
         "mov to a segment register reads a word whatever the operand size; NASM leaves out the 66h "
         "that the 32-bit register names, ours writes it, as the disassembler shows 66h 8Eh (mov ds,eax), "
         "so that a listing assembles back to its own bytes"},
        {Rule::encoding, "as", "^mov [a-z]s,e[a-z]{2}$", "8E", "8E", false, "as for NASM: GNU as leaves it out"},
    };
    return rows;
}

// The conditional jumps (not jmp, jcxz or the loop family).
constexpr const char* CONDITIONAL_JUMP = "^j(n?[abcegloprsz]|n?[abgl]e|p[eo]) ";

// A sample line that one side assembles and the other refuses.
struct AcceptedRefusal {
    const char* assembler;
    const char* line;   // a regular expression the line matches
    bool ours_refuses;  // false: the other assembler refuses and ours assembles it
    const char* why;
};

inline const std::vector<AcceptedRefusal>& accepted_refusals() {
    static const std::vector<AcceptedRefusal> rows = {
        {"nasm", "^cmpxchg ", false,
         "NASM files cmpxchg under the Pentium; the 80486 introduced it (0Fh B0h/B1h), as the table says"},
        {"nasm", "^mov[sz]x (ax|cx|dx|bx|sp|bp|si|di),(word ptr |[a-z]{2}$)", false,
         "NASM has no movzx/movsx r16,r/m16; 0Fh B7h and BFh with a 16-bit destination are valid moves, "
         "which GNU as takes too"},
        {"nasm", "^bswap (ax|cx|dx|bx|sp|bp|si|di)$", false,
         "bswap of a word register leaves the result undefined; the disassembler shows 0Fh C8h+r "
         "without 66h that way, as objdump does, and whatever it shows reads back"},
        {"as", "^bswap (ax|cx|dx|bx|sp|bp|si|di)$", false, "as for NASM"},
        {"nasm", CONDITIONAL_JUMP, true,
         "a conditional jump out of short reach has no encoding before the 386; NASM writes the "
         "opposite short jump over a near jmp, two instructions, and ours (one line, one "
         "instruction) refuses it under the 8086"},
        {"as", CONDITIONAL_JUMP, true,
         "GNU as, told no CPU, takes the 386's near form (0Fh 8xh) for a conditional jump out of short "
         "reach; ours refuses it under the 8086, the level of the short form"},
        {"as", "^retn( |$)", false, "GNU as has no retn, the name NASM and MASM give the near ret"},
        {"as", "^(salc|icebp)$", false,
         "GNU as knows neither salc (D6h, undocumented) nor icebp, the other name of int1 (F1h)"},
        {"as", "^(call|jmp) near dword ptr ", false,
         "GNU as has no Intel spelling of the near call or jump through a doubleword in 16-bit code: its "
         "dword ptr there is the far 16:16 pointer, as in MASM and ours"},
    };
    return rows;
}

// A sample line NASM takes one CPU level below the variant's own.
struct AcceptedLevel {
    const char* line;  // a regular expression the line matches
    const char* why;
};

inline const std::vector<AcceptedLevel>& accepted_levels() {
    static const std::vector<AcceptedLevel> rows = {
        {CONDITIONAL_JUMP,
         "below the 386 NASM writes a conditional jump out of short reach as the opposite short jump "
         "over a near jmp, two instructions; the near conditional jump (0Fh 8xh) came with the 386"},
        {"^ud[012]( |$)",
         "NASM files ud0, ud1 and ud2 under the 186; the Intel manuals date ud2 from the Pentium Pro, "
         "and the table gives ud0 and ud1, which fault alike, its level"},
        {"^fnsetpm$", "NASM does not know fnsetpm and takes the line for a label"},
    };
    return rows;
}

// A line that decodes to another spelling of the same instruction, which does not
// assemble to the same bytes again.
struct DecodedAlias {
    const char* line;     // a regular expression the line matches
    const char* decoded;  // the decoder's text
    const char* why;
};

inline const std::vector<DecodedAlias>& decoded_aliases() {
    static const std::vector<DecodedAlias> rows = {
        {"^xchg eax,eax$", "nop",
         "66h 90h exchanges EAX with itself, which does nothing; the disassembler shows a 66h that "
         "changes nothing only in the bytes, and nop assembles without it"},
    };
    return rows;
}

// The rows above that explain a line, or nullptr: different bytes, a refusal of
// one side, a CPU level one below the variant's that NASM takes, a line that decodes
// to another spelling. assembler is "nasm" or "as"; line is ours at address 0.
const AcceptedDifference* accepted_bytes(const char* assembler, const std::string& line, const std::vector<uint8_t>& ours,
                                         const std::vector<uint8_t>& theirs);
const AcceptedRefusal* accepted_refusal(const char* assembler, const std::string& line, bool ours_refused);
const AcceptedLevel* accepted_level(const std::string& line);
const DecodedAlias* decoded_alias(const std::string& line, const std::string& decoded);

}  // namespace opforge::workbench
