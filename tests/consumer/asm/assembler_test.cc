/*
 * Assembles single lines of 16-bit code with the shipped tables and compares the bytes, or the
 * reason for the refusal, with expected text. Most tests are tables of Row that go through check()
 * and assembled(), which turns either outcome into one string. Where the kind of refusal matters
 * or a result object is used again, a test calls assemble_line itself. Unless a case says
 * otherwise, a line stands at address 100h and the 686 is selected, and expected jump distances
 * are worked out from that address.
 */
#include <gtest/gtest.h>

#include <cstdio>

#include "consumer/asm/assembler.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::shipped_tables;

// Writes the bytes without separators, in the order in which they stand in memory, so a word such
// as 1234h shows up as 3412.
std::string hex_bytes(const std::vector<uint8_t>& bytes) {
    std::string text;
    // Room for two digits and the terminating NUL that snprintf writes.
    char buf[4];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02X", b);
        text += buf;
    }
    return text;
}

// The bytes in hex, or the refusal's message.
std::string assembled(std::string_view line, uint32_t address = 0x100, int cpu = CPU_686) {
    // The text "refused: " cannot be mistaken for hex digits, so a single table can mix lines that
    // assemble with lines that do not.
    Assembled out = assemble_line(shipped_tables(), line, address, cpu);
    if (out.refusal != Refusal::none) return "refused: " + out.message;
    return hex_bytes(out.bytes);
}

// A source line and the outcome expected from assembled(): hex digits, or "refused: " and the
// message.
struct Row {
    const char* line;
    const char* bytes;
};

// Takes the length apart from the pointer because an array passed to a function loses its size.
// EXPECT_EQ does not stop the loop, so one run reports each row that fails, with its line.
void check(const Row* rows, size_t n) {
    for (size_t i = 0; i < n; ++i) EXPECT_EQ(assembled(rows[i].line), rows[i].bytes) << rows[i].line;
}

// Where several encodings would do, the table fixes which one is chosen. The accumulator has short
// forms (add al,5 is 04 05), a word operation takes the sign-extended byte when the value allows
// it (83), and xchg with ax gives 91 in either order of the operands.
TEST(Assembler, EncodesTheOperandKinds) {
    // In a 16-bit address, mode 0 with the code of [bp] means a plain displacement, as add
    // dx,[1234h] shows with 16h. So [bp] alone needs a displacement byte of 0 (4E 00). A zero that
    // was typed, as in [si+0], is kept as a byte too. For a word, 0ff80h is the same value as -80h
    // and fits the short form, while 80h does not and takes the full word.
    const Row rows[] = {
        {"mov ax,[bx+si+12h]", "8B4012"},
        {"add [bx],ax", "0107"},
        {"add al,[bp+di-80h]", "024380"},
        {"add cx,[bp]", "034E00"},
        {"add cx,[si+0]", "034C00"},
        {"add dx,[1234h]", "03163412"},
        {"add ax,[bx+1234h]", "03873412"},
        {"add bl,cl", "00CB"},
        {"add al,5", "0405"},
        {"add ax,1234h", "053412"},
        {"add word ptr [bx],5", "830705"},
        {"add word ptr [bx],80h", "81078000"},
        {"add word ptr [bx],0ff80h", "830780"},
        {"add byte ptr [bx],80h", "800780"},
        {"add cx,-1", "83C1FF"},
        {"mov al,[1234h]", "A03412"},
        {"mov al,ds:(byte ptr 5ch)", "3EA05C00"},  // the override as written
        {"cmp es:byte ptr es:[di],0", "26803D00"},
        {"mov [1234h],ax", "A33412"},
        {"mov al,5", "B005"},
        {"mov di,1234h", "BF3412"},
        {"mov byte ptr [di],5", "C60505"},
        {"mov ax,ds", "8CD8"},
        {"mov es,[bx]", "8E07"},
        {"mov eax,cr0", "0F20C0"},
        {"mov dr7,edx", "0F23FA"},
        {"mov tr6,eax", "0F26F0"},
        {"shl ax,1", "D1E0"},
        {"shl byte ptr [bx],cl", "D227"},
        {"shl ax,4", "C1E004"},
        {"in al,dx", "EC"},
        {"in ax,60h", "E560"},
        {"out dx,al", "EE"},
        {"int 3", "CC"},
        {"int 21h", "CD21"},
        {"aam", "D40A"},
        {"aad 16", "D510"},
        {"enter 8,1", "C8080001"},
        {"ret", "C3"},
        {"ret 4", "C20400"},
        {"push es", "06"},
        {"pop ds", "1F"},
        {"push fs", "0FA0"},
        {"push ax", "50"},
        {"push word ptr [bx]", "FF37"},
        {"push 5", "6A05"},
        {"push 80h", "688000"},
        {"inc cx", "41"},
        {"inc byte ptr [bx]", "FE07"},
        {"inc word ptr [bx]", "FF07"},
        {"xchg ax,cx", "91"},
        {"xchg cx,ax", "91"},
        {"xchg [bx],al", "8607"},
        {"test al,bl", "84D8"},
        {"test bl,[si]", "841C"},
        {"movzx ax,byte ptr [bx]", "0FB607"},
        {"movzx eax,word ptr [bx]", "660FB707"},
        {"imul cx,[bx],5", "6B0F05"},
        {"imul cx,[bx],1234h", "690F3412"},
        {"imul cx,5", "6BC905"},
        {"imul eax,1234h", "6669C034120000"},
        {"shld ax,bx,3", "0FA4D803"},
        {"shrd [bx],ax,cl", "0FAD07"},
        {"bswap ecx", "660FC9"},
        {"bswap cx", "0FC9"},
        {"lea si,[bx+di+2]", "8D7102"},
        {"les di,[bx]", "C43F"},
        {"lgdt [bx]", "0F0117"},
        {"cmpxchg8b qword ptr [bx]", "0FC70F"},
        {"setz al", "0F94C0"},
        {"lldt ax", "0F00D0"},
        {"arpl [bx],ax", "6307"},
    };
    check(rows, std::size(rows));
}

