/*
 * Checks how objdump's text is made comparable and how one run of objdump serves many byte
 * strings. Three parameterized suites feed fixed texts and labels to the helpers: splitting a text
 * into spelling and operands, seeing operand sizes, and looking up accepted omissions. None of
 * them needs objdump. The last test runs the real program and passes its output through the same
 * splitting helper.
 */
#include "x86/objdump_runner.h"

#include <gtest/gtest.h>

#include "consumer/compare/accepted_differences.h"
#include "x86/objdump_differences.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

struct SpellingCase {
    const char* what;
    const char* text;
    const char* spelling;
    const char* operands;
};

class ObjdumpSpelling : public ::testing::TestWithParam<SpellingCase> {};

TEST_P(ObjdumpSpelling, SplitsPrefixWordsMnemonicAndOperands) {
    const SpellingCase& c = GetParam();
    // New for each case, so a text without operands must leave it empty.
    std::string operands;
    EXPECT_EQ(objdump_spelling(c.text, &operands), c.spelling) << c.what;
    EXPECT_EQ(operands, c.operands) << c.what;
}

// Parentheses after a mnemonic are a note and go, while "(bad)" has nothing before it and is
// itself the spelling.
INSTANTIATE_TEST_SUITE_P(
    Texts, ObjdumpSpelling,
    ::testing::Values(SpellingCase{"mnemonic alone", "cbw", "cbw", ""},
                      SpellingCase{"operands after blanks", "add    BYTE PTR [bx],al", "add", "BYTE PTR [bx],al"},
                      SpellingCase{"prefix word kept", "lock add BYTE PTR [bx],al", "lock add", "BYTE PTR [bx],al"},
                      SpellingCase{"idle operand size", "data32 aaa", "data32 aaa", ""},
                      SpellingCase{"note of the 8087 dropped", "fneni(8087 only)", "fneni", ""},
                      SpellingCase{"note of the 287 dropped", "fnsetpm(287 only)", "fnsetpm", ""},
                      SpellingCase{"bad stays as it is", "(bad)", "(bad)", ""}));

// The two answers are independent: "in al,dx" shows both sizes, al a byte and dx a word, while a
// DWORD operand or none at all shows neither.
struct SizeCase {
    const char* text;
    bool byte;
    bool word;
};

class OperandSizes : public ::testing::TestWithParam<SizeCase> {};

// Registers of an address do not count; a segment before it does not either.
TEST_P(OperandSizes, SeeByteAndWordOperands) {
    // The flag picks the size asked for: true for byte, false for word.
    EXPECT_EQ(objdump_shows_size(GetParam().text, true), GetParam().byte) << GetParam().text;
    EXPECT_EQ(objdump_shows_size(GetParam().text, false), GetParam().word) << GetParam().text;
}

INSTANTIATE_TEST_SUITE_P(Texts, OperandSizes,
                         ::testing::Values(SizeCase{"add    BYTE PTR [bx],al", true, false},
                                           SizeCase{"add    WORD PTR [bx+si],0x90", false, true},
                                           SizeCase{"in     al,dx", true, true},
                                           SizeCase{"mov    ds:0x9007,al", true, false},
                                           SizeCase{"movs   WORD PTR es:[di],WORD PTR ds:[si]", false, true},
                                           SizeCase{"add    DWORD PTR [bx],eax", false, false},
                                           SizeCase{"cbw", false, false}));

struct OmissionCase {
    const char* label;
    bool omitted;
};

class OmissionLabels : public ::testing::TestWithParam<OmissionCase> {};

// Ranges take in the group members of their last label, and nothing beyond it.
TEST_P(OmissionLabels, MatchRangesAndTheirMembers) {
    // Only the presence of a row is compared, not which row matched.
    EXPECT_EQ(omission_for(Tool::objdump, GetParam().label, shipped_accepted()) != nullptr, GetParam().omitted) << GetParam().label;
}

// Labels sit on both sides of an edge: 0F 1C is in and 0F 1D out, DB /1 in and DB /2 out. One
// group can be split too, as 0F C7 /1 is out and /3 in.
INSTANTIATE_TEST_SUITE_P(Labels, OmissionLabels,
                         ::testing::Values(OmissionCase{"DB E5", true}, OmissionCase{"DB E6", false},
                                           OmissionCase{"0F 10", true}, OmissionCase{"0F 17", true},
                                           OmissionCase{"0F 20", false}, OmissionCase{"0F 71 /2", true},
                                           OmissionCase{"0F AE /7", true}, OmissionCase{"0F AF", false},
                                           OmissionCase{"0F C7 /1", false}, OmissionCase{"0F C7 /3", true},
                                           OmissionCase{"0F 1C", true}, OmissionCase{"0F 1D", false},
                                           OmissionCase{"DB /1", true}, OmissionCase{"DB /2", false}));

// Each string is found at its own slot, whatever objdump makes of the one before.
TEST(DisassembleSlots, FindsEveryStringAtItsSlot) {
    if (!have_program("objdump")) GTEST_SKIP() << "objdump is not installed";
    TempDir dir;
    std::vector<std::vector<uint8_t>> strings = {
        {0x0F},                                      // reads the padding as 0Fh 90h ...
        {0x66, 0x67, 0x81, 0x80, 0x00, 0x10, 0x20},  // a long one with displacement and immediate
        {0xC3},
        {0xD8, 0xC1},
        {},
    };
    std::vector<std::string> texts = disassemble_slots(strings, dir.path);
    // Must hold before the indexing below; the empty string counts as well.
    ASSERT_EQ(texts.size(), strings.size());
    EXPECT_EQ(objdump_spelling(texts[0]), "seto");
    // In 16-bit code 66h and 67h make both displacement and immediate four bytes, so the
    // instruction is 12 bytes long and takes five from the padding after the seven given.
    EXPECT_EQ(objdump_spelling(texts[1]), "add");
    EXPECT_EQ(texts[2], "ret");
    EXPECT_EQ(texts[3], "fadd   st,st(1)");
    // An empty string leaves only padding in its slot, which reads as nop.
    EXPECT_EQ(texts[4], "nop");
}

}  // namespace
}  // namespace opforge::testing
