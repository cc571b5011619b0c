// The decoder on the shipped tables: one row per rule of the output style and of
// the prefixes, each with the bytes, the text, the length and the CPU level.
#include "consumer/disasm/decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "consumer/disasm/listing_loop.h"
#include "consumer/handwritten_include.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::shipped_tables;

// Turns 0f b6 07 into three bytes. Each byte must be written with exactly two digits, because the
// digits are taken in pairs; the spaces between pairs are free.
std::vector<uint8_t> hex_bytes(const char* hex) {
    std::vector<uint8_t> bytes;
    for (const char* p = hex; *p;) {
        // Spaces are skipped here, before a pair is taken, so a pair never starts with one.
        if (*p == ' ') {
            ++p;
            continue;
        }
        bytes.push_back(static_cast<uint8_t>(std::stoul(std::string(p, 2), nullptr, 16)));
        p += 2;
    }
    return bytes;
}

// One string of bytes and what the decoder must make of it. A row that leaves out the address is
// decoded at 0, which matters for jumps, whose text shows the target and not the distance.
struct DecodeCase {
    const char* what;
    const char* bytes;
    const char* text;
    size_t length;  // 0: all the bytes
    // The lowest CPU that runs the bytes, prefixes included: 8b 07 is level 0, but 64 8b 07 is
    // level 3, as the fs override needs a 386.
    int cpu;
    uint32_t address = 0;
};

// Shared by the suites Style, Undocumented and Prefixes, which differ only in their rows.
class Decodes : public ::testing::TestWithParam<DecodeCase> {};

TEST_P(Decodes, TextLengthAndLevel) {
    const DecodeCase& c = GetParam();
    std::vector<uint8_t> bytes = hex_bytes(c.bytes);
    // The whole string is offered, so a row with a length of its own also checks that the decoder
    // stops early: 9b 90 offers two bytes and wait takes one.
    Instruction ins = decode_instruction(shipped_tables(), bytes.data(), bytes.size(), c.address);
    EXPECT_EQ(ins.text, c.text) << c.what;
    // A stated length replaces the default, which is all the bytes of the row.
    EXPECT_EQ(ins.length, c.length ? c.length : bytes.size()) << c.what;
    EXPECT_TRUE(ins.valid) << c.what;
    EXPECT_EQ(ins.cpu_level, c.cpu) << c.what;
}