// A distance counts from the end of the instruction, so the chosen form changes it. From 100h the
// two-byte jump ends at 102h and reaches 181h with 7Fh. For 182h the three-byte form is needed,
// which ends at 103h, and the distance is 7Fh again, now stored as a word.
TEST(Assembler, EncodesJumpsFromTheLineAddress) {
    // Backwards it works the same way: call 0 ends at 103h, and 0 - 103h is 0FEFDh as a word,
    // stored FD FE. The 67h or 66h in front of jecxz and loopd makes them three bytes long, so
    // target 103h is distance 0. A far pointer has its offset first and then its segment. The sign
    // $ stands for the address of the line, hence jmp $ is -2.
    const Row rows[] = {
        {"jmp 102h", "EB00"},
        {"jmp 181h", "EB7F"},
        {"jmp 182h", "E97F00"},
        {"jmp 82h", "EB80"},
        {"jmp 81h", "E97EFF"},
        {"jmp short 110h", "EB0E"},
        {"jmp near 110h", "E90D00"},
        {"jz 180h", "747E"},
        {"jz 1000h", "0F84FC0E"},
        {"loop 100h", "E2FE"},
        {"call 0", "E8FDFE"},
        {"call 1234h:5678h", "9A78563412"},
        {"jmp far 0f000h:0fff0h", "EAF0FF00F0"},
        {"jmp ax", "FFE0"},
        {"jcxz 102h", "E300"},
        {"jecxz 103h", "67E300"},
        {"loopd 103h", "67E200"},
        {"jz $+5", "7403"},
        {"jmp $", "EBFE"},
    };
    check(rows, std::size(rows));
    // The instruction pointer wraps at 64 KiB: the short way round is taken.
    EXPECT_EQ(assembled("jmp 10h", 0xFFF0), "EB1E");
    // The other way round: the call ends at 13h, and 0fff0h - 13h is 0FFDDh, which the processor
    // adds modulo 64 KiB.
    EXPECT_EQ(assembled("call 0fff0h", 0x10), "E8DDFF");
    // Outside jumps $ is an ordinary number: 7C00h + 2 is stored as 02 7C.
    EXPECT_EQ(assembled("mov ax,$+2", 0x7C00), "B8027C");
}

// In 16-bit code a dword through memory is a far 16:16 pointer and an fword a
// 16:32 one, as MASM reads them; the near 32-bit target says near. A size word on
// a target or a direct far pointer selects its operand size.
TEST(Assembler, TakesTheSizeOfACallOrJumpFromItsWords) {
    // The 66h prefix lengthens the instruction and so shortens the distance. From 100h, call word
    // 2b8h ends at 103h and stores 1B5h, while call dword 2b8h ends at 106h and stores 1B2h in
    // four bytes. For direct far pointers dword means a 16-bit offset with its segment and needs
    // no prefix; fword has a 32-bit offset and takes 66h.
    const Row rows[] = {
        {"call word ptr [bx]", "FF17"},
        {"call near [bx]", "FF17"},
        {"jmp near ptr [bx+2]", "FF6702"},
        {"call near dword ptr [bx]", "66FF17"},
        {"jmp near dword ptr [bx]", "66FF27"},
        {"call eax", "66FFD0"},
        {"call dword ptr [bx]", "FF1F"},
        {"jmp dword ptr [bx]", "FF2F"},
        {"call far ptr [bx]", "FF1F"},
        {"jmp far [bx]", "FF2F"},
        {"call far dword ptr [bx]", "FF1F"},
        {"call fword ptr [bx]", "66FF1F"},
        {"jmp far fword ptr [bx]", "66FF2F"},
        {"call dword 2b8h", "66E8B2010000"},
        {"call word 2b8h", "E8B501"},
        {"jmp dword 105h", "66EB02"},
        {"jmp dword 1000h", "66E9FA0E0000"},
        {"jz dword 1000h", "660F84F90E0000"},
        {"loop dword 100h", "66E2FD"},
        {"jcxz dword 103h", "66E300"},
        {"jmp far fword 0f000h:10ebh", "66EAEB10000000F0"},
        {"call far fword 0f000h:10ebh", "669AEB10000000F0"},
        {"jmp far dword 0f000h:10ebh", "EAEB1000F0"},
        {"jmp dword 0f000h:10ebh", "EAEB1000F0"},
    };
    check(rows, std::size(rows));
    // The far form through memory is an 8086 instruction.
    EXPECT_EQ(assembled("call dword ptr [bx]", 0x100, CPU_8086), "FF1F");
    EXPECT_EQ(assembled("jmp far ptr [bx]", 0x100, CPU_8086), "FF2F");
    // A size word is held to its meaning even where another form could reach the target: jmp word
    // 12345h is refused for its range instead of growing to 32 bits, and a dword far pointer does
    // not turn into an fword one for a large offset.
    const Row refused[] = {
        {"call byte 105h", "refused: no form of `call' takes these operands with the size byte"},
        {"jmp word 12345h", "refused: the jump target 12345h lies outside the segment"},
        {"jmp dword 0f000h:12345h", "refused: the offset 12345h does not fit in a 16:16 far pointer"},
        {"jmp word 0f000h:10ebh", "refused: no form of `jmp' takes these operands with the size word"},
        {"jmp near 0f000h:10ebh", "refused: no form of `jmp' takes these operands"},
        {"jmp far 105h", "refused: no form of `jmp' takes these operands"},
        {"push near [bx]", "refused: no form of `push' takes these operands"},
        {"call far word ptr [bx]", "refused: no form of `call' takes these operands with the size word"},
        {"call near fword ptr [bx]", "refused: no form of `call' takes these operands with the size fword"},
        {"call qword ptr [bx]", "refused: no form of `call' takes these operands with the size qword"},
    };
    check(refused, std::size(refused));
    // The same line gives 66 FF 17 on the default CPU. With the 8086 selected the operand-size
    // prefix is not available, and the refusal names the CPU instead of saying that no form
    // exists.
    EXPECT_EQ(assembled("call near dword ptr [bx]", 0x100, CPU_8086),
              "refused: this form needs a 386 or newer; the 8086 is selected");
}

