/*
 * Checks that texts of different disassemblers compare equal when they mean the same instruction,
 * and unequal when they do not. Each pair goes through normalize with the sizes its prefixes give,
 * and same_instruction compares the two canonical forms. Unequal pairs matter as much as equal
 * ones: they keep the normalizer from dropping a difference that counts, such as a lost segment or
 * another scale. Two smaller tests pin the printed canonical form and the way sizes_of reads
 * prefixes, which is where such sizes come from for real bytes.
 */
#include "consumer/compare/normalizer.h"

#include <gtest/gtest.h>

namespace opforge::testing {

using namespace workbench;
namespace {

// The operand size comes first, then the address size: O32 is code under 66h and A32 code under
// 67h, both in a 16-bit segment.
constexpr Sizes S16{16, 16}, O32{32, 16}, A32{16, 32};

// Two texts and the verdict on them. Both are normalized with the same sizes, as two readings of
// one string of bytes would be.
struct Pair {
    const char* what;
    // The order of a and b carries no meaning in the rows; ours and the tools' spellings stand on
    // either side.
    const char* a;
    const char* b;
    // Needed because a text alone can leave a value open. At 16 bits -1 and 0xffff are the same
    // number, FFFFh; under 66h 0ffffh and 0xffffffff are two different ones. In the same way a
    // jump to 0x180d0 in 16 bits is cut to 0x80d0.
    Sizes sizes;
    // False rows guard against too much smoothing: rep before stosb must stay, while repz before
    // pop may go.
    bool same;
};

// The texts are real outputs of the tools (objdump, ndisasm, Zydis, Capstone)
// and of the style of our disassembler.
const Pair PAIRS[] = {
    {"sizes and hex spellings", "movzx  ax,BYTE PTR [bx]", "movzx ax,byte ptr [bx]", S16, true},
    {"size on one side only", "movzx ax,[bx]", "movzx ax, byte ptr [bx]", S16, true},
    {"sizes that differ", "inc word ptr [bx]", "inc BYTE PTR [bx]", S16, false},
    {"sign-extended imm8 by value", "add ax,byte -0x1", "add ax,0ffffh", S16, true},
    {"decimal and negative", "add ax, -1", "add    ax,0xffff", S16, true},
    {"imm8 under 66h", "add eax,0xffffffff", "add eax,byte -0x1", O32, true},
    {"imm16 is not imm32 under 66h", "add eax,0ffffh", "add eax,0xffffffff", O32, false},
    {"negative byte immediate", "add al, -1", "add al,0ffh", S16, true},
    {"displacement sign", "mov ax,[bx+0ffffh]", "mov ax, word ptr [bx - 1]", S16, true},
    {"displacement differs", "mov ax,[bx+2]", "mov ax,[bx+1]", S16, false},
    {"zero displacement", "mov ax,WORD PTR [bp+0x0]", "mov ax, [bp]", S16, true},
    {"objdump direct address", "mov    ax,ds:0x1234", "mov ax,word ptr [1234h]", S16, true},
    {"direct address under 67h", "addr32 mov al,ds:0x12345678", "mov al,[dword 0x12345678]", A32, true},
    {"segment inside ndisasm's brackets", "mov ax,[es:bx]", "mov ax, es:[bx]", S16, true},
    {"default segment dropped", "mov ax,WORD PTR ds:[bx]", "mov ax,[bx]", S16, true},
    {"ss is the default with bp", "mov ax,WORD PTR ss:[bp+0x0]", "mov ax,[bp+0]", S16, true},
    {"ss is no default with bx", "mov ax,ss:[bx]", "mov ax,[bx]", S16, false},
    {"segment word moves into the operand", "es mov ax,[bx]", "mov ax,es:[bx]", S16, true},
    {"other segments differ", "mov ax,es:[bx]", "mov ax,cs:[bx]", S16, false},
    {"ndisasm address size marker, scale", "mov ax,[dword ebp+ecx*4-0x80]", "mov ax, word ptr [ebp + ecx*4 - 0x80]",
     A32, true},
    {"scale differs", "mov ax,[ebp+ecx*4]", "mov ax,[ebp+ecx*2]", A32, false},
    {"objdump's eiz", "mov BYTE PTR [eiz*2+0x12345678],0x5", "mov byte [dword 0x12345678],0x5", A32, true},
    {"string operands become a suffix", "rep movs BYTE PTR es:[di],BYTE PTR ds:[si]", "rep movsb", S16, true},
    {"repz is rep", "repz cmps BYTE PTR ds:[si],BYTE PTR es:[di]", "repe cmpsb", S16, true},
    {"repnz is repne", "repnz scas al,BYTE PTR es:[di]", "repne scasb", S16, true},
    {"string source segment", "movs BYTE PTR es:[di],BYTE PTR cs:[si]", "cs movsb", S16, true},
    {"string source segment lost", "movs BYTE PTR es:[di],BYTE PTR cs:[si]", "movsb", S16, false},
    {"string size differs", "stos WORD PTR es:[di],ax", "stosb", S16, false},
    {"capstone's string operands", "outsw dx, word ptr [si]", "outsw", S16, true},
    {"xlat", "xlat   BYTE PTR ds:[bx]", "xlatb", S16, true},
    {"wait", "fwait", "wait", S16, true},
    {"int3", "int3", "int 3", S16, true},
    {"far return", "ret far 0x02", "retf 2", S16, true},
    {"far jump", "jmp far 0x5678:0x1234", "ljmp 0x5678:0x1234", S16, true},
    {"far pointer differs", "jmp 0x5678:0x1234", "jmp 0x1234:0x5678", S16, false},
    {"ndisasm's far pointer sizes", "call dword far [bx]", "call FWORD PTR [bx]", O32, true},
    {"far pointer sizes differ", "jmp word far [bx]", "jmp fword ptr [bx]", O32, false},
    {"indirect far call without size", "call far [bx]", "call DWORD PTR [bx]", S16, true},
    {"objdump's operand-size letter", "pushd  0x12345678", "push dword 0x12345678", O32, true},
    {"ndisasm's o32, written whether 66h acts or not", "o32 leave", "leave", O32, true},
    {"objdump's d of a call", "calld 0x206", "call dword 206h", O32, true},
    {"a 32-bit call is not a 16-bit one", "calld 0x206", "call 0x206", O32, false},
    {"leaved is not leave", "leaved", "o32 leave", O32, false},
    {"a w letter is the 16-bit size", "pushw 0x5", "push 5", S16, true},
    {"16:32 far pointer", "jmp far fword 0f000h:100h", "jmp dword 0xf000:0x100", O32, true},
    {"16:32 is not 16:16", "jmp far fword 0f000h:100h", "jmp 0xf000:0x100", O32, false},
    {"a size word beside a register marks nothing", "imul eax,eax,dword 0x12345678", "imul eax,eax,12345678h", O32,
     true},
    {"string instruction under 67h", "rep movs byte ptr es:[edi],byte ptr [esi]", "rep a32 movsb", A32, true},
    {"string address sizes differ", "movs BYTE PTR es:[edi],BYTE PTR ds:[esi]", "movsb", A32, false},
    {"xlat through ebx", "xlat BYTE PTR ds:[ebx]", "xlat byte ptr [ebx]", A32, true},
    {"idle prefix words", "data32 loope 0x3bfd", "loope 3bfdh", O32, true},
    {"idle address size", "addr32 aaa", "aaa", A32, true},
    {"ndisasm's counter operand", "loop 0x432,ecx", "loopd 432h", A32, true},
    {"objdump's addr32 loop", "addr32 loop 0x93cac", "loop 0x3cac,ecx", A32, true},
    {"loop counting in cx", "loop 0x432,cx", "loop 432h", S16, true},
    {"loopd is not loop", "loopd 432h", "loop 432h", A32, false},
    {"condition names", "setnle byte ptr [bx]", "setg byte ptr [bx]", S16, true},
    {"cmov conditions", "cmovng ax,[bx]", "cmovle ax,word ptr [bx]", S16, true},
    {"conditions differ", "jnz 0x10", "je 0x10", S16, false},
    {"ds is the default source", "ds xlat", "xlat   BYTE PTR ds:[bx]", S16, true},
    {"repeat prefix that does nothing", "repz pop bx", "pop bx", S16, true},
    {"repeat prefix of a string instruction", "rep stosb", "stosb", S16, false},
    {"movsx is no string instruction", "repz movsx bp,cx", "movsx bp,cx", S16, true},
    {"segment of movsx without memory", "cs movsx bx,sp", "movsx bx, sp", S16, true},
    {"bnd", "bnd jbe 0x2591", "jbe 2591h", S16, true},
    {"xacquire", "xacquire xchg BYTE PTR [bp+si],dl", "xchg dl,byte ptr [bp+si]", S16, true},
    {"default base of aam", "aam    0xa", "aam", S16, true},
    {"other base of aad", "aad 0x8", "aad", S16, false},
    {"no override on stos", "es stos BYTE PTR es:[di],al", "fs stosb", S16, true},
    {"jump target in 16 bits", "jmp 0x180d0", "jmp short 0x80d0", S16, true},
    {"jump target differs", "jmp 0x80d0", "jmp 0x80d2", S16, false},
    {"coprocessor registers", "fadd   st,st(1)", "fadd st0, st1", S16, true},
    {"ndisasm leaves out st0", "fadd st1", "fadd st,st(1)", S16, true},
    {"ndisasm's to", "fadd to st1", "fadd st(1),st", S16, true},
    {"direction matters", "fadd st(1),st", "fadd st,st(1)", S16, false},
    {"popping form", "faddp st1", "faddp  st(1),st", S16, true},
    {"one-operand form", "fcom st(0), st(1)", "fcom st(1)", S16, true},
    {"tword, xword and tbyte", "fld tword [bx]", "fld xword ptr [bx]", S16, true},
    {"8087 note", "fneni(8087 only)", "feni8087_nop", S16, true},
    {"xchg in either order", "xchg   cx,ax", "xchg ax, cx", S16, true},
    {"xchg of other registers", "xchg cx,ax", "xchg dx,ax", S16, false},
    {"xchg with memory", "xchg ax,[bx+si]", "xchg word ptr [bx+si],ax", S16, true},
    {"a prefix twice", "lock lock or WORD PTR [di],si", "lock or word ptr [di],si", S16, true},
    {"lock stays", "lock add [bx],al", "add byte ptr [bx],al", S16, false},
    {"mnemonic differs", "cbw", "cwde", S16, false},
};

// Googletest finds this by argument lookup and prints the description for a failed row instead of
// the raw members.
void PrintTo(const Pair& p, std::ostream* os) { *os << p.what; }

class NormalizedPairs : public ::testing::TestWithParam<Pair> {};

TEST_P(NormalizedPairs, CompareAsExpected) {
    const Pair& p = GetParam();
    // Each side is normalized by itself, without sight of the other. What only one side states,
    // such as byte ptr in one text of movzx ax,[bx], must therefore be settled later, when
    // same_instruction sees both.
    Canonical a = normalize(p.a, p.sizes), b = normalize(p.b, p.sizes);
    // Filled by same_instruction with the reason for a mismatch; it helps only where a pair was
    // expected to be equal and is not.
    std::string why;
    // Both canonical forms go into the message, so a failure shows whether normalize or the
    // comparison went wrong.
    EXPECT_EQ(same_instruction(a, b, &why), p.same)
        << p.what << ": " << to_string(a) << " | " << to_string(b) << " (" << why << ")";
}

// Runs the whole table, one test for each row, so one failing pair does not hide the others.
INSTANTIATE_TEST_SUITE_P(ToolTexts, NormalizedPairs, ::testing::ValuesIn(PAIRS));

TEST(NormalizedForm, ShowsEveryPart) {
    // Holds a prefix, mnemonic, size, segment, base, index, displacement and immediate at once.
    // The capitals of WORD PTR become small, and es stays because it is not the default segment of
    // bx+si.
    EXPECT_EQ(to_string(normalize("lock add WORD PTR es:[bx+si+0x12],0x34", S16)),
              "lock add word ptr es:[bx+si+0x12],0x34");
    // Nothing is made up for what the text leaves out: no size word and no segment appear here,
    // and the scale stays beside an index that has no base.
    EXPECT_EQ(to_string(normalize("mov ax,[ecx*4+0x10]", A32)), "mov ax,[ecx*4+0x10]");
}

TEST(OperandSizes, FollowThePrefixes) {
    // The 26h changes neither size but must not end the scan, or the 66h and 67h behind it would
    // be missed.
    const uint8_t both[] = {0x26, 0x66, 0x67, 0x8B, 0x07};
    // Here 66h is the ModR/M byte of 8Bh; taking it for a prefix would give 32 instead of 16.
    const uint8_t none[] = {0x8B, 0x66};
    EXPECT_EQ(sizes_of(both, sizeof both).operand, 32);
    EXPECT_EQ(sizes_of(both, sizeof both).address, 32);
    EXPECT_EQ(sizes_of(none, sizeof none).operand, 16) << "a 66h after the opcode is no prefix";
}

}  // namespace
}  // namespace opforge::testing