// Targets count from the end of the instruction. eb fe at 100h ends at 102h, and 102h - 2 is 100h.
// eb 00 at FFFEh ends at 10000h, which wraps to 0. Under 66h the target keeps 32 bits: 66 eb fe at
// FFFEh ends at 10001h and gives 0ffffh. A displacement beside a register is signed, so 8000h
// shows as -8000h, while a direct address is not.
INSTANTIATE_TEST_SUITE_P(
    Style, Decodes,
    ::testing::Values(
        DecodeCase{"byte form of an OP_ALL pair", "00 00", "add byte ptr [bx+si],al", 0, 0},
        DecodeCase{"word form of an OP_ALL pair", "01 00", "add word ptr [bx+si],ax", 0, 0},
        DecodeCase{"size of the other operand under 66h", "0f b6 07", "movzx ax,byte ptr [bx]", 0, 3},
        DecodeCase{"fixed word source under 66h", "66 0f b7 87 34 12", "movzx eax,word ptr [bx+1234h]", 0, 3},
        DecodeCase{"negative disp8", "03 43 fe", "add ax,word ptr [bp+di-2]", 0, 0},
        DecodeCase{"disp16 beside a register is signed", "8b 87 00 80", "mov ax,word ptr [bx-8000h]", 0, 0},
        DecodeCase{"direct address", "8b 0e 34 12", "mov cx,word ptr [1234h]", 0, 0},
        DecodeCase{"zero disp8 stays written", "8b 46 00", "mov ax,word ptr [bp+0]", 0, 0},
        DecodeCase{"register form", "8b c3", "mov ax,bx", 0, 0},
        DecodeCase{"byte registers", "88 e7", "mov bh,ah", 0, 0},
        DecodeCase{"segment override inside the operand", "26 89 40 12", "mov word ptr es:[bx+si+12h],ax", 0,
                   0},
        DecodeCase{"fs override needs a 386", "64 8b 07", "mov ax,word ptr fs:[bx]", 0, 3},
        DecodeCase{"32-bit base", "67 8b 00", "mov ax,word ptr [eax]", 0, 3},
        DecodeCase{"32-bit base and scaled index", "67 8b 04 98", "mov ax,word ptr [eax+ebx*4]", 0, 3},
        DecodeCase{"esp base through the SIB byte", "67 8b 44 24 08", "mov ax,word ptr [esp+8]", 0, 3},
        DecodeCase{"ebp base with zero disp8", "67 8b 45 00", "mov ax,word ptr [ebp+0]", 0, 3},
        DecodeCase{"index without base takes disp32", "67 8b 04 9d 10 00 00 00", "mov ax,word ptr [ebx*4+10h]", 0,
                   3},
        DecodeCase{"32-bit direct address", "67 8b 05 78 56 34 12", "mov ax,word ptr [12345678h]", 0, 3},
        DecodeCase{"negative disp32", "67 8b 80 00 00 00 80", "mov ax,word ptr [eax-80000000h]", 0, 3},
        DecodeCase{"memory without a size", "8d 00", "lea ax,[bx+si]", 0, 0},
        DecodeCase{"far call through memory", "ff 1f", "call far dword ptr [bx]", 0, 0},
        DecodeCase{"far jump through memory under 66h", "66 ff 2f", "jmp far fword ptr [bx]", 0, 3},
        DecodeCase{"near jump through a dword says near", "66 ff 27", "jmp near dword ptr [bx]", 0, 3},
        DecodeCase{"near call through a word", "ff 17", "call word ptr [bx]", 0, 0},
        DecodeCase{"near call through a register under 66h", "66 ff d0", "call eax", 0, 3},
        DecodeCase{"far pointer loaded into a register", "c4 07", "les ax,dword ptr [bx]", 0, 0},
        DecodeCase{"qword", "0f c7 0f", "cmpxchg8b qword ptr [bx]", 0, 5},
        DecodeCase{"tbyte", "db 2f", "fld tbyte ptr [bx]", 0, 0},
        DecodeCase{"moffs with an override", "2e a3 34 12", "mov word ptr cs:[1234h],ax", 0, 0},
        DecodeCase{"moffs32 under 67h", "67 a1 78 56 34 12", "mov ax,word ptr [12345678h]", 0, 3},
        DecodeCase{"small numbers are digits", "c1 e0 05", "shl ax,5", 0, 1},
        DecodeCase{"hex with a leading zero", "04 ff", "add al,0ffh", 0, 0},
        DecodeCase{"hex without a leading zero", "04 12", "add al,12h", 0, 0},
        DecodeCase{"immediate of the operation's size", "81 c3 34 12", "add bx,1234h", 0, 0},
        DecodeCase{"imm32 under 66h", "66 c7 06 34 12 78 56 34 12", "mov dword ptr [1234h],12345678h", 0, 3},
        DecodeCase{"sign-extended imm8 shows the word", "83 c0 ff", "add ax,0ffffh", 0, 0},
        DecodeCase{"sign-extended imm8 under 66h", "66 83 c0 ff", "add eax,0ffffffffh", 0, 3},
        DecodeCase{"shift by one", "d1 e0", "shl ax,1", 0, 0},
        DecodeCase{"shift by cl", "d3 e0", "shl ax,cl", 0, 0},
        DecodeCase{"three operands", "0f a4 c0 05", "shld ax,ax,5", 0, 3},
        DecodeCase{"enter takes imm16 then imm8", "c8 10 00 01", "enter 10h,1", 0, 1},
        DecodeCase{"int 3", "cc", "int 3", 0, 0},
        DecodeCase{"aam with the default base", "d4 0a", "aam", 0, 0},
        DecodeCase{"aad with another base", "d5 08", "aad 8", 0, 0},
        DecodeCase{"register in the opcode", "5f", "pop di", 0, 0},
        DecodeCase{"xchg with the accumulator", "93", "xchg ax,bx", 0, 0},
        DecodeCase{"nop stays nop", "90", "nop", 0, 0},
        DecodeCase{"bswap of a word register without 66h", "0f c9", "bswap cx", 0, 4},
        DecodeCase{"bswap of a doubleword under 66h", "66 0f c9", "bswap ecx", 0, 4},
        DecodeCase{"segment register", "8c d8", "mov ax,ds", 0, 0},
        DecodeCase{"segment register into a doubleword under 66h", "66 8c c8", "mov eax,cs", 0, 3},
        DecodeCase{"segment register from a doubleword under 66h", "66 8e d8", "mov ds,eax", 0, 3},
        DecodeCase{"segment register stored as a word under 66h", "66 8c 1f", "mov word ptr [bx],ds", 0, 3},
        DecodeCase{"sldt to a doubleword under 66h", "66 0f 00 c0", "sldt eax", 0, 3},
        DecodeCase{"str to memory is a word", "66 0f 00 0f", "str word ptr [bx]", 0, 3},
        DecodeCase{"smsw to a doubleword under 66h", "66 0f 01 e0", "smsw eax", 0, 3},
        DecodeCase{"lar from a doubleword under 66h", "66 0f 02 c1", "lar eax,ecx", 0, 3},
        DecodeCase{"lsl from a word in memory under 66h", "66 0f 03 07", "lsl eax,word ptr [bx]", 0, 3},
        DecodeCase{"control register", "0f 20 c0", "mov eax,cr0", 0, 3},
        DecodeCase{"mod is ignored for control registers", "0f 22 18", "mov cr3,eax", 0, 3},
        DecodeCase{"test register", "0f 26 f0", "mov tr6,eax", 0, 3},
        DecodeCase{"implied segment register", "0f a9", "pop gs", 0, 3},
        DecodeCase{"port in dx", "ed", "in ax,dx", 0, 0},
        DecodeCase{"short jump target", "eb fe", "jmp 100h", 0, 0, 0x100},
        DecodeCase{"jump target wraps at 64K", "eb 00", "jmp 0", 0, 0, 0xFFFE},
        DecodeCase{"near call", "e8 00 00", "call 3", 0, 0},
        DecodeCase{"near call with rel32 says dword", "66 e8 00 01 00 00", "call dword 206h", 0, 3, 0x100},
        DecodeCase{"near jump with rel32 says dword", "66 e9 00 00 00 00", "jmp dword 6", 0, 3},
        DecodeCase{"386 near jcc under 66h says dword", "66 0f 84 00 00 00 00", "je dword 7", 0, 3},
        DecodeCase{"short jump under 66h keeps a 32-bit target", "66 eb fe", "jmp dword 0ffffh", 0, 3, 0xFFFE},
        DecodeCase{"loop under 66h", "66 e2 fd", "loop dword 0", 0, 3},
        DecodeCase{"direct far call, 16:32", "66 9a 00 01 00 00 00 f0", "call far fword 0f000h:100h", 0, 3},
        DecodeCase{"386 near jcc", "0f 84 fc ff", "je 100h", 0, 3, 0x100},
        DecodeCase{"direct far jump: segment, then offset", "ea 00 01 00 f0", "jmp 0f000h:100h", 0, 0},
        DecodeCase{"group member", "f7 d8", "neg ax", 0, 0},
        DecodeCase{"group of 0Fh 00h", "0f 00 c0", "sldt ax", 0, 2},
        DecodeCase{"82h is read as the 80h group", "82 3e 34 12 05", "cmp byte ptr [1234h],5", 0, 0},
        DecodeCase{"82h register form", "82 c0 05", "add al,5", 0, 0},
        DecodeCase{"cmov", "0f 44 c1", "cmove ax,cx", 0, 6},
        DecodeCase{"st and st(i)", "d8 c1", "fadd st,st(1)", 0, 0},
        DecodeCase{"st(i) and st", "dc c1", "fadd st(1),st", 0, 0},
        DecodeCase{"coprocessor group entry", "d9 ee", "fldz", 0, 0},
        DecodeCase{"coprocessor memory form", "df 2f", "fild qword ptr [bx]", 0, 0},
        DecodeCase{"accumulator of a fixed word", "df e0", "fnstsw ax", 0, 2},
        DecodeCase{"P6 coprocessor form", "db e9", "fucomi st,st(1)", 0, 6}));