// A size word before an immediate names the size of the operation, or with byte
// the sign-extended byte form of a word or doubleword one; a size word that no
// form takes refuses the line with that size as the reason.
TEST(Assembler, TakesTheSizeOfAnImmediateFromItsWord) {
    // Without a size on the memory operand the immediate decides: add [bx],dword 5 becomes a
    // doubleword operation in its short form, and add [bx],byte 5 a byte operation. After a
    // register the register decides, so byte there only asks for the sign-extended form. That form
    // ends at 7Fh: byte 200 is 0C8h and is refused, and push dword 80h needs its four bytes, since
    // a sign-extended 80h would mean -80h.
    const Row rows[] = {
        {"push dword 5", "666A05"},
        {"push word 5", "6A05"},
        {"push byte 5", "6A05"},
        {"push dword -1", "666AFF"},
        {"push dword 80h", "666880000000"},
        {"push dword ptr 5", "666A05"},
        {"pushd 5", "666A05"},
        {"add ax,byte 5", "83C005"},
        {"add ax,word 5", "83C005"},
        {"add al,byte 5", "0405"},
        {"add dword ptr [bx],byte -1", "668307FF"},
        {"add [bx],dword 5", "66830705"},
        {"add [bx],byte 5", "800705"},
        {"imul ax,bx,byte 5", "6BC305"},
        {"shl ax,byte 3", "C1E003"},
        {"push byte 80h", "refused: the value 80h does not fit in a sign-extended byte"},
        {"add ax,byte 200", "refused: the value 0c8h does not fit in a sign-extended byte"},
        {"add ax,dword 5", "refused: no form of `add' takes these operands with the size dword"},
        {"add eax,word 5", "refused: no form of `add' takes these operands with the size word"},
        {"add word ptr [bx],dword 5", "refused: no form of `add' takes these operands with the size word"},
        {"mov ax,dword 5", "refused: no form of `mov' takes these operands with the size dword"},
        {"mov eax,byte 5", "refused: no form of `mov' takes these operands with the size byte"},
        {"imul ax,bx,dword 5", "refused: no form of `imul' takes these operands with the size dword"},
        {"push qword 5", "refused: no form of `push' takes these operands with the size qword"},
        {"add ax,fword 5", "refused: no form of `add' takes these operands with the size fword"},
        {"pushw dword 5", "refused: no form of `pushw' takes these operands with the size dword"},
        {"pushd word 5", "refused: no form of `pushd' takes these operands with the size word"},
        {"shl ax,word 3", "refused: no form of `shl' takes these operands with the size word"},
        {"int word 21h", "refused: no form of `int' takes these operands with the size word"},
        // Memory of no stated size has no size to name.
        {"lea ax,[bx]", "8D07"},
        {"lea ax,word ptr [bx]", "refused: no form of `lea' takes these operands with the size word"},
        {"lgdt word ptr [bx]", "refused: no form of `lgdt' takes these operands with the size word"},
        {"lea ax,fword ptr [bx]", "refused: no form of `lea' takes these operands with the size fword"},
        // but the descriptor-table loads and stores name their six bytes fword.
        {"lgdt fword ptr [bx]", "0F0117"},
        {"sidt fword ptr es:[di]", "260F010D"},
        {"fsave byte ptr [bx]", "refused: no form of `fsave' takes these operands with the size byte"},
        {"fld word ptr [bx]", "refused: no form of `fld' takes these operands with the size word"},
    };
    check(rows, std::size(rows));
}

