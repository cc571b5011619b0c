// The reader of a set's accept file: each form of a row, and each mistake with its line.
#include <gtest/gtest.h>

#include "consumer/compare/accepted_differences.h"
#include "support/test_support.h"

namespace opforge::testing {

using namespace workbench;
namespace {

TEST(AcceptFile, ReadsEachFormOfARow) {
    // The comment and the blank line make no row, and the spaces around a position and after a
    // reason are dropped, so five rows are left.
    std::vector<AcceptedDecoding> rows = read_accept_file(
        "# comment\n\n82: alias of 80h\n  0F 10..0F 17: SSE  \nC4..C5 register forms: VEX\nD9 /1 memory forms: none\n"
        "D6: salc: undocumented\n",
        "set.txt");
    ASSERT_EQ(rows.size(), 5u);
    EXPECT_EQ(rows[0].from, "82");
    // A single position is a range that ends where it begins.
    EXPECT_EQ(rows[0].to, "82");
    EXPECT_EQ(rows[0].reason, "alias of 80h");
    EXPECT_EQ(rows[0].kind, DiffKind::omitted);
    EXPECT_EQ(rows[0].tools, EVERY_TOOL);
    // A null applies means that the row takes its positions whatever the form of the operand.
    EXPECT_EQ(rows[0].applies, nullptr);
    EXPECT_EQ(rows[1].from, "0F 10");
    EXPECT_EQ(rows[1].to, "0F 17");
    EXPECT_EQ(rows[1].reason, "SSE");
    EXPECT_NE(rows[2].applies, nullptr);
    // The form words are cut off before the range is read; otherwise the end would be C5 register
    // forms.
    EXPECT_EQ(rows[2].to, "C5");
    EXPECT_NE(rows[3].applies, nullptr);
    // Register forms and memory forms must get different predicates, or one of the two rows would
    // explain the wrong strings.
    EXPECT_NE(rows[3].applies, rows[2].applies);
    // Only the first colon ends the position; later ones belong to the reason.
    EXPECT_EQ(rows[4].reason, "salc: undocumented");
}

TEST(AcceptFile, ExplainsOnlyTheOmissionsOfItsRange) {
    std::vector<AcceptedDecoding> rows = read_accept_file("C4..C5 register forms: VEX\n0F 34: sysenter\n", "set.txt");
    Difference d;
    d.tool = Tool::zydis;
    d.kind = DiffKind::omitted;
    // F8h is 11 111 000 in binary: mod is 3, so this string has the register form that the row
    // asks for. 07h below has mod 0, a memory form.
    d.bytes = {0xC5, 0xF8, 0x77};
    // The result points into rows, so the test compares addresses to tell which row matched; rows
    // must outlive it.
    EXPECT_EQ(accepted_for(d, rows), &rows[0]);
    d.bytes = {0xC5, 0x07};
    EXPECT_EQ(accepted_for(d, rows), nullptr) << "a memory form of lds";
    // The 66h is passed over before the position is looked up, so the string stands at 0F 34.
    d.bytes = {0x66, 0x0F, 0x34};
    EXPECT_EQ(accepted_for(d, rows), &rows[1]);
    // The new tool makes no difference, since a row read from a file counts for every tool; the
    // kind is what rules the row out.
    d.tool = Tool::ndisasm;
    d.kind = DiffKind::text;
    EXPECT_EQ(accepted_for(d, rows), nullptr) << "only omissions";
    // Takes the position as text instead of bytes, and must find the same row.
    EXPECT_EQ(omission_for(Tool::objdump, "0F 34", rows), &rows[1]);
}

// A row of the assembling side explains the lines whose bytes stand at its
// positions, and no decoding.
TEST(AcceptFile, AssemblingRowsExplainBytesAtTheirPositions) {
    std::vector<AcceptedDecoding> rows =
        read_accept_file("assembling 0F 80..0F 8F: near jcc\nassembling C6 /7 register forms: xabort\n", "set.txt");
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_TRUE(rows[0].assembling);
    EXPECT_EQ(rows[0].from, "0F 80");
    // 0F 84 lies between 0F 80 and 0F 8F; the displacement after it plays no part.
    EXPECT_EQ(accepted_assembling({0x0F, 0x84, 0xFC, 0x0F}, rows), &rows[0]);
    EXPECT_EQ(accepted_assembling({0x66, 0x0F, 0x83, 0, 0, 0, 0}, rows), &rows[0]) << "prefixes aside";
    EXPECT_EQ(accepted_assembling({0x74, 0x02}, rows), nullptr);
    // F8h is 11 111 000: mod 3 is a register form and the middle field is 7, as the row asks. 38h
    // below is 00 111 000, still /7 but with mod 0.
    EXPECT_EQ(accepted_assembling({0xC6, 0xF8, 0x01}, rows), &rows[1]);
    EXPECT_EQ(accepted_assembling({0xC6, 0x38, 0x01}, rows), nullptr) << "a memory form";
    Difference d;
    d.tool = Tool::zydis;
    d.kind = DiffKind::omitted;
    // The bytes lie inside the first row's range, so only its assembling mark can keep it from
    // explaining this omission.
    d.bytes = {0x0F, 0x84, 0, 0};
    EXPECT_EQ(accepted_for(d, rows), nullptr) << "no decoding";
    EXPECT_EQ(omission_for(Tool::zydis, "0F 84", rows), nullptr);
}

// A row of both forms, in either order, takes register and memory forms alike, and
// still only strings with a ModR/M byte.
TEST(AcceptFile, BothFormsTakeEitherForm) {
    for (const char* text : {"C4..C5 register forms memory forms: both\n", "C4..C5 memory forms register forms: both\n"}) {
        std::vector<AcceptedDecoding> rows = read_accept_file(text, "set.txt");
        ASSERT_EQ(rows.size(), 1u) << text;
        EXPECT_EQ(rows[0].from, "C4") << text;
        Difference d;
        d.tool = Tool::zydis;
        d.kind = DiffKind::omitted;
        d.bytes = {0xC5, 0xF8, 0x77};
        EXPECT_EQ(accepted_for(d, rows), &rows[0]) << text << ": a register form";
        d.bytes = {0xC5, 0x07};
        EXPECT_EQ(accepted_for(d, rows), &rows[0]) << text << ": a memory form";
        // C5 alone is in the range, but a row that names forms needs a ModR/M byte to judge, even
        // when it names both.
        d.bytes = {0xC5};
        EXPECT_EQ(accepted_for(d, rows), nullptr) << text << ": no ModR/M byte";
    }
}

TEST(AcceptFile, MistakesNameTheLine) {
    const struct {
        const char* text;
        const char* message;
    } cases[] = {
        {"82 alias\n", "set.txt:1: no `:' before the reason\n"},
        {"\n82:\n", "set.txt:2: no reason after the `:'\n"},
        {"0f 01: x\n", "set.txt:1: `0f 01' is no opcode position (write it as 0F 01 /7 or D9 E8, in capitals)\n"},
        {"80 /8: x\n", "set.txt:1: `80 /8' is no opcode position (write it as 0F 01 /7 or D9 E8, in capitals)\n"},
        {"0F..: x\n", "set.txt:1: `' is no opcode position (write it as 0F 01 /7 or D9 E8, in capitals)\n"},
        {"C5..C4: x\n", "set.txt:1: the range ends before it begins\n"},
    };
    // Each text must stop the reader with a fatal error, whose whole message is compared, line end
    // included.
    for (const auto& c : cases)
        EXPECT_EQ(fatal_message([&] { read_accept_file(c.text, "set.txt"); }), c.message) << c.text;
}

}  // namespace
}  // namespace opforge::testing