// Forms that came into the manuals late or never: the manuals' names, and for an
// alias the name of the instruction it runs as.
INSTANTIATE_TEST_SUITE_P(
    Undocumented, Decodes,
    ::testing::Values(DecodeCase{"salc", "d6", "salc", 0, 0}, DecodeCase{"int1", "f1", "int1", 0, 3},
                      DecodeCase{"/6 of the shift group is shl", "d0 f0", "shl al,1", 0, 0},
                      DecodeCase{"/6 of the shift group by an immediate", "c1 36 34 12 05",
                                 "shl word ptr [1234h],5", 0, 1},
                      DecodeCase{"/1 of test", "f6 c8 05", "test al,5", 0, 0},
                      DecodeCase{"the alias of fstp at D9h D8h+i", "d9 d9", "fstp st(1)", 0, 0},
                      DecodeCase{"the alias of fstp at DFh D8h+i", "df df", "fstp st(7)", 0, 0},
                      DecodeCase{"the alias of fcom", "dc d2", "fcom st(2)", 0, 0},
                      DecodeCase{"the alias of fcomp at DEh", "de d3", "fcomp st(3)", 0, 0},
                      DecodeCase{"the alias of fxch at DDh", "dd cc", "fxch st(4)", 0, 0},
                      DecodeCase{"ffreep", "df c1", "ffreep st(1)", 0, 2},
                      DecodeCase{"nop r/m", "0f 1f 00", "nop word ptr [bx+si]", 0, 6},
                      DecodeCase{"nop r/m under 66h", "66 0f 1f c0", "nop eax", 0, 6},
                      DecodeCase{"a hint nop", "0f 19 47 02", "nop word ptr [bx+2]", 0, 6},
                      DecodeCase{"ud0 takes a ModR/M byte", "0f ff c8", "ud0 cx,ax", 0, 6},
                      DecodeCase{"ud1", "0f b9 07", "ud1 ax,word ptr [bx]", 0, 6},
                      DecodeCase{"sysenter", "0f 34", "sysenter", 0, 6},
                      DecodeCase{"sysexit", "0f 35", "sysexit", 0, 6},
                      DecodeCase{"fsetpm is DBh E4h", "db e4", "fsetpm", 0, 2},
                      DecodeCase{"WAIT before fsetpm is an instruction of its own", "9b db e4", "wait", 1, 0}));