// Both edges of every range the assembler decides on.
TEST(Assembler, KeepsEachRangeToItsEdges) {
    // Complements are negative numbers. not 80h is -81h, and its bits above the low byte are all
    // ones, so it fits a byte as 7Fh. not 100h is -101h with bit 8 clear, so it does not fit. The
    // sign-extended byte depends on the size of the operation: 0ff80h is -80h as a word but a
    // large positive number as a doubleword, which is why add ebx,0ff80h takes four immediate
    // bytes. WAIT is an instruction of its own, so the es of fsave has to stand behind the 9Bh to
    // act on the save.
    const Row rows[] = {
        // Immediates of each size.
        {"mov al,0ffh", "B0FF"},
        {"mov al,-80h", "B080"},
        {"mov al,100h", "refused: the value 100h does not fit in a byte"},
        {"mov al,-81h", "refused: the value -81h does not fit in a byte"},
        {"mov ax,0ffffh", "B8FFFF"},
        {"mov ax,-8000h", "B80080"},
        {"mov ax,10000h", "refused: the value 10000h does not fit in a word"},
        {"mov eax,0ffffffffh", "66B8FFFFFFFF"},
        {"mov eax,-80000000h", "66B800000080"},
        {"mov eax,-80000001h", "refused: the value -80000001h does not fit in a doubleword"},
        {"mov eax,4294967296", "refused: number `4294967296' is larger than 32 bits"},
        // A pattern of bits fits when its bits above the size are all ones.
        {"and al,not 80h", "247F"},
        {"and al,not 0ffh", "2400"},
        {"and al,not 100h", "refused: the value -101h does not fit in a byte"},
        {"and ax,not 80h", "257FFF"},
        {"and ax,not 0", "83E0FF"},
        {"mov ax,not 0ffffh", "B80000"},
        {"mov ax,not 10000h", "refused: the value -10001h does not fit in a word"},
        {"mov eax,not 0", "66B8FFFFFFFF"},
        // The sign-extended byte: -80h..7Fh, as a word also 0FF80h..0FFFFh.
        {"add bx,7fh", "83C37F"},
        {"add bx,80h", "81C38000"},
        {"add bx,0ff80h", "83C380"},
        {"add bx,0ff7fh", "81C37FFF"},
        {"add bx,-80h", "83C380"},
        {"add bx,-81h", "81C37FFF"},
        {"add bx,0ffffh", "83C3FF"},
        {"add ebx,7fh", "6683C37F"},
        {"add ebx,80h", "6681C380000000"},
        {"add ebx,0ffffff80h", "6683C380"},
        {"add ebx,0ffffff7fh", "6681C37FFFFFFF"},
        {"add ebx,0ff80h", "6681C380FF0000"},
        {"push 7fh", "6A7F"},
        {"push 80h", "688000"},
        {"push 0ff80h", "6A80"},
        {"push 0ff7fh", "687FFF"},
        // Short and near reach from 100h, for jmp and Jcc; the near/32-bit edge.
        {"jz 181h", "747F"},
        {"jz 182h", "0F847E00"},
        {"jz 82h", "7480"},
        {"jz 81h", "0F847DFF"},
        {"jmp 0ffffh", "E9FCFE"},
        {"call 0ffffh", "E8FCFE"},
        {"jmp 10000h", "66E9FAFE0000"},
        {"loop 181h", "E27F"},
        {"loop 182h", "refused: the jump target 182h is out of reach of a short jump"},
        {"loop 82h", "E280"},
        {"loop 81h", "refused: the jump target 81h is out of reach of a short jump"},
        // Prefix combinations: WAIT before a typed prefix, LOCK with another prefix.
        {"es fsave [bx]", "9B26DD37"},
        {"lock es add [bx],ax", "F0260107"},
        {"es lock add [bx],ax", "26F00107"},
        {"lock es add ax,[bx]", "refused: `add' with these operands takes no lock prefix"},
        {"lock rep movsb", "refused: `movsb' with these operands takes no lock prefix"},
        {"lock fs nop", "refused: `nop' with these operands takes no lock prefix"},
        // Malformed numbers.
        {"mov ax,1a", "refused: bad number `1a' (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)"},
        {"mov ax,0x", "refused: bad number `0x'"},
        {"mov ax,0xg", "refused: bad number `0xg'"},
        {"mov ax,12hh", "refused: bad number `12hh'"},
        {"mov ax,102b", "refused: bad number `102b'"},
        {"mov ax,19q", "refused: bad number `19q'"},
        {"mov ax,1h0", "refused: bad number `1h0'"},
    };
    check(rows, std::size(rows));
    // The 64 KiB wrap: the instruction pointer after the line, and targets either
    // way round the segment.
    EXPECT_EQ(assembled("jmp 0", 0xFFFE), "EB00");
    EXPECT_EQ(assembled("jmp 0fffeh", 0xFFFE), "EBFE");
    // The jump ends at 0FFF2h, and 10071h - 0FFF2h is 7Fh, the last short distance across the
    // wrap. Target 72h takes the near form, which ends at 0FFF3h and so has 7Fh as well.
    EXPECT_EQ(assembled("jmp 71h", 0xFFF0), "EB7F");
    EXPECT_EQ(assembled("jmp 72h", 0xFFF0), "E97F00");
    // Backwards across the wrap: the jump ends at 12h, and 0FF92h lies 80h below 10012h, the
    // furthest a short jump goes. One byte further, the near form ends at 13h and stores -82h,
    // 0FF7Eh.
    EXPECT_EQ(assembled("jmp 0ff92h", 0x10), "EB80");
    EXPECT_EQ(assembled("jmp 0ff91h", 0x10), "E97EFF");
    // Each CPU level takes its own forms and refuses the next level's.
    struct Level {
        int cpu;
        const char* own;
        const char* bytes;
        // Null for the last level, which has no successor to refuse.
        const char* next;
    };
    // The rows form a chain: the line refused at one level is the line accepted at the next. This
    // shows that each line's threshold lies between two neighbouring levels. To add a level, give
    // the last row a next line and repeat that line as the own line of the new row.
    const Level levels[] = {
        {0, "push ax", "50", "push 5"},
        {1, "push 5", "6A05", "arpl [bx],ax"},
        {2, "arpl [bx],ax", "6307", "mov eax,ebx"},
        {3, "mov eax,ebx", "6689D8", "bswap eax"},
        {4, "bswap eax", "660FC8", "cpuid"},
        {5, "cpuid", "0FA2", "cmovz ax,bx"},
        {6, "cmovz ax,bx", "0F44C3", nullptr},
    };
    for (const Level& level : levels) {
        EXPECT_EQ(assembled(level.own, 0x100, level.cpu), level.bytes) << level.cpu;
        if (level.next) {
            // rfind with position 0 can match only at the start, so this tests for a prefix. The
            // CPU names that follow in the message differ from level to level and are left open
            // here.
            EXPECT_EQ(assembled(level.next, 0x100, level.cpu).rfind("refused: this form needs a ", 0), 0u)
                << level.cpu << " " << level.next;
        }
    }
}

