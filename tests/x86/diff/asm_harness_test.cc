// The parts of the assembler round trip that stand without our assembler: the
// sample lines, their spelling for NASM and GNU as, and the batch runs of both.
#include <gtest/gtest.h>

#include <map>

#include "consumer/include/reader.h"
#include "support/test_support.h"
#include "consumer/workbench/sample_lines.h"
#include "x86/shipped_tables.h"
#include "consumer/check/assembler_runs.h"
#include "x86/objdump_runner.h"

namespace opforge::testing {

using namespace workbench;
namespace {

TEST(AsmSamples, EveryVariantHasSampleLines) {
    SampleSet set = make_samples(shipped_tables());
    // A gap names an operand for which no sample could be made. Each is reported by itself, so one
    // run shows them all.
    for (const std::string& gap : set.gaps) ADD_FAILURE() << "no operand row for " << gap;
    std::map<std::string, int> per_variant;
    for (const Sample& s : set.samples) ++per_variant[s.variant];
    size_t variants = 0;
    for (const NamedVariants& list : named_variant_lists(shipped_tables()))
        for (const consumer::Variant& v : list.holder->variants) {
            ++variants;
            // operator[] makes a zero count for a label that no sample carries, so a forgotten
            // variant fails here with its label.
            EXPECT_GT(per_variant[variant_label(*list.holder, v)], 0) << variant_label(*list.holder, v);
        }
    // The loops above would pass on empty tables; this floor makes sure that a real mnemonic list
    // was walked.
    EXPECT_GT(variants, 400u);
}

TEST(AsmSamples, PairNamesTakeTheirOwnSizes) {
    SampleSet set = make_samples(shipped_tables());
    std::map<std::string, std::vector<std::string>> lines;
    // The address matters only for lines with relative targets, which our syntax writes as
    // absolute addresses.
    for (const Sample& s : set.samples) lines[s.mnemonic].push_back(s.line(Syntax::ours, 0x1000));
    EXPECT_EQ(lines["cwde"], std::vector<std::string>{"cwde"});
    EXPECT_EQ(lines["retd"], (std::vector<std::string>{"retd", "retd 0", "retd 7fh", "retd 80h", "retd 1234h", "retd 0ffffh"}));
    ASSERT_EQ(lines["jecxz"].size(), 5u);
    // With the prefix the jump is 3 bytes long, and the largest short displacement is 7fh: 1000h +
    // 3 + 7fh = 1082h. A 2-byte jump would end at 1081h.
    EXPECT_EQ(lines["jecxz"][0], "jecxz 1082h") << "a 67h prefix moves the short jump's end";
    for (const std::string& line : lines["lds"])
        EXPECT_EQ(line.find("ptr"), std::string::npos) << line << ": beside a register the pointer has no size";
    EXPECT_EQ(lines["fstsw"].size(), lines["fnstsw"].size());
}

TEST(AsmSamples, OperandsAreSpelledForEachAssembler) {
    // One operand in our spelling, the text expected for the other two assemblers, and a label for
    // the failure message.
    struct Row {
        const char* ours;
        const char* nasm;
        const char* gas;
        const char* what;
    };
    const Row rows[] = {
        {"word ptr es:[bx+si+12h]", "word [es:bx+si+0x12]", "word ptr es:[bx+si+0x12]", "override and size"},
        {"[bp+di-81h]", "[bp+di-0x81]", "[bp+di-0x81]", "negative displacement"},
        {"tbyte ptr [bx]", "tword [bx]", "tbyte ptr [bx]", "ten bytes"},
        {"far ptr [bx]", "far [bx]", "dword ptr [bx]", "far pointer m16:16"},
        {"far fword ptr [bx]", "far dword [bx]", "fword ptr [bx]", "far pointer m16:32"},
        {"st(3)", "st3", "st(3)", "coprocessor register"},
        {"st", "st0", "st", "stack top"},
        {"0ffh", "0xff", "0xff", "immediate"},
        {"-80h", "-0x80", "-0x80", "negative immediate"},
        {"1234h:5678h", "0x1234:0x5678", "0x1234:0x5678", "far target"},
        {"$+81h", "$+0x81", ".+0x81", "target after the instruction"},
        {"$-7eh", "$-0x7e", ".-0x7e", "target before it"},
    };
    for (const Row& row : rows) {
        SampleOperand op = parse_operand(row.ours);
        EXPECT_EQ(render_operand(op, Syntax::nasm, 0x1000), row.nasm) << row.what;
        EXPECT_EQ(render_operand(op, Syntax::gas, 0x1000), row.gas) << row.what;
        // A relative operand does not come back as it was typed: ours writes the target's address,
        // so $+81h at 1000h becomes 1081h, as checked after the loop.
        if (op.kind != SampleOperand::rel) {
            EXPECT_EQ(render_operand(op, Syntax::ours, 0x1000), row.ours) << row.what;
        }
    }
    EXPECT_EQ(render_operand(parse_operand("$+81h"), Syntax::ours, 0x1000), "1081h");
    // FS and scaled index registers came with the 386, hence level 3; ES with a 16-bit base works
    // on the first processors, hence 0.
    EXPECT_EQ(operand_level(parse_operand("word ptr fs:[si]")), 3);
    EXPECT_EQ(operand_level(parse_operand("word ptr [ebx+ecx*4]")), 3);
    EXPECT_EQ(operand_level(parse_operand("word ptr es:[bx]")), 0);
}

// A long instruction, a refused line between two good ones and a jump: each line
// keeps its own bytes, whichever assembler ran.
void check_runner(const Dialect& dialect, const std::vector<ExternalLine>& lines, const char* long_bytes) {
    TempDir dir;
    ExternalResult r = assemble_lines(dialect, lines, dir.path);
    // These assertions leave the function, so the indexing below is reached only with five
    // results.
    ASSERT_TRUE(r.ran) << r.failure;
    ASSERT_EQ(r.bytes.size(), 5u);
    EXPECT_EQ(r.bytes[0] ? hex_bytes(*r.bytes[0]) : "refused", "90");
    // The caller passes the expected bytes because the assemblers order prefixes differently: NASM
    // writes 26 66 67, GNU as 26 67 66.
    EXPECT_EQ(r.bytes[1] ? hex_bytes(*r.bytes[1]) : "refused", long_bytes);
    EXPECT_FALSE(r.bytes[2]) << "mov [bx],[si] is no instruction";
    EXPECT_FALSE(r.messages[2].empty());
    // The target is 81h from the start of a 2-byte jump, so the displacement is 81h - 2 = 7Fh.
    EXPECT_EQ(r.bytes[3] ? hex_bytes(*r.bytes[3]) : "refused", "EB 7F");
    EXPECT_EQ(r.bytes[4] ? hex_bytes(*r.bytes[4]) : "refused", "B0 90") << "a byte 90h is not taken for padding";
}

TEST(AsmExternal, NasmLinesKeepTheirOwnBytes) {
    if (!have_program("nasm")) GTEST_SKIP() << "nasm is not available";
    // The number beside each line is its CPU level. Only the line with 32-bit operands and
    // addressing needs 3.
    check_runner(NASM_DIALECT, {{"nop", 0},
                                {"mov dword [es:eax+ebx*4+0x12345678],0x12345678", 3},
                                {"mov [bx],[si]", 0},
                                {"jmp $+0x81", 0},
                                {"mov al,0x90", 0}},
                 "26 66 67 C7 84 98 78 56 34 12 78 56 34 12");
}

TEST(AsmExternal, GnuAsLinesKeepTheirOwnBytes) {
    if (!have_program("as") || !have_program("ld")) GTEST_SKIP() << "GNU as or ld is not available";
    check_runner(GAS_DIALECT, {{"nop", 0},
                               {"mov dword ptr es:[eax+ebx*4+0x12345678],0x12345678", 3},
                               {"mov [bx],[si]", 0},
                               {"jmp .+0x81", 0},
                               {"mov al,0x90", 0}},
                 "26 67 66 C7 84 98 78 56 34 12 78 56 34 12");
}

TEST(AsmExternal, NasmIsToldTheCpuLevel) {
    if (!have_program("nasm")) GTEST_SKIP() << "nasm is not available";
    TempDir dir;
    // The same text stands twice in one batch with different levels, so the level has to be
    // applied line by line. A level set once for the run would give both lines the same result.
    ExternalResult r = assemble_lines(NASM_DIALECT, {{"push word 5", 0}, {"push word 5", 1}}, dir.path);
    ASSERT_TRUE(r.ran) << r.failure;
    EXPECT_FALSE(r.bytes[0]) << "push imm came with the 186";
    EXPECT_TRUE(r.bytes[1]);
}

}  // namespace
}  // namespace opforge::testing