// A prefix may pick another mnemonic (66 98 is cwde), add a letter where no operand shows the size
// (pushd), show as a word (cs nop) or vanish (f3 90). Words come in a fixed order, so 26 f3 a4
// prints rep before es. WAIT joins only an instruction with a WAIT form: 9b db e3 is finit with 3
// bytes, 9b 90 is a wait of 1 byte. The last row is the longest that may decode, 14 prefixes and
// an opcode.
INSTANTIATE_TEST_SUITE_P(
    Prefixes, Decodes,
    ::testing::Values(
        DecodeCase{"66h alternate", "66 98", "cwde", 0, 3}, DecodeCase{"no 66h, no alternate", "98", "cbw", 0, 0},
        DecodeCase{"66h alternate of a pair", "66 60", "pushad", 0, 3},
        DecodeCase{"66h alternate of iret", "66 cf", "iretd", 0, 3},
        DecodeCase{"67h alternate", "67 e3 fd", "jecxz 0", 0, 3},
        DecodeCase{"address-size suffix", "67 e2 fd", "loopd 0", 0, 3},
        DecodeCase{"no suffix without 67h", "e2 fe", "loop 0", 0, 0},
        DecodeCase{"operand-size suffix where nothing shows the size", "66 6a ff", "pushd 0ffffffffh", 0, 3},
        DecodeCase{"no suffix where a register shows the size", "66 50", "push eax", 0, 3},
        DecodeCase{"suffix beside a segment register", "66 06", "pushd es", 0, 3},
        DecodeCase{"leave under 66h", "66 c9", "leaved", 0, 3},
        DecodeCase{"enter under 66h", "66 c8 10 00 00", "enterd 10h,0", 0, 3},
        DecodeCase{"lgdt of a 32-bit base", "66 0f 01 17", "lgdtd [bx]", 0, 3},
        DecodeCase{"lidt of a 32-bit base", "66 0f 01 1f", "lidtd [bx]", 0, 3},
        DecodeCase{"sgdt stores six bytes under either size", "66 0f 01 07", "sgdt [bx]", 0, 3},
        DecodeCase{"32-bit coprocessor environment", "66 d9 27", "fldenvd [bx]", 0, 3},
        DecodeCase{"32-bit coprocessor state with WAIT", "9b 66 dd 37", "fsaved [bx]", 0, 3},
        DecodeCase{"WAIT form", "9b db e3", "finit", 0, 0}, DecodeCase{"no-WAIT form", "db e3", "fninit", 0, 0},
        DecodeCase{"WAIT form with memory", "9b dd 3f", "fstsw word ptr [bx]", 0, 0},
        DecodeCase{"WAIT before an instruction without a WAIT form", "9b 90", "wait", 1, 0},
        DecodeCase{"lock on a lockable memory form", "f0 01 07", "lock add word ptr [bx],ax", 0, 0},
        DecodeCase{"rep", "f3 a4", "rep movsb", 0, 0}, DecodeCase{"repe on a compare", "f3 a7", "repe cmpsw", 0, 0},
        DecodeCase{"repne", "f2 ae", "repne scasb", 0, 0}, DecodeCase{"repe on a scan", "f3 ae", "repe scasb", 0, 0},
        DecodeCase{"repeat prefix on other instructions is not shown", "f3 90", "nop", 0, 0},
        DecodeCase{"an override no operand takes shows as a word", "2e 90", "cs nop", 0, 0},
        DecodeCase{"source segment of a string instruction", "26 a4", "es movsb", 0, 0},
        DecodeCase{"prefix words in order", "26 f3 a4", "rep es movsb", 0, 0},
        DecodeCase{"67h string instruction shows its 32-bit operands", "67 f3 a4",
                   "rep movs byte ptr es:[edi],byte ptr [esi]", 0, 3},
        DecodeCase{"67h string source with its override", "67 2e a5", "movs word ptr es:[edi],word ptr cs:[esi]", 0,
                   3},
        DecodeCase{"67h and 66h string instruction", "66 67 ad", "lods dword ptr [esi]", 0, 3},
        DecodeCase{"67h compare, source first", "f3 67 a6", "repe cmps byte ptr [esi],byte ptr es:[edi]", 0, 3},
        DecodeCase{"67h store keeps an override that does nothing as a word", "67 2e aa",
                   "cs stos byte ptr es:[edi]", 0, 3},
        DecodeCase{"67h port input", "67 6d", "ins word ptr es:[edi],dx", 0, 3},
        DecodeCase{"67h port output", "67 6e", "outs dx,byte ptr [esi]", 0, 3},
        DecodeCase{"67h xlat reads [ebx]", "67 26 d7", "xlat byte ptr es:[ebx]", 0, 3},
        DecodeCase{"the last of two overrides counts", "26 2e 8b 07", "mov ax,word ptr cs:[bx]", 0, 0},
        DecodeCase{"fourteen prefixes and an opcode make 15 bytes", "66 66 66 66 66 66 66 66 66 66 66 66 66 66 90",
                   "nop", 0, 3}));