// 66h changes the operand size and 67h the address size; an instruction that needs both has 67h
// first, and a segment override stands before either. An operand whose size is already 16 bits
// takes no 66h, even when its address has 32 bits.
TEST(Assembler, EncodesThirtyTwoBitOperandsAndAddresses) {
    // Some 32-bit addresses need extra bytes. [esp] can only be written with a scale-index-base
    // byte (04 24), [ebp] needs a displacement byte of 0, and a scaled index without a base,
    // [ebx*2], carries a full four-byte displacement. In [eax+ebx*4+10h] that extra byte is 98h:
    // scale 4, index ebx, base eax. An address such as 12345h is above 0FFFFh and makes the line
    // use 67h by itself.
    const Row rows[] = {
        {"mov eax,ebx", "6689D8"},
        {"add eax,12345678h", "660578563412"},
        {"mov ax,[eax]", "678B00"},
        {"mov ax,[esp]", "678B0424"},
        {"mov ax,[ebp]", "678B4500"},
        {"mov ax,[eax+ebx*4+10h]", "678B449810"},
        {"mov ax,[ebx*2]", "678B045D00000000"},
        {"mov ax,[12345h]", "67A145230100"},
        {"mov cx,[12345h]", "678B0D45230100"},
        {"mov eax,[ebx+12345678h]", "67668B8378563412"},
        {"mov ax,word ptr es:[bx+si+12h]", "268B4012"},
        {"mov ax,gs:[ebx]", "65678B03"},
        {"push eax", "6650"},
        {"pushd 5", "666A05"},
        {"pushw 5", "6A05"},
        {"pushd [bx]", "66FF37"},
        {"pushd es", "6606"},
        {"cbw", "98"},
        {"cwde", "6698"},
        {"pushad", "6660"},
        {"iretd", "66CF"},
        {"retd", "66C3"},
        {"jmp 1234h:12345678h", "66EA785634123412"},
        {"les eax,fword ptr [bx]", "66C407"},
        {"jmp 10000h", "66E9FAFE0000"},
        {"mov ax,[ebx+0]", "678B4300"},
        {"mov eax,cs", "668CC8"},
        {"mov ds,eax", "668ED8"},
        {"mov word ptr [bx],ds", "8C1F"},
        {"mov es,[bx]", "8E07"},
        {"sldt eax", "660F00C0"},
        {"str [bx]", "0F000F"},
        {"smsw eax", "660F01E0"},
        {"lar eax,ecx", "660F02C1"},
        {"lsl eax,word ptr [bx]", "660F0307"},
        {"leaved", "66C9"},
        {"enterd 10h,0", "66C8100000"},
        {"lgdtd [bx]", "660F0117"},
        {"lidtw [bx]", "0F011F"},
        {"fnsaved [bx]", "66DD37"},
        {"fsaved [bx]", "9B66DD37"},
        {"fldenvd [bx]", "66D927"},
    };
    check(rows, std::size(rows));
}

