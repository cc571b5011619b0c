// The rules of the common form, applied to every tool's text and to ours alike.
// They remove spelling only; anything that changes what the instruction does
// stays, so that a difference after them is a real one.
//
//  1. Letters are lower case; blanks are collapsed, and dropped after commas and
//     around the signs and brackets of an address.
//  2. Notes in parentheses after a mnemonic ("fneni(8087 only)") are dropped.
//  3. Prefix words: "repz" and "repe" are "rep" and "repnz" is "repne" (one byte
//     each). objdump's "data16", "data32", "addr16", "addr32" name a prefix that it
//     found unused, and ndisasm writes "o16", "o32", "a16", "a32" before every
//     instruction whose operands do not show the prefix, whether it acts or not:
//     they are dropped, except ndisasm's "a32" before a string instruction or xlat,
//     which moves through ESI and EDI under 67h (rule 5).
//     A prefix written twice ("lock lock", "repz repz") counts once.
//     A segment word before the mnemonic moves into the one memory operand that
//     has no segment of its own; of a string instruction it stays a prefix unless
//     it is ds, the default; with no memory operand it is dropped (the prefix does
//     nothing). So is a repeat prefix before an instruction that does not repeat
//     ("repz pop bx"), and the words that name what F2h, F3h and 3Eh hint to
//     later processors: "bnd", "xacquire", "xrelease", "notrack".
//  4. Mnemonic spellings (the table MNEMONIC_SPELLINGS below): "fwait" is "wait",
//     "int3" is "int 3", "xlat" is "xlatb", "sal" is "shl", "lret" and Zydis's
//     "ret far" are "retf", "ljmp"/"lcall" and "jmp far"/"call far" are "jmp" and
//     "call", the 8087 and 287 no-op spellings are "fneni", "fndisi", "fnsetpm",
//     and "fstpnce", Zydis's and Capstone's name for the alias of fstp at D9h
//     D8h+i, is "fstp".
//     The operand-size letter on mnemonics whose operands do not show the size
//     ("pushd", "calld", "enterd", "leaved", "lgdtd", "sgdtw", "fnsaved" ...: the
//     set SIZE_LETTERS) leaves the stem, and a d marks the 32-bit operand size that
//     66h gives (operand32), which is compared: leaved and leave differ. The
//     conditions of j, set and cmov have one name each (CONDITION_NAMES): "jz" is
//     "je", "setnle" is "setg", "cmovnae" is "cmovb".
//  5. String instructions written with their operands ("movs byte ptr es:[di],
//     byte ptr ds:[si]") take the size letter instead ("movsb"); a source segment
//     other than ds becomes a prefix. Their address size is compared: operands
//     through esi, edi or ebx, or ndisasm's "a32", mark it (address32). stos,
//     scas and ins take no segment override (es:[di] is fixed): a segment word
//     before them is dropped.
//  6. Sizes: "byte", "word", "dword", "fword", "qword" and "tbyte"/"tword"/"xword",
//     with or without "ptr", are the sizes 1, 2, 4, 6, 8 and 10. A size word before
//     an immediate (ndisasm's "byte -0x1") and the words "short", "near", "far",
//     "strict" are dropped; but where no register or memory operand shows the
//     size, "dword" before an immediate, a jump target or a direct far pointer, and
//     "fword" before a far pointer, mark the 32-bit operand size of 66h (operand32:
//     "call dword 206h", "push dword 0x5", "jmp far fword 0f000h:100h"). Sizes of
//     memory are compared only where both texts write one.
//     ndisasm's size before "far" is that of the offset: "dword far [bx]" is the
//     six-byte pointer "fword ptr [bx]", "word far" the four-byte one.
//  7. Numbers are compared by value: "0x1f", "1fh", "01fh" and decimal "31" are
//     one number. An immediate or jump target is taken modulo 2^operand size (a
//     negative one modulo 2^8 when the other operand is a byte), a displacement
//     modulo 2^address size, so "-0x1" and "0xffff" agree in 16-bit code.
//  8. Memory: a segment that is the default one (ss with bp, ebp or esp as base,
//     ds otherwise) is dropped; objdump's "ds:0x1234" is the address [0x1234]; a
//     displacement of 0 and a scale of 1 are dropped; objdump's "eiz*n" (no index)
//     is dropped; ndisasm's "dword" inside brackets is dropped.
//  9. Registers: "st", "st0" and "st(0)" are st(0); "stN" is st(N). ndisasm's
//     "fadd to st1" is "fadd st(1),st(0)". The coprocessor operations whose
//     destination st(0) a tool may leave out (fadd, fcmovb, fcomi ... on the
//     D8h/DAh/DBh/DFh register forms) get it back in front: "fadd st(1)" is
//     "fadd st(0),st(1)"; the popping ones (faddp ...) get st(0) after:
//     "faddp st(1)" is "faddp st(1),st(0)". The one-operand ones (fcom, fxch, fld,
//     fst, fstp, fucom, ffree ...) lose a leading st(0): "fcom st,st(1)" is
//     "fcom st(1)"; and Capstone's trailing one: "fstp st(1),st(0)" is "fstp st(1)".
// 10. The loop instructions that count in ECX (under 67h) take a d: ndisasm's
//     counter operand ("loop 0x432,ecx") and objdump's "addr32 loop" are "loopd".
//     A counter operand cx is dropped.
// 11. aam and aad with the base 0Ah, the default, are aam and aad without it.
// 12. The two operands of xchg compare in either order ("xchg cx,ax" is
//     "xchg ax,cx", "xchg [bx],ax" is "xchg ax,[bx]"): the instruction is the
//     same.
#include "consumer/compare/normalizer.h"