// Bytes that must not decode, and the db line for the first of them. The length is the same for
// each row, one byte, so no field holds it.
struct InvalidCase {
    const char* what;
    const char* bytes;
    const char* db;
};

class Undecodable : public ::testing::TestWithParam<InvalidCase> {};

// A byte that starts no instruction is one db line; decoding goes on after it.
TEST_P(Undecodable, ShowsTheFirstByteAsDb) {
    const InvalidCase& c = GetParam();
    std::vector<uint8_t> bytes = hex_bytes(c.bytes);
    // All the bytes are offered, though only the first may be used up; the next call can then
    // start at the second byte.
    Instruction ins = decode_instruction(shipped_tables(), bytes.data(), bytes.size(), 0);
    EXPECT_FALSE(ins.valid) << c.what;
    // One byte even when the decoder had to read several to find out, as in b8 34, where the
    // second half of the immediate is missing.
    EXPECT_EQ(ins.length, 1u) << c.what;
    EXPECT_EQ(ins.text, c.db) << c.what;
    // A prefix read before the failure must not leave its level behind: 66 alone gives 0, not 3.
    EXPECT_EQ(ins.cpu_level, 0) << c.what;
}

// Besides free positions, the rows hold wrong forms and cut strings. 8d c0 has mod 3, a register
// where lea needs memory. 8e f0 has 6 in the middle field, and segment registers end at 5. In 67
// 8b 04 the 04h asks for a SIB byte that is not there. The last row is 15 prefixes and an opcode,
// 16 bytes, one more than an instruction may have.
INSTANTIATE_TEST_SUITE_P(
    Shipped, Undecodable,
    ::testing::Values(InvalidCase{"free two-byte opcode", "0f 04", "db 0fh"},
                      InvalidCase{"free two-byte opcode beside the hint nops", "0f 18 00", "db 0fh"},
                      InvalidCase{"free group member", "fe d0", "db 0feh"},
                      InvalidCase{"free coprocessor register form", "dd f0", "db 0ddh"},
                      InvalidCase{"memory operand in register form", "8d c0", "db 8dh"},
                      InvalidCase{"segment register 6", "8e f0", "db 8eh"},
                      InvalidCase{"lock on a register form", "f0 01 c0", "db 0f0h"},
                      InvalidCase{"lock on an instruction locktab lacks", "f0 8b 07", "db 0f0h"},
                      InvalidCase{"truncated immediate", "b8 34", "db 0b8h"},
                      InvalidCase{"truncated ModR/M", "8b", "db 8bh"},
                      InvalidCase{"truncated SIB", "67 8b 04", "db 67h"},
                      InvalidCase{"prefix alone", "66", "db 66h"},
                      InvalidCase{"zero as a digit", "00", "db 0"},
                      InvalidCase{"beyond 15 bytes", "66 66 66 66 66 66 66 66 66 66 66 66 66 66 66 90", "db 66h"}));