// The forms that came into the manuals late or never; an alias is never chosen:
// shl is /4, test /0, and fstp, fcom, fcomp and fxch their documented rows.
TEST(Assembler, EncodesTheUndocumentedFormsAndNeverAnAlias) {
    // The name nop has two encodings: alone it is 90h, with an operand 0F 1F. The second form
    // exists for a word and a doubleword, so memory without a stated size is refused and not
    // guessed. Names for the same instruction, such as int1 and icebp, must give the same bytes.
    const Row rows[] = {
        {"salc", "D6"},
        {"int1", "F1"},
        {"icebp", "F1"},
        {"nop", "90"},
        {"nop word ptr [bx]", "0F1F07"},
        {"nop eax", "660F1FC0"},
        {"ud0 ax,bx", "0FFFC3"},
        {"ud1 ax,word ptr [bx]", "0FB907"},
        {"sysenter", "0F34"},
        {"sysexit", "0F35"},
        {"ffreep st(1)", "DFC1"},
        {"fsetpm", "DBE4"},
        {"fnsetpm", "DBE4"},
        {"shl al,1", "D0E0"},
        {"sal word ptr [bx],cl", "D327"},
        {"shl ax,3", "C1E003"},
        {"test byte ptr [bx],5", "F60705"},
        {"fstp st(1)", "DDD9"},
        {"fcom st(2)", "D8D2"},
        {"fcomp st(3)", "D8DB"},
        {"fxch st(4)", "D9CC"},
        {"nop [bx]", "refused: the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory "
                     "operand"},
    };
    check(rows, std::size(rows));
    // These forms carry a CPU level like the others. The selected level is one below the first
    // that has the form, so the message has to name both: level 1 is the 186 and the form needs a
    // 286.
    EXPECT_EQ(assembled("ffreep st(1)", 0x100, 1), "refused: this form needs a 286 or newer; the 186 is selected");
    EXPECT_EQ(assembled("nop ax", 0x100, 5), "refused: this form needs a 686 or newer; the 586 is selected");
    EXPECT_EQ(assembled("int1", 0x100, 2), "refused: this form needs a 386 or newer; the 286 is selected");
}

// The order of the operands selects the opcode: D8 leaves the sum in st, DC in the other register.
// Where both are the top of the stack, the spelling decides: fmul st(0),st gives DC C8, the other
// two spellings D8 C8.
TEST(Assembler, EncodesTheCoprocessor) {
    // Names with n after the f leave out the WAIT: fnstsw ax is DF E0 and fstsw ax has 9B in
    // front. The forms without operands stand for fixed registers, so faddp means st(1),st and
    // fxch means st(1).
    const Row rows[] = {
        {"fadd dword ptr [bx]", "D807"},
        {"fadd qword ptr [bx]", "DC07"},
        {"fadd st,st(2)", "D8C2"},
        {"fadd st(2),st", "DCC2"},
        {"faddp st(1),st", "DEC1"},
        {"faddp", "DEC1"},
        {"fxch", "D9C9"},
        {"fxch st(3)", "D9CB"},
        {"fld tbyte ptr [bx]", "DB2F"},
        {"fld st(0)", "D9C0"},
        {"fild word ptr [bx]", "DF07"},
        {"fild qword ptr [bx]", "DF2F"},
        {"fldcw [bx]", "D92F"},
        {"fnstsw ax", "DFE0"},
        {"fstsw ax", "9BDFE0"},
        {"fnstsw word ptr [si]", "DD3C"},
        {"finit", "9BDBE3"},
        {"fninit", "DBE3"},
        {"fsave [bx]", "9BDD37"},
        {"fldz", "D9EE"},
        {"fcmovb st,st(1)", "DAC1"},
        {"fucomp", "DDE9"},
        {"fmul st,st(0)", "D8C8"},
        {"fmul st(0),st", "DCC8"},
        {"fmul st(0),st(0)", "D8C8"},
        {"fadd st(0),st(1)", "D8C1"},
    };
    check(rows, std::size(rows));
}

// Typed prefixes keep the order in which they were written, and the override inside an operand
// comes after them: lock inc word ptr es:[di] is F0 26 and then the instruction. A prefix may also
// be alone on its line.
TEST(Assembler, EmitsPrefixesAsWritten) {
    // Fourteen rep and the one byte of movsw make 15 bytes, the longest instruction allowed; the
    // table of refusals has the line with one more. An empty line and a comment are accepted and
    // give no bytes.
    const Row rows[] = {
        {"rep movsb", "F3A4"},
        {"repne scasw", "F2AF"},
        {"lock add [bx],ax", "F00107"},
        {"lock inc word ptr es:[di]", "F026FF05"},
        {"lock xchg [bx],ax", "F08707"},
        {"rep", "F3"},
        {"es movsb", "26A4"},
        {"cs", "2E"},
        {"gs lock inc word ptr [bx]", "65F0FF07"},
        {"movsd", "66A5"},
        {"rep rep rep rep rep rep rep rep rep rep rep rep rep rep movsw", "F3F3F3F3F3F3F3F3F3F3F3F3F3F3A5"},
        {"", ""},
        {"  ; a comment", ""},
    };
    check(rows, std::size(rows));
}

