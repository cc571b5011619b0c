/*
 * Checks the assembler's line parser by flattening what it returns into one short string and
 * comparing that with an expected string. A table row goes through parsed_text, which calls
 * parse_asm_line and writes out prefixes, mnemonic, operands and data; operand_text and class_name
 * spell the operands. A thrown Verdict becomes an "error: ..." string, so accepted and refused
 * lines share the same kind of table and the same loop. No state passes from one row to the next,
 * so rows can be added or reordered freely, but a change to the text format touches expected
 * strings throughout.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "consumer/asm/operands.h"

namespace opforge::consumer {
namespace {

// Compares in upper case only, so the parser has to hand over words already raised: "lock rep add"
// in lower case still yields LOCK REP. The pointer argument goes unnamed because the answer
// depends on the word alone.
bool lock_or_rep(void*, std::string_view word) { return word == "LOCK" || word == "REP"; }
constexpr PrefixTest is_prefix{lock_or_rep};
// Expected values of rows using $ are worked out from this number: "mov ax,$" gives 256 and "jz
// $+5" gives 256 + 5 = 261. Changing it means changing those rows as well.
constexpr uint32_t LINE_ADDRESS = 0x100;  // the value of $

const char* class_name(RegClass cls) {
    // There is no default case, which lets a compiler warn when RegClass gains a value that is not
    // handled here.
    switch (cls) {
    case RegClass::gp8: return "r8";
    case RegClass::gp16: return "r16";
    case RegClass::gp32: return "r32";
    case RegClass::seg: return "sreg";
    case RegClass::cr: return "cr";
    case RegClass::dr: return "dr";
    case RegClass::tr: return "tr";
    case RegClass::st: return "st";
    }
    // Reached only by a class without a case above; the odd text then shows up as a mismatch in
    // the failing row.
    return "?";
}

// One operand in a compact form: r16.3, m2(s0 a16 b3 i6 d18h), i-5, f1234h:5h.
std::string operand_text(const Argument& op) {
    char buf[160];
    // The trailing space belongs to the word, so an operand without a hint adds nothing, not even
    // a blank. "jmp near ptr 105h" and "jmp near 105h" would read alike here, since only the hint
    // is printed and not the ptr.
    const char* hint = op.hint == JumpHint::short_jump  ? "short "
                       : op.hint == JumpHint::near_jump ? "near "
                       : op.hint == JumpHint::far_jump  ? "far "
                                                        : "";
    switch (op.kind) {
    case ArgKind::reg:
        // Leaves the hint out, so a hint set on a register operand would not show in any row. The
        // number counts within the class: al, ax and eax are all 0, and bh is 7.
        std::snprintf(buf, sizeof buf, "%s.%d", class_name(op.reg.cls), op.reg.num);
        break;
    case ArgKind::mem:
        // Absent parts stay visible: -1 stands for no segment, base or index, size 0 for no size
        // written, and a0 for an address without registers. The mask cuts a negative displacement
        // to 32 bits, so [bp-2] prints dFFFFFFFEh. The " none" ending separates a missing
        // displacement from one of zero, which would otherwise both read d0h. The scale is printed
        // even without an index, hence i-1*1.
        std::snprintf(buf, sizeof buf, "%sm%d(s%d a%d b%d i%d*%d d%llXh%s)", hint, op.mem.size_bytes,
                      op.mem.segment, op.mem.address_size_bits, op.mem.base, op.mem.index, op.mem.scale,
                      static_cast<unsigned long long>(op.mem.disp & 0xFFFFFFFF), op.mem.has_disp ? "" : " none");
        break;
    case ArgKind::imm:
        // The size is the one written on the operand, not one inferred from its neighbour: "push
        // word 5" gives i2:5, but "mov ax,10" gives i0:10. Printing as a signed 64-bit number
        // keeps 0ffffffffh (4294967295) apart from -1.
        std::snprintf(buf, sizeof buf, "%si%d:%lld%s", hint, op.size_bytes, static_cast<long long>(op.value),
                      op.bit_pattern ? " bits" : "");
        break;
    case ArgKind::far_imm:
        // Both halves are in hexadecimal without leading zeros, so "jmp (1000h+2*3):5" reads
        // f1006h:5h.
        std::snprintf(buf, sizeof buf, "%sf%Xh:%llXh", hint, op.segment, static_cast<unsigned long long>(op.value));
        break;
    }
    return buf;
}

std::string parsed_text(std::string_view line) {
    // Only a Verdict is turned into text. Any other exception leaves this function and makes
    // GoogleTest fail the whole test, so a crash of another kind cannot pass for a refusal.
    try {
        ParsedLine parsed = parse_asm_line(line, is_prefix, LINE_ADDRESS);
        // Blank and comment-only lines stop here, before the code below that expects a prefix or a
        // mnemonic.
        if (parsed.empty) return "(empty)";
        std::string text;
        for (const auto& prefix : parsed.prefixes) text += prefix + " ";
        text += parsed.mnemonic;
        // A line of prefixes alone has no mnemonic to follow the last space: "rep" builds "REP "
        // and the pop leaves "REP". This counts on at least one prefix having added that space.
        if (parsed.mnemonic.empty()) text.pop_back();
        for (size_t i = 0; i < parsed.operands.size(); ++i)
            text += (i == 0 ? " " : ", ") + operand_text(parsed.operands[i]);
        // A nonzero data size marks a data line, and the size is that of one element: "dw
        // 'AB',1234h" becomes "DW of 2: 16706 4660". The " bits" mark is kept per value, so "db
        // not 0,-1" shows two values of -1 that differ only in the mark.
        if (parsed.data_size != 0) text += " of " + std::to_string(parsed.data_size) + ":";
        for (const Constant& value : parsed.data)
            text += " " + std::to_string(value.value) + (value.bit_pattern ? " bits" : "");
        return text;
    } catch (const Verdict& error) {
        return "error: " + error.message;
    }
}

// Holds bare pointers, which suits tables of string literals because those live as long as the
// program. Lines built at run time need an owning row type.
struct Row {
    const char* line;
    const char* expected;
};

TEST(AsmParser, ReadsRegistersNumbersAndPrefixes) {
    // Numbers appear in decimal whatever base the line used, so 0ffh is expected as 255 and
    // 10h+2-1 as 16 + 2 - 1 = 17. Mnemonics and prefixes come back in upper case, and st without a
    // number means st(0).
    const Row rows[] = {
        {"", "(empty)"},
        {"   ; only a comment", "(empty)"},
        {"nop", "NOP"},
        {"MOV AX,BX", "MOV r16.0, r16.3"},
        {"mov\tal , bh ; comment", "MOV r8.0, r8.7"},
        {"mov eax,cr0", "MOV r32.0, cr.0"},
        {"mov dr7,ebx", "MOV dr.7, r32.3"},
        {"mov tr6,esi", "MOV tr.6, r32.6"},
        {"mov gs,ax", "MOV sreg.5, r16.0"},
        {"fadd st,st(3)", "FADD st.0, st.3"},
        {"fadd st0,st7", "FADD st.0, st.7"},
        {"fxch st(0)", "FXCH st.0"},
        {"int 21h", "INT i0:33"},
        {"mov ax,0ffh", "MOV r16.0, i0:255"},
        {"mov ax,0x1F", "MOV r16.0, i0:31"},
        {"mov ax,10", "MOV r16.0, i0:10"},
        {"mov ax,-1", "MOV r16.0, i0:-1"},
        {"mov ax,10h+2-1", "MOV r16.0, i0:17"},
        {"mov eax,0ffffffffh", "MOV r32.0, i0:4294967295"},
        {"push word 5", "PUSH i2:5"},
        {"lock rep add [bx],ax", "LOCK REP ADD m0(s-1 a16 b3 i-1*1 d0h none), r16.0"},
        {"rep", "REP"},
        {"jmp short 105h", "JMP short i0:261"},
        {"jmp near ptr 105h", "JMP near i0:261"},
        {"jmp 1234h:5678h", "JMP f1234h:5678h"},
        {"jmp far 0f000h:0fff0h", "JMP far fF000h:FFF0h"},
    };
    // EXPECT_EQ does not stop the test, so one run reports each failing row, and the streamed line
    // tells which row it was.
    for (const auto& row : rows) EXPECT_EQ(parsed_text(row.line), row.expected) << row.line;
}

// What MASM takes in a constant: binary, octal and d-suffixed decimal numbers,
// character constants (the first character the highest byte), $ for the line's
// address, and the operators by MASM's precedence, each level left to right:
// HIGH and LOW, then * / mod shl shr, then + -, then not, and, or and xor.
TEST(AsmParser, ReadsMasmConstants) {
    // Many rows give a different result if precedence or grouping slips: 1+1 SHL 4 is 1 + 16 = 17,
    // not 32, and 12/2*3 is 18, not 2. For "not 1 and 0ffh xor 3", not gives -2, and gives 0FEh,
    // xor gives 0FDh = 253. Right shifts work on the 32-bit pattern, so -1 shr 28 is 15. In these
    // rows " bits" follows a result of not, and, or or xor; negating such a result drops it, as in
    // -(not 0). A string in db gives one value per character, but in dw or dd a single number.
    const Row rows[] = {
        {"mov ax,1010b", "MOV r16.0, i0:10"},
        {"mov ax,0bh", "MOV r16.0, i0:11"},
        {"mov ax,17o", "MOV r16.0, i0:15"},
        {"mov ax,17Q", "MOV r16.0, i0:15"},
        {"cmp al,'A'", "CMP r8.0, i0:65"},
        {"mov ax,'AB'", "MOV r16.0, i0:16706"},
        {"mov ax,\"AB\"", "MOV r16.0, i0:16706"},
        {"mov al,''''", "MOV r8.0, i0:39"},
        {"mov al,';'", "MOV r8.0, i0:59"},
        {"mov ax,2+3*4", "MOV r16.0, i0:14"},
        {"mov ax,(2+3)*4", "MOV r16.0, i0:20"},
        {"mov ax,100/7", "MOV r16.0, i0:14"},
        {"mov ax,100 mod 7", "MOV r16.0, i0:2"},
        {"mov ax,-(2+3)", "MOV r16.0, i0:-5"},
        {"mov ax,2*-3", "MOV r16.0, i0:-6"},
        {"jmp (1000h+2*3):5", "JMP f1006h:5h"},
        {"db 1,'ab',-1,2*3", "DB of 1: 1 97 98 -1 6"},
        {"db 'it''s'", "DB of 1: 105 116 39 115"},
        {"dw 'AB',1234h", "DW of 2: 16706 4660"},
        {"dd 'ABCD'", "DD of 4: 1094861636"},
        {"mov ax,12/2*3", "MOV r16.0, i0:18"},
        {"mov al,9h", "MOV r8.0, i0:9"},
        {"add ax,63d", "ADD r16.0, i0:63"},
        {"mov ax,(3dh shl 8) or 2", "MOV r16.0, i0:15618 bits"},
        {"mov ax,1+1 SHL 4", "MOV r16.0, i0:17"},
        {"mov ax,high 1234h shl 4", "MOV r16.0, i0:288"},
        {"mov ax,low 1234h", "MOV r16.0, i0:52"},
        {"mov ax,high -1", "MOV r16.0, i0:255"},
        {"mov ax,-1 shr 28", "MOV r16.0, i0:15"},
        {"mov ax,1 shl 32", "error: the value of the expression is larger than 32 bits"},
        {"mov ax,not 1 and 0ffh xor 3", "MOV r16.0, i0:253 bits"},
        {"mov ax,1 or 2 and 0", "MOV r16.0, i0:1 bits"},
        {"mov ax,not 80h", "MOV r16.0, i0:-129 bits"},
        {"mov eax,not 0 xor 0ffffffffh", "MOV r32.0, i0:0 bits"},
        {"mov ax,-(not 0)", "MOV r16.0, i0:1"},
        {"db not 0,-1", "DB of 1: -1 bits -1"},
        {"mov ax,$", "MOV r16.0, i0:256"},
        {"mov si,offset 1234h+2", "MOV r16.6, i0:4662"},
        {"jz $+5", "JZ i0:261"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed_text(row.line), row.expected) << row.line;
}

// "mov ax," and open n times, then middle, then close n times.
std::string nested(const char* open, int n, const char* middle, const char* close) {
    // For example, "(" twice around "1" with ")" gives "mov ax,((1))". An empty close adds
    // nothing, which suits prefix operators such as "-" and "not ".
    std::string line = "mov ax,";
    for (int i = 0; i < n; ++i) line += open;
    line += middle;
    for (int i = 0; i < n; ++i) line += close;
    return line;
}

// Lines past the room the parser keeps in place: more operands than an operand
// list has, more tokens than a line usually has, and a line too long for the
// buffer it is lowered in; strings keep their case, as written.
TEST(AsmParser, ReadsLongLinesWhole) {
    // The line and its expected text grow in the same loop so that they cannot drift apart: the
    // values run from 1 to 20, joined by commas in one and spaces in the other.
    std::string twenty = "db 1";
    std::string twenty_values = "DB of 1: 1";
    for (int i = 2; i <= 20; ++i) {
        twenty.append(",").append(std::to_string(i));
        twenty_values.append(" ").append(std::to_string(i));
    }
    // One plus 200 further ones makes the expected 201, in a line of 808 characters. The row that
    // appends " Foo" to a copy expects `foo', which shows that words are lowered even in a line
    // this long.
    std::string long_sum = "MOV AX,1";
    for (int i = 0; i < 200; ++i) long_sum.append(" + 1");
    // Owns its strings, unlike Row, because nested returns temporaries: pointers into them would
    // dangle once the table is initialized, before the loop below reads it.
    const struct {
        std::string line;
        std::string expected;
    } rows[] = {
        {"mov ax,bx,cx,dx,si", "MOV r16.0, r16.3, r16.1, r16.2, r16.6"},
        {twenty, twenty_values},
        {long_sum, "MOV r16.0, i0:201"},
        {std::string(long_sum).append(" Foo"), "error: unexpected `foo' after an operand"},
        // Nesting is bounded, far below the depth that would exhaust the stack.
        {nested("(", 64, "1", ")"), "MOV r16.0, i0:1"},
        {nested("(", 65, "1", ")"), "error: the expression nests deeper than 64 levels"},
        {nested("(", 48000, "1", ")"), "error: the expression nests deeper than 64 levels"},
        {nested("-", 64, "1", ""), "MOV r16.0, i0:1"},
        {nested("-", 48000, "1", ""), "error: the expression nests deeper than 64 levels"},
        {nested("not ", 48000, "1", ""), "error: the expression nests deeper than 64 levels"},
        {nested("high ", 48000, "1", ""), "error: the expression nests deeper than 64 levels"},
        {"db 'It''S'", "DB of 1: 73 116 39 83"},
        {"mov ax 'A''b'", "error: unexpected the string 'A'b' after an operand"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed_text(row.line), row.expected) << row.line;
}

TEST(AsmParser, ReadsMemoryForms) {
    // Registers take their role by kind, not by order: [si+bx] and [bx+si] both give base 3 and
    // index 6, and si or di alone is an index. With 32-bit registers the first is the base, except
    // that esp cannot be an index, so [eax+esp] swaps to base 4 and index 0. A scaled register is
    // an index even when alone. Repeating the same segment override is accepted. A segment before
    // a plain number makes it memory, as in ds:1234h.
    const Row rows[] = {
        {"mov ax,[bx+si+12h]", "MOV r16.0, m0(s-1 a16 b3 i6*1 d12h)"},
        {"mov ax,[si+bx]", "MOV r16.0, m0(s-1 a16 b3 i6*1 d0h none)"},
        {"mov ax,[bp-2]", "MOV r16.0, m0(s-1 a16 b5 i-1*1 dFFFFFFFEh)"},
        {"mov ax,[12h+di]", "MOV r16.0, m0(s-1 a16 b-1 i7*1 d12h)"},
        {"mov ax,[1234h]", "MOV r16.0, m0(s-1 a0 b-1 i-1*1 d1234h)"},
        {"mov ax,word ptr es:[bx+si+12h]", "MOV r16.0, m2(s0 a16 b3 i6*1 d12h)"},
        {"mov ax,[es:bx]", "MOV r16.0, m0(s0 a16 b3 i-1*1 d0h none)"},
        {"inc byte ptr [bx]", "INC m1(s-1 a16 b3 i-1*1 d0h none)"},
        {"fld tbyte ptr [bx]", "FLD m10(s-1 a16 b3 i-1*1 d0h none)"},
        {"fild qword [bx]", "FILD m8(s-1 a16 b3 i-1*1 d0h none)"},
        {"jmp far [bx]", "JMP far m0(s-1 a16 b3 i-1*1 d0h none)"},
        {"jmp far ptr [bx]", "JMP far m0(s-1 a16 b3 i-1*1 d0h none)"},
        {"jmp fword ptr [bx]", "JMP m6(s-1 a16 b3 i-1*1 d0h none)"},
        {"mov ax,[eax+ebx*4+10h]", "MOV r16.0, m0(s-1 a32 b0 i3*4 d10h)"},
        {"mov ax,[4*ebx]", "MOV r16.0, m0(s-1 a32 b-1 i3*4 d0h none)"},
        {"mov ax,[eax+esp]", "MOV r16.0, m0(s-1 a32 b4 i0*1 d0h none)"},
        {"mov ax,[esp]", "MOV r16.0, m0(s-1 a32 b4 i-1*1 d0h none)"},
        {"mov ax,fs:[ebp]", "MOV r16.0, m0(s4 a32 b5 i-1*1 d0h none)"},
        // MASM's spellings: the override before the size, displacements and
        // brackets side by side, a number alone after an override.
        {"mov ax,ds:word ptr [bx]", "MOV r16.0, m2(s3 a16 b3 i-1*1 d0h none)"},
        {"mov ax,[di]+2", "MOV r16.0, m0(s-1 a16 b-1 i7*1 d2h)"},
        {"mov ax,[bp]-2", "MOV r16.0, m0(s-1 a16 b5 i-1*1 dFFFFFFFEh)"},
        {"mov ax,2[bx]", "MOV r16.0, m0(s-1 a16 b3 i-1*1 d2h)"},
        {"mov ax,-2[bp][si]", "MOV r16.0, m0(s-1 a16 b5 i6*1 dFFFFFFFEh)"},
        {"mov ax,[bx][si]", "MOV r16.0, m0(s-1 a16 b3 i6*1 d0h none)"},
        {"mov ax,[bx+2][si]", "MOV r16.0, m0(s-1 a16 b3 i6*1 d2h)"},
        {"mov ax,es:2[bx]", "MOV r16.0, m0(s0 a16 b3 i-1*1 d2h)"},
        {"mov ax,word ptr cs:[bx]+4*2", "MOV r16.0, m2(s1 a16 b3 i-1*1 d8h)"},
        {"mov ax,ds:1234h", "MOV r16.0, m0(s3 a0 b-1 i-1*1 d1234h)"},
        {"mov al,ds:(byte ptr 5ch)", "MOV r8.0, m1(s3 a0 b-1 i-1*1 d5Ch)"},
        {"mov al,(byte ptr es:[bx+1])", "MOV r8.0, m1(s0 a16 b3 i-1*1 d1h)"},
        {"cmp es:byte ptr es:[di],0", "CMP m1(s0 a16 b-1 i7*1 d0h none), i0:0"},
        {"mov ax,es:[es:bx]", "MOV r16.0, m0(s0 a16 b3 i-1*1 d0h none)"},
        {"mov ax,[bx+$]", "MOV r16.0, m0(s-1 a16 b3 i-1*1 d100h)"},
        {"mov ax,[bx+2*3]", "MOV r16.0, m0(s-1 a16 b3 i-1*1 d6h)"},
        {"mov ax,[2*4*ebx+(1+1)]", "MOV r16.0, m0(s-1 a32 b-1 i3*8 d2h)"},
        // Sizes, distances, registers and operators in any case.
        {"MOV AX,WORD PTR ES:[BX+SI+12H]", "MOV r16.0, m2(s0 a16 b3 i6*1 d12h)"},
        {"Jmp Far Ptr [Bx]", "JMP far m0(s-1 a16 b3 i-1*1 d0h none)"},
        {"mov ax,[EBX*4+OFFSET 10H SHL 1]", "MOV r16.0, m0(s-1 a32 b-1 i3*4 d20h)"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed_text(row.line), row.expected) << row.line;
}

// MASM's names hold _ . $ @ ? beside letters and digits; each, wherever it stands,
// is told as a symbol, never as an unexpected character.
TEST(AsmParser, TellsEveryMasmNameAsASymbol) {
    // Stores only the name, since the rest of the message is the same for these rows. Near misses
    // matter most: $ alone is the line's address but $$ and $top are names, and high? is not the
    // operator HIGH.
    const struct {
        const char* line;
        const char* name;
    } rows[] = {
        {"mov di,arena_signature", "arena_signature"}, {"mov ax,[bx+.next]", ".next"}, {"mov ax,@data", "@data"},
        {"mov ax,?tmp+1", "?tmp"}, {"mov ax,2*$top", "$top"}, {"mov ax,byte ptr _x", "_x"},
        {"mov si,offset msg", "msg"},
        // Words that begin or end like a keyword, a register or a size are names.
        {"mov ax,shorts", "shorts"}, {"mov ax,[bx+ptrx]", "ptrx"}, {"mov ax,offsets", "offsets"},
        {"mov ax,$$", "$$"}, {"mov ax,words", "words"}, {"mov ax,xdword", "xdword"}, {"mov ax,eaxe", "eaxe"},
        {"mov ax,high?", "high?"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(parsed_text(row.line), "error: `" + std::string(row.name) +
                                             "' is a symbol, and this assembler has none: write its address as a "
                                             "number, and its size, as in word ptr [1234h]")
            << row.line;
}

TEST(AsmParser, RefusesMalformedLines) {
    // Whole messages are compared, so rewording one in the parser means editing its rows here. The
    // hexadecimal hint depends on the word: ffh and bah lack only a leading digit, and 7c00 and 1a
    // lack the h, while 12g is no hexadecimal number and 102b is taken as binary by its suffix.
    // The product of two 0ffffffffh is close to 2 to the 64th, beyond a signed 64-bit integer, so
    // the range check must hold even where plain multiplication would overflow.
    const Row rows[] = {
        {"mov ax,", "error: expected an operand, found the end of the line"},
        {"mov ax bx", "error: unexpected `bx' after an operand"},
        {"mov ax,12g", "error: bad number `12g'"},
        {"mov ax,ffh", "error: expected an operand, found `ffh' (a hexadecimal number ends with h and starts with a "
                       "digit: 7c00h, 0ffh)"},
        {"jmp 7c00", "error: bad number `7c00' (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)"},
        {"mov ax,0x7g", "error: bad number `0x7g'"},
        {"mov ax,bah", "error: expected an operand, found `bah' (a hexadecimal number ends with h and starts with a "
                       "digit: 7c00h, 0ffh)"},
        {"mov ax,bx2", "error: `bx2' is a symbol, and this assembler has none: write its address as a number, "
                       "and its size, as in word ptr [1234h]"},
        {"mov ax,[bx+table]", "error: `table' is a symbol, and this assembler has none: write its address as a "
                              "number, and its size, as in word ptr [1234h]"},
        {"db 1,?", "error: `?' leaves data undefined, which a line assembler cannot: write its value, as in db 0"},
        {"start: mov ax,1", "error: `start:' is a label, and this assembler has none: write addresses as numbers"},
        {"mov ax,1a", "error: bad number `1a' (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)"},
        {"mov ax,102b", "error: bad number `102b'"},
        {"mov ax,18o", "error: bad number `18o'"},
        {"mov ax,'ab", "error: a string is not closed"},
        {"mov ax,''", "error: an empty string is no number"},
        {"mov eax,'abcde'", "error: a character constant holds four characters at most: 'abcde'"},
        {"mov ax,1/0", "error: division by zero"},
        {"mov ax,1 shl -1", "error: a shift count cannot be negative: -1"},
        {"mov ax,not", "error: expected a number, found the end of the line"},
        {"mov ax,1 and", "error: expected a number, found the end of the line"},
        {"mov ax,5 mod 0", "error: division by zero"},
        {"mov ax,(1+2", "error: expected `)', found the end of the line"},
        {"mov eax,0ffffffffh*2", "error: the value of the expression is larger than 32 bits"},
        {"mov eax,0ffffffffh*0ffffffffh", "error: the value of the expression is larger than 32 bits"},
        {"mov eax,-0ffffffffh*-0ffffffffh", "error: the value of the expression is larger than 32 bits"},
        {"mov ax,[bx]-[si]", "error: an address in brackets cannot be subtracted"},
        {"mov ax,ds:es:[bx]", "error: two segment overrides"},
        {"rep db 1", "error: a data line takes no prefix"},
        {"db", "error: expected a number or a string, found the end of the line"},
        {"db 1 2", "error: unexpected `2' after the data"},
        {"db ''", "error: an empty string is no data"},
        {"mov ax,100000000h", "error: number `100000000h' is larger than 32 bits"},
        {"mov ax,[bx+bp]", "error: a 16-bit address takes bx or bp, si or di, or one of each"},
        {"mov ax,[ax]", "error: a 16-bit address takes bx or bp, si or di, or one of each"},
        {"mov ax,[bx+esi]", "error: 16- and 32-bit registers cannot be mixed in an address"},
        {"mov ax,[bx*2]", "error: a 16-bit address has no scale"},
        {"mov ax,[eax*3]", "error: the scale must be 1, 2, 4 or 8, not 3"},
        {"mov ax,[16*eax]", "error: the scale must be 1, 2, 4 or 8, not 10h"},
        {"mov ax,[esp*2]", "error: esp cannot be scaled"},
        {"mov ax,[eax+ebx+ecx]", "error: an address holds two registers at most"},
        {"mov ax,[esp+esp]", "error: esp cannot be an index"},
        {"mov ax,[-bx]", "error: a register cannot be subtracted"},
        {"mov ax,[]", "error: an empty address"},
        {"mov ax,[bx", "error: expected `+', `-' or `]', found the end of the line"},
        {"mov ax,[cs]", "error: only general registers can address memory"},
        {"mov ax,es:bx", "error: expected an address after the segment override, found `bx'"},
        {"mov ax,es:[cs:bx]", "error: two segment overrides"},
        {"mov ax,es:word ptr ds:[bx]", "error: two segment overrides"},
        {"mov al,ds:(byte ptr 5ch", "error: expected `)', found the end of the line"},
        {"mov word ptr ax,bx", "error: a register takes no size or distance"},
        {"fld st(8)", "error: expected st(0) to st(7)"},
        {"mov ax,#", "error: unexpected character `#'"},
        {"12h", "error: expected a mnemonic, found `12h'"},
        {"jmp 10000h:0", "error: the segment of a far pointer must be 0 to 0FFFFh"},
        {"jmp short [bx]", "error: a memory operand cannot be short"},
        {"mov ax,ptr [bx]", "error: expected an operand, found `ptr'"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed_text(row.line), row.expected) << row.line;
}

}  // namespace
}  // namespace opforge::consumer