#include <algorithm>
#include <cctype>
#include <cstring>
#include <map>
#include <set>
#include <string_view>

#include "base/numbers.h"
#include "base/text_case.h"

namespace opforge::workbench {

Sizes sizes_of(const uint8_t* bytes, size_t length) {
    Sizes s;
    for (size_t i = 0; i < length; ++i) {
        uint8_t b = bytes[i];
        if (b == 0x66) s.operand = 32;
        else if (b == 0x67) s.address = 32;
        else if (!(b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0xF0 ||
                   b == 0xF2 || b == 0xF3))
            break;
    }
    return s;
}

namespace {

const std::map<std::string, std::string> MNEMONIC_SPELLINGS = {
    {"fwait", "wait"},        {"xlat", "xlatb"},         {"sal", "shl"},           {"lret", "retf"},
    {"ljmp", "jmp"},          {"lcall", "call"},         {"feni8087_nop", "fneni"}, {"fdisi8087_nop", "fndisi"},
    {"fsetpm287_nop", "fnsetpm"}, {"fsetpm", "fnsetpm"}, {"pushaw", "pusha"},      {"popaw", "popa"},
    {"pushal", "pushad"},     {"popal", "popad"},         {"fstpnce", "fstp"},
};

// The mnemonics that take an operand-size letter where their operands do not show
// the size (objdump's and ours).
const std::set<std::string> SIZE_LETTERS = {"push",   "pop",    "jmp",    "call",   "enter", "leave",
                                            "sgdt",   "sidt",   "lgdt",   "lidt",   "fnsave", "frstor",
                                            "fnstenv", "fldenv", "fsave", "fstenv"};

// "leaved" is leave with the 32-bit operand size, "pushw" push with the 16-bit one.
void take_size_letter(Canonical& c) {
    const std::string& m = c.mnemonic;
    if (m.size() < 2 || (m.back() != 'd' && m.back() != 'w') || !SIZE_LETTERS.count(m.substr(0, m.size() - 1)))
        return;
    c.operand32 = m.back() == 'd';
    c.mnemonic.pop_back();
}

const std::map<std::string, std::string> CONDITION_NAMES = {
    {"z", "e"},   {"nz", "ne"}, {"c", "b"},  {"nae", "b"}, {"nc", "ae"}, {"nb", "ae"}, {"na", "be"},
    {"nbe", "a"}, {"nge", "l"}, {"nl", "ge"}, {"ng", "le"}, {"nle", "g"}, {"pe", "p"},  {"po", "np"},
};

std::string condition_name(const std::string& m) {
    for (const char* family : {"cmov", "set", "j"}) {
        std::string head = family;
        if (m.rfind(head, 0) != 0) continue;
        auto it = CONDITION_NAMES.find(m.substr(head.size()));
        return it == CONDITION_NAMES.end() ? m : head + it->second;
    }
    return m;
}

const std::set<std::string> DROPPED_PREFIX_WORDS = {"data16", "data32", "addr16", "addr32",
                                                    "o16",    "o32",    "a16",    "a32"};
const std::set<std::string> HINT_WORDS = {"bnd", "xacquire", "xrelease", "notrack"};
const std::set<std::string> SEGMENTS = {"es", "cs", "ss", "ds", "fs", "gs"};
const std::set<std::string> STRING_OPS = {"movs", "cmps", "stos", "lods", "scas", "ins", "outs"};
const std::set<std::string> ST0_FIRST = {"fadd",    "fmul",    "fsub",    "fsubr",   "fdiv",    "fdivr",
                                         "fcmovb",  "fcmove",  "fcmovbe", "fcmovu",  "fcmovnb", "fcmovne",
                                         "fcmovnbe", "fcmovnu", "fcomi",  "fcomip",  "fucomi",  "fucomip"};
const std::set<std::string> ST0_AFTER = {"faddp", "fmulp", "fsubp", "fsubrp", "fdivp", "fdivrp"};
const std::set<std::string> ONE_ST = {"fcom", "fcomp", "fucom", "fucomp", "fxch", "fld", "fst", "fstp", "ffree"};
const std::set<std::string> LOOPS = {"loop", "loope", "loopz", "loopne", "loopnz"};

int size_word(const std::string& w) {
    static const std::map<std::string, int> sizes = {{"byte", 1},  {"word", 2},  {"dword", 4}, {"fword", 6},
                                                     {"qword", 8}, {"tbyte", 10}, {"tword", 10}, {"xword", 10},
                                                     {"xmmword", 16}};
    auto it = sizes.find(w);
    return it == sizes.end() ? 0 : it->second;
}

bool is_register(const std::string& w) {
    static const std::set<std::string> regs = {
        "al",  "cl",  "dl",  "bl",  "ah",  "ch",  "dh",  "bh",  "ax",  "cx",  "dx",  "bx",  "sp",  "bp",
        "si",  "di",  "eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi", "es",  "cs",  "ss",  "ds",
        "fs",  "gs",  "cr0", "cr1", "cr2", "cr3", "cr4", "cr5", "cr6", "cr7", "dr0", "dr1", "dr2", "dr3",
        "dr4", "dr5", "dr6", "dr7", "tr0", "tr1", "tr2", "tr3", "tr4", "tr5", "tr6", "tr7"};
    return regs.count(w) != 0;
}

bool is_byte_register(const std::string& w) {
    return w == "al" || w == "cl" || w == "dl" || w == "bl" || w == "ah" || w == "ch" || w == "dh" || w == "bh";
}

// "st", "st0", "st(3)" as st(N); "" when w is no coprocessor register.
std::string st_register(const std::string& w) {
    if (w == "st") return "st(0)";
    if (w.size() == 3 && w.rfind("st", 0) == 0 && w[2] >= '0' && w[2] <= '7') return std::string("st(") + w[2] + ")";
    if (w.size() == 5 && w.rfind("st(", 0) == 0 && w[3] >= '0' && w[3] <= '7' && w[4] == ')') return w;
    return "";
}

// A number in any of the tools' spellings: 0x1f, 1fh, 01fh, 31, -0x1.
bool parse_number(const std::string& w, int64_t& out) {
    if (w.empty()) return false;
    bool negative = w[0] == '-';
    std::string_view digits = w;
    if (negative || w[0] == '+') digits.remove_prefix(1);
    NumberRead read = read_number(digits, NumberSyntax{10, false}, UINT64_MAX);
    if (read.fault != NumberRead::Fault::none || read.digit_count > 16) return false;
    out = negative ? -static_cast<int64_t>(read.value) : static_cast<int64_t>(read.value);
    return true;
}

uint64_t modulo(int64_t v, int bits) { return static_cast<uint64_t>(v) & ((uint64_t{1} << bits) - 1); }

std::string lower_collapsed(const std::string& text) {
    std::string out;
    for (char c : text) {
        char l = lower_char(c);
        if (l == '\t') l = ' ';
        if (l == ' ' && (out.empty() || out.back() == ' ')) continue;
        out += l;
    }
    while (!out.empty() && out.back() == ' ') out.pop_back();
    return out;
}

// Blanks inside brackets and after commas go, so operands split on ',' and
// words split on ' '.
std::string tighten(const std::string& text) {
    std::string out;
    int depth = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        depth += c == '[';
        depth -= c == ']' && depth > 0;
        if (c == ' ') {
            char prev = out.empty() ? ',' : out.back();
            char next = i + 1 < text.size() ? text[i + 1] : ',';
            if (prev == ',' || next == ',' || (depth > 0 && (prev == '[' || prev == '+' || prev == '-' ||
                                                             prev == '*' || next == '+' || next == '-' ||
                                                             next == '*' || next == ']')))
                continue;
        }
        out += c;
    }
    return out;
}

std::vector<std::string> split(const std::string& text, char sep) {
    std::vector<std::string> parts;
    std::string cur;
    int depth = 0;
    for (char c : text) {
        depth += c == '[' || c == '(';
        depth -= (c == ']' || c == ')') && depth > 0;
        if (c == sep && depth == 0) {
            parts.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) parts.push_back(cur);
    return parts;
}

void parse_address(const std::string& inside, Operand& op, Sizes sizes) {
    int64_t disp = 0;
    std::string term;
    auto flush = [&](char sign) {
        if (term.empty()) return;
        if (term.rfind("dword ", 0) == 0) term = term.substr(6);
        size_t colon = term.find(':');
        if (colon != std::string::npos && SEGMENTS.count(term.substr(0, colon))) {
            op.segment = term.substr(0, colon);
            term = term.substr(colon + 1);
        }
        int64_t v;
        size_t star = term.find('*');
        if (star != std::string::npos) {
            std::string reg = term.substr(0, star);
            int64_t scale = 1;
            parse_number(term.substr(star + 1), scale);
            if (reg != "eiz") {
                op.index = reg;
                op.scale = static_cast<int>(scale);
            }
        } else if (parse_number(term, v)) {
            disp += sign == '-' ? -v : v;
        } else if (op.base.empty()) {
            op.base = term;
        } else {
            op.index = term;
        }
        term.clear();
    };
    char sign = '+';
    for (char c : inside) {
        if (c == '+' || c == '-') {
            flush(sign);
            sign = c;
        } else {
            term += c;
        }
    }
    flush(sign);
    op.value = modulo(disp, sizes.address);
}

Operand parse_operand(std::string text, Sizes sizes, int* size_out) {
    Operand op;
    // Words before the operand proper: sizes, "ptr", ndisasm's hints.
    bool far = false;
    int largest = 0;
    for (;;) {
        size_t blank = text.find(' ');
        if (blank == std::string::npos) break;
        std::string w = text.substr(0, blank);
        far |= w == "far";
        if (int s = size_word(w)) op.size = s;
        else if (!(w == "ptr" || w == "short" || w == "near" || w == "far" || w == "strict")) break;
        largest = std::max(largest, op.size);
        text = text.substr(blank + 1);
    }
    // ndisasm's "dword far [bx]" names the offset: the pointer is six bytes.
    if (far && (op.size == 2 || op.size == 4)) op.size += 2;
    *size_out = largest;
    std::string seg;
    size_t colon = text.find(':');
    if (colon != std::string::npos && SEGMENTS.count(text.substr(0, colon))) {
        seg = text.substr(0, colon);
        text = text.substr(colon + 1);
    }
    int64_t v;
    if (!text.empty() && text.front() == '[' && text.back() == ']') {
        op.kind = Operand::mem;
        parse_address(text.substr(1, text.size() - 2), op, sizes);
        if (!seg.empty()) op.segment = seg;
        return op;
    }
    if (!seg.empty() && parse_number(text, v)) {  // objdump's direct address, "ds:0x1234"
        op.kind = Operand::mem;
        op.segment = seg;
        op.value = modulo(v, sizes.address);
        return op;
    }
    op.size = 0;
    if (colon != std::string::npos && seg.empty()) {
        int64_t s, o;
        if (parse_number(text.substr(0, colon), s) && parse_number(text.substr(colon + 1), o)) {
            op.kind = Operand::far_ptr;
            op.segment_value = modulo(s, 16);
            op.value = modulo(o, sizes.operand);
            return op;
        }
    }
    std::string st = st_register(text);
    if (!st.empty() || is_register(text)) {
        op.kind = Operand::reg;
        op.name = st.empty() ? text : st;
        return op;
    }
    if (parse_number(text, v)) {
        op.kind = Operand::imm;
        op.value = v < 0 ? static_cast<uint64_t>(v) : static_cast<uint64_t>(v);
        op.size = v < 0 ? -1 : 0;  // marks a negative number until the widths are known
        return op;
    }
    op.name = text;
    return op;
}

bool has_byte_operand(const Canonical& c) {
    for (const Operand& op : c.operands)
        if ((op.kind == Operand::reg && is_byte_register(op.name)) || (op.kind == Operand::mem && op.size == 1))
            return true;
    return false;
}

std::string default_segment(const Operand& op) {
    return op.base == "bp" || op.base == "ebp" || op.base == "esp" ? "ss" : "ds";
}

// A string instruction's name with or without its size letter: "movs", "movsw";
// not "movsx", whose stem only looks like one.
bool suffixed_string_op(const std::string& m) {
    return m.size() > 1 && STRING_OPS.count(m.substr(0, m.size() - 1)) &&
           (m.back() == 'b' || m.back() == 'w' || m.back() == 'd');
}
bool string_op(const std::string& m) { return STRING_OPS.count(m) || suffixed_string_op(m); }

// Rule 5: "movs byte ptr es:[di],byte ptr cs:[si]" is "cs movsb", and under 67h
// ("[esi]", ndisasm's "a32 movsb") it addresses through 32-bit registers.
void fold_string_operands(Canonical& c, bool a32) {
    std::string op = c.mnemonic;
    bool bare = STRING_OPS.count(op) != 0;
    bool suffixed = suffixed_string_op(op);
    bool xlat = op == "xlatb";
    if (!bare && !suffixed && !xlat) return;
    c.address32 = a32;
    if (bare && c.operands.empty()) return;
    int size = 0;
    std::string segment;
    for (const Operand& o : c.operands) {
        if (o.kind == Operand::mem) {
            c.address32 |= o.base.size() == 3 && o.base[0] == 'e';
            if (o.size) size = o.size;
            bool source = o.base == "si" || o.base == "esi" || o.base == "bx" || o.base == "ebx";
            if (source && !o.segment.empty() && o.segment != "ds") segment = o.segment;
        } else if (o.kind == Operand::reg && o.name != "dx") {
            size = is_byte_register(o.name) ? 1 : o.name[0] == 'e' ? 4 : 2;
        }
    }
    if (bare) {
        if (size != 1 && size != 2 && size != 4) return;
        c.mnemonic = op + (size == 1 ? "b" : size == 2 ? "w" : "d");
    }
    c.operands.clear();
    if (!segment.empty()) c.prefixes.push_back(segment);
}

void restore_st0(Canonical& c) {
    auto st0 = [] {
        Operand o;
        o.kind = Operand::reg;
        o.name = "st(0)";
        return o;
    };
    auto is_st = [](const Operand& o) { return o.kind == Operand::reg && o.name.rfind("st(", 0) == 0; };
    if (c.operands.size() == 1 && is_st(c.operands[0])) {
        if (ST0_FIRST.count(c.mnemonic)) c.operands.insert(c.operands.begin(), st0());
        else if (ST0_AFTER.count(c.mnemonic)) c.operands.push_back(st0());
    } else if (c.operands.size() == 2 && ONE_ST.count(c.mnemonic) && is_st(c.operands[1]) &&
               c.operands[0].kind == Operand::reg && c.operands[0].name == "st(0)") {
        c.operands.erase(c.operands.begin());
    } else if (c.operands.size() == 2 && ONE_ST.count(c.mnemonic) && is_st(c.operands[0]) &&
               c.operands[1].kind == Operand::reg && c.operands[1].name == "st(0)") {
        c.operands.pop_back();
    }
}

}  // namespace

Canonical normalize(const std::string& text, Sizes sizes) {
    Canonical c;
    std::string t = tighten(lower_collapsed(text));
    std::vector<std::string> words = split(t, ' ');
    size_t i = 0;
    std::string segment_word;
    bool addr32 = false, a32 = false;
    auto add_prefix = [&](const char* p) {
        if (std::find(c.prefixes.begin(), c.prefixes.end(), p) == c.prefixes.end()) c.prefixes.push_back(p);
    };
    for (; i < words.size(); ++i) {
        const std::string& w = words[i];
        addr32 |= w == "addr32";
        a32 |= w == "a32";
        if (w == "lock") add_prefix("lock");
        else if (w == "rep" || w == "repe" || w == "repz") add_prefix("rep");
        else if (w == "repne" || w == "repnz") add_prefix("repne");
        else if (SEGMENTS.count(w) && i + 1 < words.size()) segment_word = w;
        else if (!DROPPED_PREFIX_WORDS.count(w) && !HINT_WORDS.count(w)) break;
    }
    if (i < words.size()) {
        std::string m = words[i++];
        size_t note = m.find('(');
        if (note != std::string::npos && note > 0) m = m.substr(0, note);
        c.mnemonic = m;
    }
    bool to = false, far = false;
    std::string rest;
    for (; i < words.size(); ++i) {
        if (words[i] == "to") {
            to = true;
            continue;
        }
        if (words[i] == "far" && rest.empty()) {
            far = true;
            continue;
        }
        rest += rest.empty() ? words[i] : " " + words[i];
    }
    if (c.mnemonic == "ret" && far) c.mnemonic = "retf";
    auto spelled = MNEMONIC_SPELLINGS.find(c.mnemonic);
    if (spelled != MNEMONIC_SPELLINGS.end()) c.mnemonic = spelled->second;
    take_size_letter(c);
    c.mnemonic = condition_name(c.mnemonic);
    if (c.mnemonic == "int3") {
        c.mnemonic = "int";
        rest = "3";
    }
    bool size_word_32 = false, operands_show_size = false;
    for (const std::string& part : split(rest, ',')) {
        int size = 0;
        c.operands.push_back(parse_operand(part, sizes, &size));
        Operand::Kind kind = c.operands.back().kind;
        size_word_32 |= (kind == Operand::imm && size == 4) || (kind == Operand::far_ptr && (size == 4 || size == 6));
        operands_show_size |= kind == Operand::reg || kind == Operand::mem;
    }
    if (size_word_32 && !operands_show_size) c.operand32 = true;
    bool byte = has_byte_operand(c);
    for (Operand& op : c.operands) {
        if (op.kind != Operand::imm) continue;
        bool negative = op.size == -1;
        op.size = 0;
        op.value = modulo(static_cast<int64_t>(op.value), negative && byte ? 8 : sizes.operand);
    }
    if (to && c.operands.size() == 1) {
        Operand st0;
        st0.kind = Operand::reg;
        st0.name = "st(0)";
        c.operands.push_back(st0);
    }
    if (LOOPS.count(c.mnemonic)) {
        bool ecx = addr32;
        if (c.operands.size() == 2 && c.operands[1].kind == Operand::reg) {
            ecx = c.operands[1].name == "ecx";
            c.operands.pop_back();
        }
        if (ecx) c.mnemonic += "d";
    }
    if (!segment_word.empty()) {
        Operand* target = nullptr;
        int memories = 0;
        for (Operand& op : c.operands)
            if (op.kind == Operand::mem) {
                ++memories;
                if (op.segment.empty()) target = &op;
            }
        std::string bare = c.mnemonic.substr(0, c.mnemonic.size() - 1);
        bool fixed_es = bare == "stos" || bare == "scas" || bare == "ins" || c.mnemonic == "stos" ||
                        c.mnemonic == "scas" || c.mnemonic == "ins";
        if (memories == 1 && target) target->segment = segment_word;
        else if (memories == 0 && !fixed_es && segment_word != "ds" && (string_op(c.mnemonic) || c.mnemonic == "xlatb"))
            c.prefixes.push_back(segment_word);
    }
    fold_string_operands(c, a32);
    if (!string_op(c.mnemonic))
        std::erase_if(c.prefixes, [](const std::string& p) { return p == "rep" || p == "repne"; });
    for (Operand& op : c.operands) {
        if (op.kind != Operand::mem) continue;
        if (op.segment == default_segment(op)) op.segment.clear();
        if (op.base.empty() && !op.index.empty() && op.scale == 1) std::swap(op.base, op.index);
    }
    restore_st0(c);
    if ((c.mnemonic == "aam" || c.mnemonic == "aad") && c.operands.size() == 1 &&
        c.operands[0].kind == Operand::imm && c.operands[0].value == 0x0A)
        c.operands.clear();
    if (c.mnemonic == "xchg" && c.operands.size() == 2) {
        const Operand &x = c.operands[0], &y = c.operands[1];
        if (x.kind == Operand::mem || (y.kind == Operand::reg && x.kind == Operand::reg && y.name < x.name))
            std::swap(c.operands[0], c.operands[1]);
    }
    return c;
}

std::string to_string(const Operand& op) {
    switch (op.kind) {
    case Operand::reg: return op.name;
    case Operand::imm: return number_0x_text(op.value);
    case Operand::far_ptr: return number_0x_text(op.segment_value) + ":" + number_0x_text(op.value);
    case Operand::mem: {
        static const char* const names[] = {"", "byte ", "word ", "", "dword ", "", "fword ", "", "qword ", "", "tbyte "};
        std::string s = op.size > 0 && op.size <= 10 ? names[op.size] : op.size == 16 ? "xmmword " : "";
        if (!s.empty()) s += "ptr ";
        if (!op.segment.empty()) s += op.segment + ":";
        s += "[";
        std::string inner = op.base;
        if (!op.index.empty()) {
            inner += inner.empty() ? "" : "+";
            inner += op.index;
            if (op.scale != 1) inner += "*" + std::to_string(op.scale);
        }
        if (op.value || inner.empty()) {
            inner += inner.empty() ? "" : "+";
            inner += number_0x_text(op.value);
        }
        return s + inner + "]";
    }
    case Operand::other: return op.name;
    }
    return op.name;
}

std::string to_string(const Canonical& c) {
    std::string s;
    if (c.operand32) s += "o32 ";
    if (c.address32) s += "a32 ";
    for (const std::string& p : c.prefixes) s += p + " ";
    s += c.mnemonic;
    for (size_t i = 0; i < c.operands.size(); ++i) {
        s += i ? ',' : ' ';
        s += to_string(c.operands[i]);
    }
    return s;
}

bool same_instruction(const Canonical& a, const Canonical& b, std::string* why) {
    auto fail = [&](const std::string& what) {
        if (why) *why = what;
        return false;
    };
    if (a.prefixes != b.prefixes) return fail("prefixes");
    if (a.operand32 != b.operand32) return fail("operand size");
    if (a.address32 != b.address32) return fail("address size");
    if (a.mnemonic != b.mnemonic) return fail("mnemonic");
    if (a.operands.size() != b.operands.size()) return fail("operand count");
    for (size_t i = 0; i < a.operands.size(); ++i) {
        Operand x = a.operands[i], y = b.operands[i];
        if (x.kind == Operand::mem && y.kind == Operand::mem && (x.size == 0 || y.size == 0)) x.size = y.size = 0;
        if (to_string(x) != to_string(y))
            return fail("operand " + std::to_string(i + 1) + ": " + to_string(x) + " / " + to_string(y));
    }
    return true;
}

}  // namespace opforge::workbench