// String instructions with their operands, as MASM writes them and as the
// disassembler shows them under 67h: the registers give the address size, the
// source's override becomes the prefix, the size the instruction.
TEST(Assembler, ReadsTheOperandsOfStringInstructions) {
    // One stated size is enough for both operands. The es: of the destination is fixed in the
    // processor and gives no prefix, whereas an override on the source does. For cmps the source
    // is the first operand and not the second. A typed prefix is taken as it stands, so cs stos
    // emits 2Eh although the instruction makes no use of it.
    const Row rows[] = {
        {"movs byte ptr es:[di],byte ptr [si]", "A4"},
        {"movs word ptr [di],[si]", "A5"},
        {"rep movs byte ptr es:[edi],byte ptr [esi]", "F367A4"},
        {"movs dword ptr es:[edi],dword ptr cs:[esi]", "2E6766A5"},
        {"lods word ptr es:[si]", "26AD"},
        {"stos byte ptr [di]", "AA"},
        {"repne scas byte ptr es:[edi]", "F267AE"},
        {"repe cmps byte ptr [esi],byte ptr es:[edi]", "F367A6"},
        {"ins byte ptr es:[edi],dx", "676C"},
        {"outs dx,word ptr fs:[esi]", "64676F"},
        {"xlat byte ptr [ebx]", "67D7"},
        {"xlat [bx]", "D7"},
        {"xlatb es:[bx]", "26D7"},
        {"cs stos byte ptr es:[edi]", "2E67AA"},
        // MASM's spellings: the override of the source taken from it, and before
        // the size.
        {"movs byte ptr [di],cs:[si]", "2EA4"},
        {"lods es:word ptr [si]", "26AD"},
        {"rep movs es:byte ptr [di],ss:byte ptr [si]", "F336A4"},
    };
    check(rows, std::size(rows));
    // The operands only select among fixed forms, so anything the instruction cannot express has
    // to be refused: other registers, a displacement, two different sizes or address sizes, or an
    // override on the destination. Ignoring them would assemble an instruction that does something
    // else than the line says.
    const Row refused[] = {
        {"movs [di],[si]",
         "refused: the operand size is unknown: write byte ptr, word ptr or dword ptr before an operand"},
        {"movs byte ptr [di],[esi]", "refused: the operands of `movs' mix 16- and 32-bit registers"},
        {"movs byte ptr [di],word ptr [si]", "refused: the operands of `movs' differ in size"},
        {"lods byte ptr [si+2]", "refused: `lods' takes [si] (or its 32-bit register) there"},
        {"lods byte ptr [di]", "refused: `lods' takes [si] (or its 32-bit register) there"},
        {"stos byte ptr cs:[di]", "refused: the destination of `stos' is es:[di]; no override applies to it"},
        {"movs byte ptr [di]", "refused: `movs' takes 2 operands"},
        {"outs cx,byte ptr [si]", "refused: `outs' takes the port in dx"},
        {"movs qword ptr [di],[si]", "refused: `movs' moves a byte, a word or a doubleword"},
        {"xlat word ptr [bx]", "refused: `xlat' reads a byte"},
    };
    check(refused, std::size(refused));
    // The 32-bit register asks for the 67h prefix, which the 286 does not have.
    EXPECT_EQ(assembled("lods byte ptr [esi]", 0x100, 2), "refused: this form needs a 386 or newer; the 286 is selected");
}