// Every row decoded from a buffer cut short at each length: the decoder reads only
// what it is given (the sanitizer build sees any byte beyond) and stays in it.
TEST(Decoder, NeverReadsPastTheBytesItIsGiven) {
    std::vector<const char*> rows;
    // Chosen for their different ends: an immediate, a SIB byte with disp32, a WAIT form, a far
    // pointer, two immediates, prefixes alone and a near displacement.
    for (const char* hex : {"66 c7 06 34 12 78 56 34 12", "67 8b 04 9d 10 00 00 00", "9b dd 3f", "ea 00 01 00 f0",
                            "c8 10 00 01", "26 f3 a4", "0f 84 fc ff"})
        rows.push_back(hex);
    for (const char* hex : rows) {
        std::vector<uint8_t> bytes = hex_bytes(hex);
        // Starts at 0, the empty input, and stops one short of the whole string, so each pass has
        // something missing.
        for (size_t avail = 0; avail < bytes.size(); ++avail) {
            // A heap block of exactly avail bytes, so that the first byte beyond it is outside the
            // allocation; reading from the full vector would hide such an access.
            auto cut = std::make_unique<uint8_t[]>(avail);
            std::copy(bytes.begin(), bytes.begin() + static_cast<long>(avail), cut.get());
            Instruction ins = decode_instruction(shipped_tables(), cut.get(), avail, 0);
            // No check of valid here, since a cut string can still be an instruction: 9b dd 3f cut
            // to one byte is a wait.
            EXPECT_LE(ins.length, avail) << hex << " cut to " << avail;
            // Length 0 is kept for an empty input. With at least one byte the decoder must use one
            // up, or a loop that adds the length would stand still.
            EXPECT_EQ(ins.length == 0, avail == 0) << hex << " cut to " << avail;
        }
    }
}

// Most instructions of a long input are found by a shortcut of the opcode and the
// ModR/M byte; near the end of the input, or after a prefix, by the general way. Both
// must make the same record: every pair of first bytes, with the same bytes after
// them, is decoded from a long input and from one that ends soon after the longest
// instruction, and with a segment prefix before it, which only adds itself (unless
// the first byte is a prefix too, or a WAIT, which joins no instruction after a prefix).
TEST(Decoder, RecordIsTheSameWhereverTheInputEnds) {
    const DisasmTables& t = shipped_tables();
    // Index 0 is kept for the prefix, 1 and 2 hold the pair, 3 to 18 the tail, and the zeros after
    // it make the input long.
    std::vector<uint8_t> bytes(64, 0);
    // Sixteen bytes that are all different, so that a displacement or immediate read from the
    // wrong place changes its value.
    const std::vector<uint8_t> tail = hex_bytes("34 12 78 56 bc 9a f0 de 11 22 33 44 55 66 77 88");
    // Compares two records, where b may be longer by extra bytes. The oplist is compared as a
    // pointer, which works because both come from the same tables. The segment is left out on
    // purpose: it is what the prefix adds, and it is checked apart. All MAX_OPERANDS values count,
    // so unused slots must agree too.
    auto same = [&](const Decoded& a, const Decoded& b, size_t extra) {
        return a.valid == b.valid && a.length + extra == b.length && a.cpu_level == b.cpu_level &&
               a.position_number == b.position_number && a.oplist == b.oplist && a.has_modrm == b.has_modrm &&
               a.modrm == b.modrm && a.last_opcode == b.last_opcode && a.memory.present == b.memory.present &&
               a.memory.rm == b.memory.rm && a.memory.direct == b.memory.direct &&
               a.memory.has_displacement == b.memory.has_displacement &&
               a.memory.displacement == b.memory.displacement && std::equal(a.values, a.values + MAX_OPERANDS, b.values);
    };
    // The records are reused through both loops, so a field that one decode leaves unset keeps an
    // older value and can show up as a difference.
    Decoded in_long, near_end, prefixed;
    for (unsigned first = 0; first < 256; ++first) {
        for (unsigned second = 0; second < 256; ++second) {
            bytes[1] = static_cast<uint8_t>(first);
            bytes[2] = static_cast<uint8_t>(second);
            std::copy(tail.begin(), tail.end(), bytes.begin() + 3);
            // Starts at index 1, past the prefix slot, with 63 bytes ahead.
            decode_record(t, bytes.data() + 1, bytes.size() - 1, 0, in_long);
            // Same start and same bytes, but only one byte more than the longest instruction,
            // which brings the end of the input near.
            decode_record(t, bytes.data() + 1, MAX_INSTRUCTION_LENGTH + 1, 0, near_end);
            // CS is chosen as an override that does not raise the CPU level, so cpu_level can be
            // compared as it is; fs or gs would make it 3.
            bytes[0] = 0x2E;  // CS
            // The address stays 0 though the instruction now starts one byte later. That is no
            // matter for jumps, because values hold the displacement as read and not the target.
            decode_record(t, bytes.data(), bytes.size(), 0, prefixed);
            // These first bytes are left out of the prefix comparison: another prefix may override
            // or combine with the CS, and a WAIT after a prefix stands alone.
            bool joins = t.decode_plan.steps[first].kind == StepKind::prefix || first == WAIT_OPCODE;
            // A pair that does not decode has nothing to compare with the prefix before it, so it
            // passes here. Otherwise the prefixed record must be valid, hold segment 1, which is
            // CS, and be one byte longer.
            bool as_prefixed = !in_long.valid || joins || (prefixed.valid && prefixed.segment == 1 &&
                                                                   same(in_long, prefixed, 1));
            // Stops at the first bad pair and prints its two bytes in hex.
            ASSERT_TRUE(same(in_long, near_end, 0) && as_prefixed) << std::hex << first << ' ' << second;
        }
    }
}

