/*
 * Tests the reader that turns the text of an include file into IncludeTables, working from one
 * handwritten fixture. The first tests read it whole and check mnemonics, variants, numbered
 * positions and the alternate and lock tables. The others mostly swap lines through damaged() and
 * then expect either a FatalError at an exact line or tables that still load. Because damaged()
 * matches whole lines by their exact text, tabs included, a change to the fixture's wording or
 * spacing has to be carried into the case tables here. Smaller tests call the operand item parser
 * and the number writer directly.
 */
#include "consumer/include/reader.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "consumer/handwritten_include.h"
#include "consumer/include/section_reading.h"
#include "support/test_support.h"

namespace opforge::consumer {
namespace {

// The second argument is the name that opens each error message. The failure tests compare against
// the literal prefix "quorvane.inc:", so the name here and in those strings must change together.
IncludeTables read(const std::string& text) { return read_include_text(text, "quorvane.inc"); }

TEST(IncludeReader, ReadsTheAssemblerSections) {
    IncludeTables m = read(handwritten_include());
    // An ASSERT, since the next lines index the vector: entry 0 is the empty operand list, 1 is
    // OP_RM+OP_16,OP_R+OP_16 and 2 is OP_IMM+OP_8. Variants and positions refer to these lists by
    // index.
    ASSERT_EQ(m.oplists.size(), 3u);
    EXPECT_EQ(m.oplists[1].text, "OP_RM+OP_16,OP_R+OP_16");
    EXPECT_EQ(m.oplists[2].ofs, 0x10u);
    EXPECT_EQ(m.agroups, (std::vector<unsigned>{0x80, 0x1BA}));

    std::string names;
    for (const Mnemonic& mn : m.mnemonics) names += std::string(mn.name) + ":" + std::to_string(static_cast<int>(mn.group)) + " ";
    // Pins the order of the mnemonics as well as their names and groups. The rest of this test
    // picks entries by number (1 is ADD, 6 is BT, 9 is INT), so a mnemonic inserted in the fixture
    // shifts every index after it.
    EXPECT_EQ(names, "NOP:0 ADD:0 CWD:0 CDQ:0 FINIT:0 FNINIT:0 BT:0 LOCK:0 ORG:0 INT:0 LOOP:1 STOS:3 ");

    const Mnemonic& add = m.mnemonics[1];
    ASSERT_EQ(add.variants.size(), 2u);
    EXPECT_TRUE(add.variants[0].lockable);
    EXPECT_EQ(add.variants[0].oplist, 1u);
    EXPECT_EQ(add.variants[1].opcode.form, OpcodeForm::group_member);
    // The number of AGRP(0,0): 0x240 + 8 * group + member, here with both zero. The disassembler's
    // tables number the same instruction differently; there ADD with operand list 2 sits at
    // position 0x100.
    EXPECT_EQ(add.variants[1].value, 0x240u);

    EXPECT_EQ(m.mnemonics[2].heads, std::vector<Head>{Head::d16});
    // CWD is the first name of a pair with CDQ, so it carries a head and no variants of its own. A
    // variant list placed behind such a name is refused, as one of the damage cases shows.
    EXPECT_FALSE(m.mnemonics[2].has_variant_list);
    EXPECT_EQ(m.mnemonics[3].heads, std::vector<Head>{Head::d32});
    // The second name of a pair has to lie exactly one byte after the first. The damage case that
    // moves CDQ to 0Bh is refused for that reason.
    EXPECT_EQ(m.mnemonics[3].ofs, 0xAu);
    EXPECT_EQ(m.mnemonics[4].heads, std::vector<Head>{Head::wait});

    ASSERT_EQ(m.mnemonics[5].variants.size(), 1u);
    const Variant& fninit = m.mnemonics[5].variants[0];
    EXPECT_EQ(fninit.opcode.form, OpcodeForm::coprocessor_register);
    // Comes from the line "fpvariant 0dbh, 0, 0e3h": the first number is the escape opcode, the
    // second the operand list, and the third the byte that follows the escape.
    EXPECT_EQ(fninit.value, 0xDBu);
    EXPECT_EQ(fninit.fpu_byte, 0xE3u);

    ASSERT_EQ(m.mnemonics[6].variants.size(), 1u);
    const Variant& bt = m.mnemonics[6].variants[0];
    // AGRP(1,4) worked out: group 1 adds 8 and member 4 adds 4, giving 0x24C. Group 1 is the
    // agroups entry 0x1BA.
    EXPECT_EQ(bt.value, 0x240u + 8 + 4);
    EXPECT_EQ(bt.machine, 3);

    EXPECT_EQ(m.mnemonics[7].special_byte, 0xF0);
    EXPECT_FALSE(m.mnemonics[8].has_variant_list);  // ORG: ASM_SPECIAL alone
    EXPECT_TRUE(m.mnemonics[9].has_variant_list);   // INT: ASM_SPECIAL with its variants
    EXPECT_EQ(m.mnemonics[9].variants.size(), 2u);
}

struct PositionCase {
    const char* what;
    int n;
    bool taken;
    bool is_oplist;
    // Read according to is_oplist: an index into oplists when that is true, otherwise the dispatch
    // kind. The info field goes with it: an instruction has a mnemonic and info 0, while a
    // dispatch entry has an empty mnemonic and a number that may be 0.
    unsigned value;
    const char* mnemonic;
    unsigned info;
    int cpu;
};

class ReaderPositions : public ::testing::TestWithParam<PositionCase> {};

TEST_P(ReaderPositions, FindsEveryNumberThroughSqztab) {
    // Static, so the fixture is parsed once and shared by all parameter cases that run in this
    // process. The cases only look at the tables, which keeps them independent of each other's
    // order.
    static const IncludeTables tables = read(handwritten_include());
    const PositionCase& c = GetParam();
    const Position& p = tables.positions.at(c.n);
    EXPECT_EQ(p.taken, c.taken) << c.what;
    // For a free number only the taken flag is part of the expectation; the zeros in those rows of
    // the case table are fillers and are not compared.
    if (!c.taken) return;
    EXPECT_EQ(p.type.is_oplist, c.is_oplist) << c.what;
    EXPECT_EQ(p.type.value, c.value) << c.what;
    EXPECT_EQ(p.info.mnemonic, c.mnemonic) << c.what;
    EXPECT_EQ(p.info.value, c.info) << c.what;
    EXPECT_EQ(p.info.cpu, c.cpu) << c.what;
}

// Low numbers index the type and info tables directly, while sparse ones go through sqztab first.
// For 0x29A, the row labelled 298 holds 1 at offset 2, and item 1 of the squeezed tables is type
// 004h with info 02e8h. In the same way 0x2EC maps to item 2 (operand list 1, P386 + MN_BT) and
// 0x33B to item 3 (operand list 0, MN_FNINIT). Item 0 is a placeholder, because a 0 in sqztab
// marks a free number.
INSTANTIATE_TEST_SUITE_P(
    Handwritten, ReaderPositions,
    ::testing::Values(PositionCase{"instruction with operands", 0x01, true, true, 1, "ADD", 0, 0},
                      PositionCase{"escape 0Fh", 0x0F, true, false, 2, "", 0x1E0, 0},
                      PositionCase{"prefix with a CPU level", 0x66, true, false, 10, "", 0x10, 3},
                      PositionCase{"instruction without operands", 0x90, true, true, 0, "NOP", 0, 0},
                      PositionCase{"free direct number", 0x91, false, false, 0, "", 0, 0},
                      PositionCase{"group member", 0x100, true, true, 2, "ADD", 0, 0},
                      PositionCase{"coprocessor group", 0x184, true, false, 8, "", 0x338, 0},
                      PositionCase{"first squeezed number", 0x29A, true, false, 4, "", 0x2E8, 0},
                      PositionCase{"squeezed instruction with a level", 0x2EC, true, true, 1, "BT", 0, 3},
                      PositionCase{"last squeezed number", 0x33B, true, true, 0, "FNINIT", 0, 0},
                      PositionCase{"free sparse number at the base", 0x1E0, false, false, 0, "", 0, 0},
                      PositionCase{"free sparse number at the end", 0x34F, false, false, 0, "", 0, 0}));

TEST(IncludeReader, ReadsTheAlternateAndLockTables) {
    IncludeTables m = read(handwritten_include());
    ASSERT_EQ(m.wtab.size(), 1u);
    // The entry pairs a number with the name used when a wait comes first: 0x33B alone is FNINIT,
    // and with the wait it is FINIT. ltabo does the same for CDQ at the number of CWD.
    EXPECT_EQ(m.wtab[0].unsq, 0x33Bu);
    EXPECT_EQ(m.wtab[0].mnemonic, "FINIT");
    ASSERT_EQ(m.ltabo.size(), 1u);
    EXPECT_EQ(m.ltabo[0].mnemonic, "CDQ");
    EXPECT_TRUE(m.ltaba.empty());
    // The fixture writes this as a full row of eight values followed by a row with the ninth, so
    // the expectation also covers joining the rows in order.
    EXPECT_EQ(m.locktab, (std::vector<unsigned>{1, 2, 3, 4, 5, 6, 7, 8, 0x100}));
    EXPECT_EQ(m.cpu_equates[3], 0x3000u);
    EXPECT_EQ(m.sparse_base, 0x1E0u);
    // The same number is the info of position 0x184, the coprocessor group, which leads to the
    // squeezed numbers from 0x338 on. FNINIT at 0x33B is one of them.
    EXPECT_EQ(m.sfpgroup3, 0x338u);
}

// One line of the handwritten file replaced (or, with an empty replacement, removed);
// the reader must stop at the given line with a message that holds the fragment.
struct DamageCase {
    const char* what;
    std::string line;
    std::string replacement;
    int line_offset;  // where the reader stops, relative to the damaged line
    const char* fragment;
};

// Replaces the first whole-line match of line and sets at to its 1-based number. The search
// includes the newline on both sides, so a mere part of a line does not match, and neither does
// the very first line of the text. Both arguments may span several lines when joined with a
// newline. Without a match the result is empty and at keeps its old value, so callers should check
// for an empty text before they rely on either.
std::string damaged(const std::string& text, const std::string& line, const std::string& replacement, int& at) {
    size_t pos = text.find("\n" + line + "\n");
    if (pos == std::string::npos) return "";
    // Starts at 2 because pos is itself the newline that ends the line before the match. A match
    // on the second line has no newline ahead of pos and gets 2; each earlier newline adds one.
    at = 2;
    for (size_t i = 0; i < pos; ++i) at += text[i] == '\n';
    std::string out = text;
    // The erased span runs from the start of the line through its own newline. An empty
    // replacement therefore removes the line altogether instead of leaving an empty one, which the
    // reader would take as a line of its own.
    out.replace(pos + 1, line.size() + 1, replacement.empty() ? "" : replacement + "\n");
    return out;
}

std::string with_nop_variant(const std::string& line) {
    int at = 0;
    return damaged(handwritten_include(), "\t variant 090h, 0", line, at);
}

// A variant line in place of NOP's, and the opcode the reader decodes from it.
struct OpcodeCase {
    const char* line;
    OpcodeForm form;
    // The opcode bytes without anything the digit or the second coprocessor byte contributes:
    // "fpvariant 0d9h, 0, 0e8h" expects D9 alone. For a group member they come from agroups, so
    // AGRP(1,7) gives 0F BA from 0x1BA. A digit of -1 means the form has none.
    std::vector<uint8_t> bytes;
    int digit;
    unsigned group;
};

TEST(IncludeReader, DecodesEachFormOfAVariantsOpcode) {
    // The number's range selects the form. 1a2h is 0Fh followed by A2h. From 200h on, the low six
    // bits hold digit and escape: 21dh leaves 1dh = 3 * 8 + 5, so digit 3 with D8h + 5 = DDh, and
    // 23fh leaves 3fh = 7 * 8 + 7, so digit 7 with DFh. The first row puts NOP's own line back and
    // serves as the unchanged case.
    const OpcodeCase cases[] = {
        {"\t variant 090h, 0", OpcodeForm::one_byte, {0x90}, -1, 0},
        {"\t variant 1a2h, 0", OpcodeForm::two_byte, {0x0F, 0xA2}, -1, 0},
        {"\t variant 21dh, 0", OpcodeForm::coprocessor_memory, {0xDD}, 3, 0},
        {"\t variant 200h, 0", OpcodeForm::coprocessor_memory, {0xD8}, 0, 0},
        {"\t variant 23fh, 0", OpcodeForm::coprocessor_memory, {0xDF}, 7, 0},
        {"\t fpvariant 0d9h, 0, 0e8h", OpcodeForm::coprocessor_register, {0xD9}, -1, 0},
        {"\t variant AGRP(0,5), 0", OpcodeForm::group_member, {0x80}, 5, 0},
        {"\t variant AGRP(1,7), 0", OpcodeForm::group_member, {0x0F, 0xBA}, 7, 1},
    };
    for (const OpcodeCase& c : cases) {
        IncludeTables tables = read(with_nop_variant(c.line));
        ASSERT_EQ(tables.mnemonics.at(0).variants.size(), 1u) << c.line;
        VariantOpcode opcode = tables.mnemonics[0].variants[0].opcode;
        EXPECT_EQ(opcode.form, c.form) << c.line;
        // Only the first length entries of bytes belong to the opcode, so the comparison is cut
        // there, which also checks length itself.
        EXPECT_EQ(std::vector<uint8_t>(opcode.bytes.begin(), opcode.bytes.begin() + opcode.length), c.bytes) << c.line;
        EXPECT_EQ(opcode.digit, c.digit) << c.line;
        EXPECT_EQ(opcode.group, c.group) << c.line;
    }
}

class DamagedInclude : public ::testing::TestWithParam<DamageCase> {};

TEST_P(DamagedInclude, StopsAtTheLineItDoesNotUnderstand) {
    const DamageCase& c = GetParam();
    int at = 0;
    std::string text = damaged(handwritten_include(), c.line, c.replacement, at);
    // Guards against a case whose line has drifted from the fixture. Without it the reader would
    // get an empty text and fail for an unrelated reason, with at still 0.
    ASSERT_FALSE(text.empty()) << "fixture has no line " << c.line;
    try {
        read(text);
        ADD_FAILURE() << c.what << ": accepted";
    } catch (const FatalError& e) {
        // The whole prefix with file name, line number and separator is compared, so a right
        // message at the wrong line fails. The wording after it is only searched for the fragment.
        std::string where = "quorvane.inc:" + std::to_string(at + c.line_offset) + ": ";
        EXPECT_EQ(e.message.substr(0, where.size()), where) << c.what << ": " << e.message;
        EXPECT_NE(e.message.find(c.fragment), std::string::npos) << c.what << ": " << e.message;
        EXPECT_EQ(e.message.back(), '\n') << c.what;
    }
}

// The offset is 0 except in two cases. A second name of a pair at the wrong byte is reported at
// the first name, one line up. A lock row with fewer than eight values ends the list, so the row
// after it is read as the line that should be N_LOCK, one line down. For a removed line, offset 0
// means the line that moved into its place. In the sqztab cases the row label plus the column
// gives the number: the fifth item of row 2E8 is 2ECh.
INSTANTIATE_TEST_SUITE_P(
    Handwritten, DamagedInclude,
    ::testing::Values(
        DamageCase{"header text", ";--- This file was generated by opforge.exe.", ";--- generated", 0,
                   "not an include file written by opforge"},
        DamageCase{"OPTYPES_BASE in lower case", "OPTYPES_BASE\tEQU 0Ch", "OPTYPES_BASE\tEQU 0ch", 0,
                   "not as opforge writes it"},
        DamageCase{"opl idx out of order", "\topl OP_IMM+OP_8\t; idx=2, ofs=10h", "\topl OP_IMM+OP_8\t; idx=3, ofs=10h", 0,
                   "out of sequence"},
        DamageCase{"agroups value without leading zero", "\tdw 080h\t;0", "\tdw 80h\t;0", 0, "not as opforge writes it"},
        DamageCase{"mne without ofs comment", "\tmne NOP\t; ofs=0h", "\tmne NOP", 0, "ofs="},
        DamageCase{"unknown mne word", "\tmne ORG, ASM_SPECIAL\t; ofs=19h", "\tmne ORG, ASM_WHAT\t; ofs=19h", 0,
                   "unknown mne argument"},
        // A mnemonic named as a word of the syntax would list a valid instruction as
        // data (db al,5fh) or as an operand.
        DamageCase{"mnemonic named as a data word", "\tmne NOP\t; ofs=0h", "\tmne DB\t; ofs=0h", 0,
                   "the mnemonic `DB' is a data word"},
        DamageCase{"mnemonic named as a size word", "\tmne NOP\t; ofs=0h", "\tmne TBYTE\t; ofs=0h", 0,
                   "is a size word"},
        DamageCase{"mnemonic named as a word before an operand", "\tmne NOP\t; ofs=0h", "\tmne FAR\t; ofs=0h", 0,
                   "is a word before an operand"},
        DamageCase{"mnemonic without a name", "\tmne CDQ, ASM_D32\t; ofs=Ah", "\tmne , ASM_D32\t; ofs=Ah", 0,
                   "a mne line without the mnemonic's name"},
        DamageCase{"mnemonic named as a segment register", "\tmne CDQ, ASM_D32\t; ofs=Ah",
                   "\tmne ES, ASM_D32\t; ofs=Ah", 0, "is a register name"},
        DamageCase{"mnemonic named as a coprocessor register", "\tmne NOP\t; ofs=0h", "\tmne ST7\t; ofs=0h", 0,
                   "is a register name"},
        DamageCase{"special byte in upper case", "\tmne LOCK, ASM_SPECIAL, 0f0h\t; ofs=17h",
                   "\tmne LOCK, ASM_SPECIAL, 0F0h\t; ofs=17h", 0, "not as opforge writes it"},
        DamageCase{"group member not written with AGRP", "\t variant AGRP(0,0), 2", "\t variant 240h, 2", 0, "AGRP"},
        DamageCase{"AGRP beyond agroups", "\t variant AGRP(1,4), 1, ASM_MACH3", "\t variant AGRP(2,4), 1, ASM_MACH3", 0,
                   "beyond agroups"},
        DamageCase{"escape opcode as a plain variant", "\t fpvariant 0dbh, 0, 0e3h", "\t variant 0dbh, 0", 0,
                   "fpvariant"},
        DamageCase{"operand list beyond oplists", "\t variant 0e2h, 2", "\t variant 0e2h, 3", 0, "beyond oplists"},
        DamageCase{"machine level 7", "\t variant AGRP(1,4), 1, ASM_MACH3", "\t variant AGRP(1,4), 1, ASM_MACH7", 0,
                   "none of ASM_LOCKABLE"},
        DamageCase{"flags in the wrong order", "\t variant 001h, 1, ASM_LOCKABLE",
                   "\t variant 001h, 1, ASM_MACH3, ASM_LOCKABLE", 0, "more arguments than a variant has"},
        DamageCase{"mne with variants but no endvariant", "\t endvariant\n\tmne ADD\t; ofs=3h", "\tmne ADD\t; ofs=3h",
                   0, "expected a variant"},
        DamageCase{"variant list behind a pair's first name", "\tmne CDQ, ASM_D32\t; ofs=Ah",
                   "\t variant 099h, 0\n\t endvariant\n\tmne CDQ, ASM_D32\t; ofs=Ah", 0, "takes none"},
        DamageCase{"pair's second name not one byte later", "\tmne CDQ, ASM_D32\t; ofs=Ah",
                   "\tmne CDQ, ASM_D32\t; ofs=Bh", -1, "one byte later"},
        DamageCase{"direct row without its section name",
                   "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 110 - 117 (Intel group 2)",
                   "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 110 - 117", 0,
                   "a row of optypes"},
        DamageCase{"type item of odd kind", "\tdb   000h,  000h,  000h,  006h,  000h,  000h,  000h,  000h\t; d8 - df",
                   "\tdb   000h,  000h,  000h,  007h,  000h,  000h,  000h,  000h\t; d8 - df", 0, "dispatch kind"},
        DamageCase{"OT with one digit", "\tdb OT(00),  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 90 - 97",
                   "\tdb  OT(0),  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 90 - 97", 0, "neither OT(xx)"},
        DamageCase{"squeezed types without placeholder", "\tdb      0,  004h,OT(01),OT(00)",
                   "\tdb   004h,OT(01),OT(00)", 0, "placeholder"},
        DamageCase{"incomplete squeezed row with a comment", "\tdb      0,  004h,OT(01),OT(00)",
                   "\tdb      0,  004h,OT(01),OT(00)\t;00", 0, "full row"},
        DamageCase{"one squeezed type too few", "\tdb      0,  004h,OT(01),OT(00)", "\tdb      0,  004h,OT(01)", 0,
                   "optypes holds"},
        DamageCase{"CPU equate with a wrong value", "P386\tequ 3000h", "P386\tequ 3001h", 0, "expected"},
        DamageCase{"info item with an upper-case number", "\tdw  0000h, 0000h, 0000h, 01e0h\t; 0c",
                   "\tdw  0000h, 0000h, 0000h, 01E0h\t; 0c", 0, "the opinfo item"},
        DamageCase{"CPU level without its plus", "\tdw  0000h, 0000h, P386 + 0010h, 0000h\t; 64",
                   "\tdw  0000h, 0000h, P386 0010h, 0000h\t; 64", 0, "the opinfo item"},
        DamageCase{"dispatch kind with a mnemonic", "\tdw  0000h, 0000h, 0000h, 01e0h\t; 0c",
                   "\tdw  0000h, 0000h, 0000h, MN_NOP\t; 0c", 0, "MN_ symbol"},
        DamageCase{"squeezed info without placeholder", "\tdw  0, 02e8h, P386 + MN_BT, MN_FNINIT\t;00",
                   "\tdw  02e8h, P386 + MN_BT, MN_FNINIT", 0, "placeholder"},
        DamageCase{"sqztab skips a squeezed number", "\tdb   0,  0,  0,  0,  2,  0,  0,  0\t;2E8",
                   "\tdb   0,  0,  0,  0,  3,  0,  0,  0\t;2E8", 0, "sqztab maps 2ECh to 3 where 2 is due"},
        DamageCase{"sqztab names one number too many", "\tdb   0,  0,  0,  0,  0,  0,  0,  0\t;348",
                   "\tdb   0,  0,  0,  0,  0,  0,  0,  4\t;348", 0, "sqztab names 4"},
        DamageCase{"sqztab item not right-aligned", "\tdb   0,  0,  1,  0,  0,  0,  0,  0\t;298",
                   "\tdb   0,  0,1,  0,  0,  0,  0,  0\t;298", 0, "a row of sqztab"},
        DamageCase{"undefined MN_ symbol", "\tdw MN_FINIT", "\tdw MN_FINT", 0, "names no mnemonic"},
        DamageCase{"wtab2 shorter than wtab1", "\tdw MN_FINIT", "", 0, "a further mnemonic of wtab2"},
        DamageCase{"empty list as a bare label", "ltaba1 label word", "ltaba1", 0, "ltaba1\\tdw"},
        DamageCase{"lock row after an incomplete one", "\tdw 01h,02h,03h,04h,05h,06h,07h,08h",
                   "\tdw 01h,02h,03h\n\tdw 04h,05h,06h,07h,08h", 1, "expected the line `N_LOCK\\tequ"},
        DamageCase{"lock value with a leading zero digit", "\tdw 0100h", "\tdw 00100h", 0, "not as opforge writes it"},
        DamageCase{"closing equate in upper case", "SFPGROUP3\tequ 0338h", "SFPGROUP3\tequ 0338H", 0, "expected"}));

// The line's form is checked with the reader's own writer of numbers, which must
// write what printf writes, or a good line is refused and a message shows wrong digits.
TEST(IncludeReader, WritesNumbersAsPrintfDoes) {
    for (unsigned value : {0u, 7u, 0xAu, 0x1E0u, 0x34Fu, 0xFFFFu, 0x10000u, 99999999u, 0xFFFFFFFFu})
        for (unsigned width : {0u, 1u, 2u, 3u, 4u, 10u}) {
            reading::LineText lower, upper, decimal;
            lower.hex(value, width, false);
            upper.hex(value, width, true);
            decimal.decimal(value, width);
            EXPECT_EQ(lower.written, format("%0*x", static_cast<int>(width), value));
            EXPECT_EQ(upper.written, format("%0*X", static_cast<int>(width), value));
            EXPECT_EQ(decimal.written, format("%*u", static_cast<int>(width), value));
            EXPECT_TRUE(reading::written_as(upper.written, [&](auto& out) { out.hex(value, width, true); }));
            // A correct beginning is not enough: one character left over after the number makes
            // the comparison fail, which is how trailing text on a line gets noticed.
            EXPECT_FALSE(reading::written_as(upper.written + "h", [&](auto& out) { out.hex(value, width, true); }));
        }
}

// The messages say in words what the reader expected, and a file that does not
// start like an include file says that it is none.
TEST(IncludeReader, SaysInWordsWhatItExpected) {
    const std::string whole = handwritten_include();
    const std::string not_one = "not an include file written by opforge: it does not start with an empty line and "
                                "the header line `;--- This file was generated by opforge.exe.'\n";
    struct Case {
        const char* what;
        std::string text;
        std::string message;  // after "quorvane.inc:"
    } cases[] = {
        {"an empty file", "", "1: the file is empty: not an include file written by opforge\n"},
        {"an instr.set", "; instruction set\nADD 00 ...\n", "1: " + not_one},
        {"a binary file", std::string("\x7f" "ELF\x02\x01\x01\0\0\0", 10), "1: " + not_one},
        {"only the first line", "\n", "1: " + not_one},
        {"the header without its line end", whole.substr(0, whole.find("exe.") + 4),
         "2: the last line has no line end: the file is cut short\n"},
        {"cut after the header", whole.substr(0, whole.find("exe.") + 5),
         "2: the file ends here, before the end of the tables: it is cut short\n"},
        {"an empty line missing", [&] {
             std::string text = whole;
             return text.erase(text.find("exe.") + 5, 1);
         }(), "3: expected an empty line, found `OPTYPES_BASE\\tEQU 0Ch'\n"},
        {"a comment line changed", [&] {
             std::string text = whole;
             return text.replace(text.find(";--- Operand type lists."), 5, ";--  ");
         }(), "6: expected the comment line `;--- Operand type lists.', found `;--  Operand type lists.'\n"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(opforge::testing::fatal_message([&] { read(c.text); }), "quorvane.inc:" + c.message) << c.what;
}

TEST(IncludeReader, AttachesTheAlternatesAndLocksToTheirNumbers) {
    IncludeTables m = read(handwritten_include());
    // The alternates are indexes, here into wtab and for the next line into ltabo, so 0 is the
    // first entry and not "none". Having no alternate is -1.
    EXPECT_EQ(m.positions.at(0x33B).wait_alternate, 0);
    EXPECT_EQ(m.positions.at(0x99).osize_alternate, 0);
    EXPECT_EQ(m.positions.at(0x99).asize_alternate, -1);
    EXPECT_EQ(m.positions.at(0x99).wait_alternate, -1);
    EXPECT_TRUE(m.positions.at(0x01).lockable);
    EXPECT_TRUE(m.positions.at(0x100).lockable);
    EXPECT_FALSE(m.positions.at(0x00).lockable);
    // There is one Position for each unsqueezed number, free ones included, which lets callers
    // index the vector with the number directly.
    ASSERT_EQ(m.positions.size(), static_cast<size_t>(N_UNSQUEEZED));
    EXPECT_TRUE(m.positions.at(0xE2).a_suffix_allowed);  // LOOP
    EXPECT_FALSE(m.positions.at(0xE2).o_suffix_required);
    EXPECT_TRUE(m.positions.at(0xAB).o_suffix_required);  // STOS
    EXPECT_FALSE(m.positions.at(0x90).a_suffix_allowed);
}

TEST(IncludeReader, SplitsOperandListsIntoKindsAndSizes) {
    IncludeTables m = read(handwritten_include());
    ASSERT_EQ(m.oplists.at(1).items.size(), 2u);
    EXPECT_TRUE(m.oplists[0].items.empty());
    const OperandItem& rm = m.oplists[1].items[0];
    EXPECT_EQ(rm.text, "OP_RM+OP_16");
    EXPECT_EQ(rm.kind, OperandKind::rm);
    EXPECT_EQ(rm.size, OperandSize::s16);
    EXPECT_EQ(m.oplists[1].items[1].kind, OperandKind::r);
    EXPECT_EQ(m.oplists[2].items.at(0).kind, OperandKind::imm);
    EXPECT_EQ(m.oplists[2].items.at(0).size, OperandSize::s8);
}

// An operand item is a known kind, with a size exactly where the kind takes one.
TEST(OperandItems, ReadKindAndSizeOrSayWhatIsWrong) {
    struct Case {
        const char* text;
        const char* error;  // empty when the item is good
    } cases[] = {
        {"OP_M", ""},
        {"OP_M+OP_FAR", ""},
        {"OP_STI", ""},
        {"OP_R_ADD+OP_1632", ""},
        {"OP_RM", "operand kind OP_RM without a size"},
        {"OP_CL+OP_8", "operand kind OP_CL takes no size"},
        {"OP_RM+OP_12", "unknown operand size \"OP_12\""},
        {"OP_RM16", "unknown operand kind \"OP_RM16\""},
        {"", "unknown operand kind \"\""},
    };
    for (const Case& c : cases) {
        OperandItem item;
        std::string error;
        EXPECT_EQ(parse_operand_item(c.text, item, error), *c.error == 0) << c.text;
        EXPECT_EQ(error, c.error) << c.text;
        // A failed item ends up with kind unknown even where the kind itself was recognised, as in
        // OP_RM without a size or OP_CL with one. Code that looks at kind alone can therefore tell
        // a bad item from a good one.
        EXPECT_EQ(item.kind == OperandKind::unknown, *c.error != 0) << c.text;
    }
}

TEST(IncludeReader, ReadsALineEndOfCarriageReturnAndLineFeed) {
    std::string text = handwritten_include(), crlf;
    // Doubles up every line end of the fixture. The read has to get through the strict whole-line
    // checks, which it could not do if the carriage return counted as part of the line.
    for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    EXPECT_EQ(read(crlf).mnemonics.size(), read(text).mnemonics.size());
}

// An operand item the parser does not know is no reason to stop, unlike the damage cases above.
// The list records the line and the first reason in problem, the bad item stays in its slot as
// unknown, and the items after it are still parsed.
TEST(IncludeReader, KeepsAnUnknownOperandItemWithItsLineAndReason) {
    int at = 0;
    std::string text = damaged(handwritten_include(), "\topl OP_IMM+OP_8\t; idx=2, ofs=10h",
                               "\topl OP_IMM+OP_7,OP_CL\t; idx=2, ofs=10h", at);
    IncludeTables m = read(text);
    const Oplist& list = m.oplists.at(2);
    EXPECT_EQ(list.line, at);
    EXPECT_EQ(list.problem, "unknown operand size \"OP_7\"");
    ASSERT_EQ(list.items.size(), 2u);
    EXPECT_EQ(list.items[0].kind, OperandKind::unknown);
    EXPECT_EQ(list.items[1].kind, OperandKind::cl);
    EXPECT_EQ(m.oplists.at(1).problem, "");
}

TEST(IncludeReader, FileThatCannotBeReadGivesTheSystemsReason) {
    std::string missing = ::testing::TempDir() + "/no-such-include.inc";
    try {
        read_include_file(missing);
        ADD_FAILURE() << "accepted";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, opforge::testing::in_system_words(missing + ": No such file or directory\n"));
    }
    try {
        // On Linux a directory can be opened for reading and the error comes only with the read
        // itself, so checking the open alone would not produce this message.
        read_include_file(::testing::TempDir());
        ADD_FAILURE() << "a directory was accepted";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, opforge::testing::in_system_words(::testing::TempDir() + ": Is a directory\n"));
    }
}

// Other lines that are in the format, in place of a line of the handwritten file.
struct AcceptedCase {
    const char* what;
    std::string line;
    std::string replacement;
    // The expected size of locktab. Cases that change a mne line leave the lock rows alone and so
    // expect the fixture's nine; for those the point is that the text is accepted at all.
    size_t locks;
};

class AcceptedInclude : public ::testing::TestWithParam<AcceptedCase> {};

TEST_P(AcceptedInclude, ReadsOtherFormsOfTheLists) {
    const AcceptedCase& c = GetParam();
    int at = 0;
    std::string text = damaged(handwritten_include(), c.line, c.replacement, at);
    ASSERT_FALSE(text.empty()) << "fixture has no line " << c.line;
    EXPECT_EQ(read(text).locktab.size(), c.locks) << c.what;
}

// The lock list is written in rows of eight, so the counts cover its edges: no rows, exactly one
// full row, and two full rows plus one value (8 + 8 + 1 = 17). In the pair cases the second name's
// ofs goes up from 17h to 18h to meet the one-byte rule.
INSTANTIATE_TEST_SUITE_P(
    Handwritten, AcceptedInclude,
    ::testing::Values(AcceptedCase{"no lockable numbers", "\tdw 01h,02h,03h,04h,05h,06h,07h,08h\n\tdw 0100h", "", 0},
                      AcceptedCase{"exactly eight", "\tdw 0100h", "", 8},
                      AcceptedCase{"a WAIT pair on a special opcode", "\tmne LOCK, ASM_SPECIAL, 0f0h\t; ofs=17h",
                                   "\tmne LOCK, ASM_WAIT\t; ofs=17h\n\tmne NLOCK, ASM_SPECIAL, 0f0h\t; ofs=18h", 9},
                      AcceptedCase{"a D16 pair on a special opcode", "\tmne LOCK, ASM_SPECIAL, 0f0h\t; ofs=17h",
                                   "\tmne LOCK, ASM_D16\t; ofs=17h\n\tmne LOCKD, ASM_SPECIAL, 0f0h\t; ofs=18h", 9},
                      AcceptedCase{"sixteen and one", "\tdw 0100h",
                                   "\tdw 0100h,0101h,0102h,0103h,0104h,0105h,0106h,0107h\n\tdw 0108h", 17},
                      // The assembler's data lines are special mnemonics of the set.
                      AcceptedCase{"a data word as a bare special mnemonic", "\tmne ORG, ASM_SPECIAL\t; ofs=19h",
                                   "\tmne DW, ASM_SPECIAL\t; ofs=19h", 9}));

// A special mnemonic may be named as a data word, but no instruction of the
// disassembler's tables: the listing would show it as data.
TEST(IncludeReader, RefusesAnInstructionShownAsAReservedWord) {
    // Two separate line numbers, because two lines change. DD is first defined in place of ORG,
    // which is accepted there and keeps MN_DD from failing as an undefined symbol. The error
    // belongs to the info row that uses it, so the message is checked against at and not mne_at.
    int at = 0, mne_at = 0;
    std::string text = damaged(handwritten_include(), "\tmne ORG, ASM_SPECIAL\t; ofs=19h",
                               "\tmne DD, ASM_SPECIAL\t; ofs=19h", mne_at);
    text = damaged(text, "\tdw  MN_INT, MN_INT, 0000h, 0000h\t; cc", "\tdw  MN_DD, MN_DD, 0000h, 0000h\t; cc", at);
    // One check covers both replacements: if the first finds no line it returns an empty text, in
    // which the second cannot find its line either.
    ASSERT_FALSE(text.empty());
    try {
        read(text);
        ADD_FAILURE() << "accepted";
    } catch (const FatalError& e) {
        EXPECT_EQ(e.message, "quorvane.inc:" + std::to_string(at) +
                                 ": MN_DD names a data word (db, dw, dd), which the listing reserves: no instruction "
                                 "may be shown so\n");
    }
}

TEST(IncludeReader, RefusesTextAfterTheEndAndAMissingLineEnd) {
    std::string text = handwritten_include();
    // The extra newline makes one more, empty, line after the last table, while the next check
    // drops the final newline. The text must end exactly with the line end of its last line.
    EXPECT_THROW(read(text + "\n"), FatalError);
    EXPECT_THROW(read(text.substr(0, text.size() - 1)), FatalError);
}

}  // namespace
}  // namespace opforge::consumer