// Compares the kind of the refusal as well as its text, which assembled() alone would not show.
TEST(Assembler, RefusesWithTheReason) {
    struct RefusalRow {
        const char* line;
        Refusal refusal;
        const char* message;
        // Rows that do not depend on the CPU leave this out and get the 686.
        int cpu = CPU_686;
    };
    // Some rows fix which reason wins when a line has several faults. An unknown name is reported
    // before the syntax of its operands, as in foo [bx. For lock, an instruction that can be
    // locked but has a register destination gets another message than one that never takes the
    // prefix. A jump that is too far names the missing CPU only if a near form exists: jz does,
    // loop does not.
    const RefusalRow rows[] = {
        {"foo ax", Refusal::unknown_mnemonic, "unknown mnemonic `foo'"},
        {"mov [bx],[si]", Refusal::no_variant, "no form of `mov' takes these operands"},
        {"add ax,cl", Refusal::no_variant, "no form of `add' takes these operands"},
        {"mov ax,bl", Refusal::no_variant, "no form of `mov' takes these operands"},
        {"inc [bx]", Refusal::size_unknown,
         "the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory operand"},
        {"push cs:[bx]", Refusal::size_unknown,
         "the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory operand"},
        {"fld [bx]", Refusal::size_unknown, "the operand size is unknown: write its size, as in dword ptr [bx]"},
        {"movzx ax,[bx]", Refusal::size_unknown, "the operand size is unknown: write its size, as in dword ptr [bx]"},
        {"lock mov ax,bx", Refusal::not_lockable, "`mov' with these operands takes no lock prefix"},
        {"lock add ax,bx", Refusal::not_lockable, "lock needs a memory destination"},
        {"lock cmp [bx],ax", Refusal::not_lockable, "`cmp' with these operands takes no lock prefix"},
        {"bswap eax", Refusal::needs_newer_cpu, "this form needs a 486 or newer; the 386 is selected", 3},
        {"push 5", Refusal::needs_newer_cpu, "this form needs a 186 or newer; the 8086 is selected", 0},
        {"mov eax,ebx", Refusal::needs_newer_cpu, "this form needs a 386 or newer; the 286 is selected", 2},
        {"mov ax,fs:[bx]", Refusal::needs_newer_cpu, "this form needs a 386 or newer; the 286 is selected", 2},
        {"jz 1000h", Refusal::needs_newer_cpu,
         "the jump target 1000h is out of reach of a short jump; the near form needs a 386 or newer", 2},
        {"jnc 81h", Refusal::needs_newer_cpu,
         "the jump target 81h is out of reach of a short jump; the near form needs a 386 or newer", 0},
        {"foo rep movsb", Refusal::unknown_mnemonic, "unknown mnemonic `foo'"},
        {"foo [bx", Refusal::unknown_mnemonic, "unknown mnemonic `foo'"},
        {"movs byte ptr [di],[si", Refusal::syntax, "expected `+', `-' or `]', found the end of the line"},
        {"mov al,300", Refusal::out_of_range, "the value 12ch does not fit in a byte"},
        {"db 256", Refusal::out_of_range, "the value 100h does not fit in a byte"},
        {"dw not 10000h", Refusal::out_of_range, "the value -10001h does not fit in a word"},
        {"jmp short 300h", Refusal::out_of_range, "the jump target 300h is out of reach of a short jump"},
        {"jmp [bx]", Refusal::size_unknown,
         "the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory operand"},
        {"mov ax,-8001h", Refusal::out_of_range, "the value -8001h does not fit in a word"},
        {"loop 1000h", Refusal::out_of_range, "the jump target 1000h is out of reach of a short jump"},
        {"jmp -1", Refusal::out_of_range, "the jump target -1 lies outside the segment"},
        {"fs nop", Refusal::needs_newer_cpu, "this form needs a 386 or newer; the 286 is selected", 2},
        {"mov ax,[bx+10000h]", Refusal::out_of_range, "the displacement does not fit in a 16-bit address"},
        {"mov ax,[bx", Refusal::syntax, "expected `+', `-' or `]', found the end of the line"},
        {"mov cr0,ax", Refusal::no_variant, "no form of `mov' takes these operands"},
        {"mov dword ptr [bx],ds", Refusal::no_variant, "no form of `mov' takes these operands with the size dword"},
        {"lar ax,dword ptr [bx]", Refusal::no_variant, "no form of `lar' takes these operands with the size dword"},
        {"sldt eax", Refusal::needs_newer_cpu, "this form needs a 386 or newer; the 286 is selected", 2},
        {"lock", Refusal::none, ""},
        {"rep rep rep rep rep rep rep rep rep rep rep rep rep rep rep movsw", Refusal::out_of_range,
         "the instruction would be 16 bytes long; the processor takes 15 at most"},
    };
    for (const auto& row : rows) {
        Assembled out = assemble_line(shipped_tables(), row.line, 0x100, row.cpu);
        EXPECT_EQ(out.refusal, row.refusal) << row.line;
        EXPECT_EQ(out.message, row.message) << row.line;
        // Compares two truth values: bytes must be empty when the line was refused and present
        // when it was not. The row with lock alone covers the second half, and the overlong rep
        // line shows that a late refusal leaves no partial instruction.
        EXPECT_EQ(out.bytes.empty(), row.refusal != Refusal::none) << row.line;
    }
}

// A program assembles line after line into one result: each line leaves in it what a
// fresh result would hold, whatever the line before gave (data, bytes, a refusal made
// after some bytes were written).
TEST(Assembler, AReusedResultHoldsOnlyItsLastLine) {
    // The order matters: data, refusals, empty lines and instructions alternate, so that something
    // left over from one line would show in the next. Examples are the bytes of nop before the
    // empty line, or the message of mov cr0,ax before dw 5.
    const char* lines[] = {
        "db 1,2,3", "mov ax,[bx", "nop", "", "rep rep rep rep rep rep rep rep rep rep rep rep rep rep rep movsw",
        "lock",     "mov cr0,ax", "dw 5", "es lock add [bx],ax", "; a comment", "fsave [bx]",
    };
    // Declared outside the loop so that it keeps its contents from line to line; inside it the
    // test would prove nothing.
    Assembled reused;
    for (const char* line : lines) {
        assemble_line(shipped_tables(), line, 0x100, CPU_686, reused);
        // The overload that returns its result starts from a new object and serves as the
        // reference, so no expected bytes have to be written here.
        const Assembled fresh = assemble_line(shipped_tables(), line, 0x100, CPU_686);
        EXPECT_EQ(hex_bytes(reused.bytes), hex_bytes(fresh.bytes)) << line;
        EXPECT_EQ(reused.refusal, fresh.refusal) << line;
        EXPECT_EQ(reused.message, fresh.message) << line;
        // Compared as well, because after db or dw a stale value here would not show in the bytes
        // or the message.
        EXPECT_EQ(reused.data, fresh.data) << line;
    }
}

}  // namespace
}  // namespace opforge::consumer