TEST(Decoder, ReusedInstructionGetsNoTextOfTheOneBefore) {
    // Three pieces in one buffer: a mov of 9 bytes at 0, nop at 9, and 0f ff at 10, which lacks
    // its ModR/M byte.
    std::vector<uint8_t> bytes = hex_bytes("66 c7 06 34 12 78 56 34 12 90 0f ff");
    Instruction ins;
    // The longest text comes first, so that anything left of it would show behind the shorter nop.
    decode_instruction(shipped_tables(), bytes.data(), bytes.size(), 0, ins);
    decode_instruction(shipped_tables(), bytes.data() + 9, 1, 9, ins);
    EXPECT_EQ(ins.text, "nop");
    // Goes from a valid instruction to an undecodable one, so valid must be set back to false as
    // well as the text replaced.
    decode_instruction(shipped_tables(), bytes.data() + 10, 2, 10, ins);
    EXPECT_EQ(ins.text, "db 0fh");
    EXPECT_FALSE(ins.valid);
}

// The same bytes mean what another set of tables says: the small handwritten include
// file of the reader's tests, whose 80h /0 takes an immediate alone, whose loop takes
// an imm8, whose STOS requires a suffix, and which has no 91h, no WAIT and of the
// prefixes only 66h.
TEST(Decoder, FollowsTheTablesItIsGiven) {
    // Built from text in memory by the same two steps as any include file: read_include_text, then
    // DisasmTables.
    static const DisasmTables tables{read_include_text(handwritten_include(), "handwritten.inc")};
    struct Case {
        const char* bytes;
        const char* text;
        size_t length;
        int cpu;
    } cases[] = {
        {"01 c3", "add bx,ax", 2, 0},
        {"80 c0 05", "add 5", 3, 0},
        {"f0 01 07", "db 0f0h", 1, 0},
        {"99", "cwd", 1, 0},
        {"66 99", "cdq", 2, 3},
        {"db e3", "fninit", 2, 0},
        {"0f ba e0", "bt ax,sp", 3, 3},
        {"e2 fe", "loop 0feh", 2, 0},
        {"67 e2 fd", "db 67h", 1, 0},
        {"aa", "stosw", 1, 0},
        {"66 ab", "stosd", 2, 3},
        {"cd 21", "int 21h", 2, 0},
        {"91", "db 91h", 1, 0},
        {"9b db e3", "db 9bh", 1, 0},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = hex_bytes(c.bytes);
        Instruction ins = decode_instruction(tables, bytes.data(), bytes.size(), 0);
        EXPECT_EQ(ins.text, c.text) << c.bytes;
        EXPECT_EQ(ins.length, c.length) << c.bytes;
        EXPECT_EQ(ins.cpu_level, c.cpu) << c.bytes;
    }
}

// The text copies short mnemonics in blocks of a fixed size; a longer one, which a
// file may give, is shown whole, also in the listing row.
TEST(Decoder, ShowsAMnemonicLongerThanANameBlockWhole) {
    // Starts from the shipped include file, so that only the name differs from the tables of the
    // other tests.
    std::ifstream in(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc", std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Every use of the name: nop stands at more than one position.
    for (auto [from, to] : {std::pair{"mne NOP\t", "mne NOPWITHALONGERNAME\t"}, {"MN_NOP,", "MN_NOPWITHALONGERNAME,"},
                            {"MN_NOP\t", "MN_NOPWITHALONGERNAME\t"}})
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + std::string_view(to).size()))
            text.replace(at, std::string_view(from).size(), to);
    // The changed text must still be a complete include file: a use of the old name left behind
    // would no longer match its definition.
    const DisasmTables tables{read_include_text(text, "long.inc")};
    // Two instructions, 90 and 66 90; both are nop, and the second also checks the name behind a
    // prefix.
    std::vector<uint8_t> bytes = hex_bytes("90 66 90");
    // Offers one byte only, so the text is that of the first nop. The name comes out in small
    // letters though the file has capitals.
    EXPECT_EQ(decode_instruction(tables, bytes.data(), 1, 0).text, "nopwithalongername");
    std::string listing;
    append_listing(listing, tables, bytes.data(), bytes.size(), 0x100);
    // The second row starts at 0101 because the first took one byte. The name begins in the same
    // column behind two hex digits and behind four.
    EXPECT_EQ(listing, "0100 90             nopwithalongername\n0101 6690           nopwithalongername\n");
}

// The record holds what was decoded, apart from the text made of it.
TEST(Decoder, RecordHoldsWhatWasDecoded) {
    Decoded d;
    // 26h is the ES override and 89h the opcode. 40h is 01 000 000: mod 1 asks for a disp8, here
    // 12h, register 0 is ax, and r/m 0 is bx+si.
    std::vector<uint8_t> bytes = hex_bytes("26 89 40 12");
    decode_record(shipped_tables(), bytes.data(), bytes.size(), 0x107, d);
    EXPECT_TRUE(d.valid);
    // The address given by the caller, which is that of the first byte, prefix included.
    EXPECT_EQ(d.address, 0x107u);
    EXPECT_EQ(d.length, 4u);
    EXPECT_EQ(d.segment, 0);  // ES
    // For a one-byte opcode the position number is the opcode itself; the prefix before it does
    // not count.
    EXPECT_EQ(d.position_number, 0x89u);
    ASSERT_NE(d.oplist, nullptr);
    // Must hold before the items are indexed. They stand in the order of the text, so the memory
    // operand, the target of this store, is first.
    ASSERT_EQ(d.oplist->items.size(), 2u);
    EXPECT_EQ(d.oplist->items[0].kind, OperandKind::rm);
    EXPECT_EQ(d.oplist->items[1].kind, OperandKind::r);
    EXPECT_TRUE(d.memory.present);
    EXPECT_EQ(d.memory.rm, 0);  // [bx+si]
    EXPECT_EQ(d.memory.displacement, 0x12);

    // Decoded into the same d, so this also checks that fields of the first record are cleared.
    // 87h is 10 000 111: mod 2 takes a disp16, and 34 12 reads as 1234h.
    bytes = hex_bytes("66 0f b7 87 34 12");
    decode_record(shipped_tables(), bytes.data(), bytes.size(), 0, d);
    EXPECT_TRUE(d.operand_32);
    // Of the two opcode bytes 0Fh and B7h, the second is kept.
    EXPECT_EQ(d.last_opcode, 0xB7);
    EXPECT_EQ(d.cpu_level, 3);
    EXPECT_EQ(d.memory.displacement, 0x1234);
    EXPECT_EQ(d.segment, -1);  // no override left from the record before

    bytes = hex_bytes("9b db e3");
    decode_record(shipped_tables(), bytes.data(), bytes.size(), 0, d);
    // The WAIT is part of this instruction, so the length counts it: 1 + 2 bytes.
    EXPECT_TRUE(d.after_wait);
    EXPECT_EQ(d.length, 3u);

    bytes = hex_bytes("e8 fd ff");
    decode_record(shipped_tables(), bytes.data(), bytes.size(), 0x100, d);
    // The displacement as read, FFFDh, and not the target. The target follows from the address and
    // length: 100h + 3 - 3 is 100h.
    EXPECT_EQ(d.values[0], 0xFFFDu);

    bytes = hex_bytes("0f eb");
    decode_record(shipped_tables(), bytes.data(), bytes.size(), 0, d);
    EXPECT_FALSE(d.valid);
    // Though both bytes were looked at, only one is used up, and first_byte keeps the value that a
    // db line shows.
    EXPECT_EQ(d.length, 1u);
    EXPECT_EQ(d.first_byte, 0x0F);
}

}  // namespace
}  // namespace opforge::consumer
