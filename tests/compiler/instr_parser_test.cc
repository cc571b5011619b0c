/*
 * Feeds small instruction-set texts to the parser and checks what it leaves in the generator's
 * tables, or the message it stops with. The helper parsed() builds a fresh generator from KEYS and
 * an optional ordering text, reads the set text into it and hands back both the generator and the
 * captured message. One-line cases run through the ParserLines table, which compares the assembler
 * bytes as hex text. The remaining tests look into the disassembler tables, the lists for paired
 * names and the size limits. Tests share no generator, so table indices start from 0 after each
 * call of parsed().
 */
#include "compiler/instr_parser.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "driver/pipeline.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using namespace std::string_literals;

// k1 has oplist number 1, k2 (width 2) number 2, k8 (width 8) number 3; divisor 4.
const char* const KEYS = "k1 OP_A\nk2 OP_ALL,OP_B\nk8 OP_R_ADD\n";

// Returns the generator even when reading stopped with a fatal message. A caller that passes no
// error pointer does not learn of the stop and sees the tables as they stood at that moment, so a
// test that expects success should check the tables or ask for the message.
std::unique_ptr<Generator> parsed(const std::string& set_text, std::string* error = nullptr,
                                  const std::string& order_text = "") {
    // The keys, and the ordering if there is one, must be loaded before the set text, because a
    // variant such as 00:k1 is resolved against them while its line is read.
    auto gen = testing::generator_with(KEYS, order_text);
    std::string message = fatal_message([&] {
        read_input_text(*gen, SET_INPUT, set_text);
    });
    // Written on success too, so a string reused for several calls holds only the result of the
    // last one.
    if (error) *error = message;
    return gen;
}

// Joins the used part of asmtab as two-digit upper-case hex with single blanks between the bytes.
// A table of length 0 gives the empty string.
std::string asm_bytes(const Generator& gen) {
    std::string text;
    for (int i = 0; i < gen.asmtab_len; ++i) {
        if (i) text += ' ';
        text += format("%02X", gen.asmtab[i]);
    }
    return text;
}

// The asmtab bytes a line leaves, or the message it stops with.
std::string outcome(const std::string& line) {
    std::string error;
    auto gen = parsed(line + "\n", &error);
    // The text "<no error>" is what fatal_message returns when its function ran to the end. On a
    // real message the bytes already written are ignored.
    return error == "<no error>" ? asm_bytes(*gen) : error;
}

// The names a line registers, in mntab order, separated by blanks.
std::string names(const std::string& line) {
    // A message is dropped here, so this is meant for lines that also parse: the cases that give
    // names expect bytes, not a message.
    auto gen = parsed(line + "\n");
    std::string text;
    for (int i = 0; i < gen->n_mnemonics; ++i) text += (i ? " " : "") + std::string(gen->mntab[i].name);
    return text;
}

// One line of an instruction set with its expected outcome. The line is written without its
// newline, which outcome() and names() append.
struct LineCase {
    const char* what;
    std::string line;
    // A std::string and not a C string, because two of the messages quote the NUL at the end of
    // the line. Their literals carry the s suffix so that the text behind the NUL is compared as
    // well.
    std::string expected;
    std::string names = "";  // when given, the names the line registers
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// LineCase. Without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const LineCase& c, std::ostream* os) { *os << c.what; }

// Has no state of its own; it only ties the suite to its parameter type.
class ParserLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(ParserLines, AsmBytesOrMessage) {
    const LineCase& c = GetParam();
    EXPECT_EQ(outcome(c.line), c.expected) << c.what;
    // An empty string means that the names are not checked, so a case cannot claim that a line
    // registers no name. The names come from a second, separate parse of the same line.
    if (!c.names.empty()) {
        EXPECT_EQ(names(c.line), c.names) << c.what;
    }
}

// Line number 1 is fixed because a case consists of a single line. The two blanks after the colon
// and the final newline belong to the message.
std::string at_line(const std::string& message) { return "Line 1 of `instr.set':  " + message + "\n"; }

// A variant's bytes are its opcode times the divisor 4 plus its operand-list number, high byte
// first: 98. gives 0x98 * 4 = 0x260, so 02 60, and 02:k2 gives 2 * 4 + 2 = 0x0A. Opcodes after 0F
// count from 0x100: 0F0A. gives 0x10A * 4 = 0x428. A CPU level goes in front as 0xF4 plus the
// level, F7 for level 3, and the L mark as FB. The closing FF ends the variants; a ^15 line has
// its single opcode byte there instead.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParserLines,
    ::testing::Values(
        LineCase{"one variant without operands", "nop 90.", "02 40 FF"},
        LineCase{"a name without variants", "name", "FF"},
        LineCase{"^5 then ^1: the last marker counts", "^5^1NAME 90.", "FF 02 40 FF"},
        LineCase{"^1 then ^5", "^1^5NAME 90.", "FD 02 40 FF"},
        LineCase{"^0 sets the special marker", "^0NAME 90.", "FF 02 40 FF"},
        LineCase{"^16 is too high", "^16NAME", at_line("Number 16 after carat (^) too high, max 15")},
        LineCase{"^ needs a digit", "^xNAME", at_line("Expected digit after carat (^)")},
        LineCase{"^9 sets the special marker", "^9NAME 90.", "FF 02 40 FF"},
        LineCase{"the character before 0 is no flag digit", "^/NAME", at_line("Expected digit after carat (^)")},
        LineCase{"the character after 9 is no flag digit", "^:NAME", at_line("Expected digit after carat (^)")},
        LineCase{"a third digit starts the name", "^123", at_line("Mnemonic starting with digit")},
        LineCase{"^13 is refused", "^13NAME", at_line("Required address size mnemonic suffix not supported.")},
        LineCase{"'/' decides before '#'", "A#B/C 90.", "FC FD 02 40 FF", "A#B C"},
        LineCase{"two '/': the first splits the pair", "cbw/cwde/x 98.", "FC FD 02 60 FF", "CBW CWDE/X"},
        LineCase{"two '#': the first splits the pair", "a#b#c 90.", "FC FD 02 40 FF", "A B#C"},
        LineCase{"two '*': the first splits the pair", "a*b*c 90.", "FE 02 40 FF", "A B*C"},
        LineCase{"several blanks before the first variant", "nop   90.", "02 40 FF", "NOP"},
        LineCase{"several blanks between variants", "x 00:k1   02:k2", "00 01 00 0A FF"},
        LineCase{"a name may not start with 0", "0x 90.", at_line("Mnemonic starting with digit")},
        LineCase{"a name may not start with 9", "9x 90.", at_line("Mnemonic starting with digit")},
        LineCase{"a name may start with the character after 9", ":x 90.", "02 40 FF", ":X"},
        LineCase{"the second name of a pair may not start with a digit", "a/9b 90.",
                 at_line("Mnemonic starting with digit")},
        LineCase{"only a to z are upper-cased", "`az{@AZ[ 90.", "02 40 FF", "`AZ{@AZ["},
        // The name is the symbol MN_<name> of the include file: a quote, a comma or a
        // semicolon would break the line that symbol stands on.
        LineCase{"a name may not hold a double quote", "a\"b 90.", at_line("Syntax error. (Unhandled character \")")},
        LineCase{"a name may not hold a single quote", "ab' 90.", at_line("Syntax error. (Unhandled character ')")},
        LineCase{"a name may not hold a comma", "a,b 90.", at_line("Syntax error. (Unhandled character ,)")},
        LineCase{"a pair's second name may not hold a semicolon", "a/b; 90.",
                 at_line("Syntax error. (Unhandled character ;)")},
        LineCase{"'*' pair", "A*B 90.", "FE 02 40 FF"},
        LineCase{"operands and a level", "x 00:k1;3", "F7 00 01 FF"},
        LineCase{"a trailing space reads another variant", "nop 90. ", at_line("Hex digit expected instead of `\0'"s)},
        LineCase{"a trailing TAB is fine", "nop 90.\t", "02 40 FF"},
        LineCase{"a comment behind a TAB", "nop 90.\t# no operands", "02 40 FF"},
        LineCase{"a comment right after the tail", "nop 90.#x", "02 40 FF"},
        LineCase{"a comment behind a space is a variant", "nop 90. # x", at_line("Hex digit expected instead of `#'")},
        LineCase{"a key followed by a TAB comment", "x 00:k1\t# c", "00 01 FF"},
        LineCase{"garbage after the variants", "x 00:k1\tz", at_line("Syntax error. (Trailing garbage)")},
        LineCase{"hex digits 9 and a", "x 9a.", "02 68 FF"},
        LineCase{"hex digits 0 and f", "x 0f0f.", "04 3C FF"},
        LineCase{"hex digits F and A", "x 0F0A.", "04 28 FF"},
        LineCase{"the character before 0 is no hex digit", "x 0/.", at_line("Hex digit expected instead of `/'")},
        LineCase{"the character after 9 is no hex digit", "x 0:.", at_line("Hex digit expected instead of `:'")},
        LineCase{"the character before a is no hex digit", "x 0`.", at_line("Hex digit expected instead of ``'")},
        LineCase{"the character after f is no hex digit", "x 0g.", at_line("Hex digit expected instead of `g'")},
        LineCase{"the character before A is no hex digit", "x 0@.", at_line("Hex digit expected instead of `@'")},
        LineCase{"the character after F is no hex digit", "x 0G.", at_line("Hex digit expected instead of `G'")},
        LineCase{"upper-case D is the mark", "x D8/0:k1", at_line("Hex digit expected instead of `/'")},
        LineCase{"lower-case d8 is the opcode", "x d8/0:k1", "08 01 FF"},
        LineCase{"assembler-only D8", "x _D8/0:k1", "08 01 FF"},
        LineCase{"disassembler-only D8", "x DD8/0:k1", "FF"},
        LineCase{"lockable D8", "x LD8/0:k1", "FB 08 01 FF"},
        LineCase{"disassembler-only lockable leaves no byte", "x DL00:k1;3", "FF"},
        LineCase{"coprocessor register form carries its second byte", "x d9e8.", "03 64 E8 FF"},
        LineCase{"group member", "x 80/2:k1", "09 09 FF"},
        LineCase{"the last group member", "x 80/7:k1", "09 1D FF"},
        LineCase{"a slash digit above 7", "x 80/8:k1", at_line("Octal digit expected after slash")},
        LineCase{"the character before 0 is no slash digit", "x 80//:k1", at_line("Octal digit expected after slash")},
        LineCase{"CPU level 1", "x 00:k1;1", "F5 00 01 FF"},
        LineCase{"CPU level 6", "x 00:k1;6", "FA 00 01 FF"},
        LineCase{"no CPU level 0", "x 00:k1;0", at_line("bad machine type")},
        LineCase{"no CPU level 7", "x 00:k1;7", at_line("bad machine type")},
        LineCase{"the lowest register form after an escape", "x d9c0.", "03 64 C0 FF"},
        LineCase{"a second byte below the register forms", "x d9bf.", at_line("Bad second escape byte")},
        LineCase{"no blank inside the opcode", "x 0F A2.", at_line("Hex digit expected instead of ` '")},
        LineCase{"a blank before the tail", "x 88 :k1", at_line("Syntax error. (Unhandled character  )")},
        LineCase{"no tail at the end of the line", "x 88", at_line("Syntax error. (Unhandled character \0)"s)},
        LineCase{"a key must be defined", "x 88:zz", at_line("can't find key zz")},
        LineCase{"a key must follow the colon", "x 88:", at_line("key expected")},
        LineCase{"a key of three characters", "x 88:k12", at_line("key too long")},
        LineCase{"a repeated key on one line", "x 00:k1 01:k1", at_line("Variants out of order.")},
        LineCase{"a D variant takes no part in the order", "x 00:k1 D02:k1", "00 01 FF"},
        LineCase{"special opcode", "^15NAME f0", "FF F0"},
        LineCase{"special opcode marked D", "^15NAME Df0", "FF F0"},
        LineCase{"special opcode with a comment", "^15NAME f0\t# c", "FF F0"},
        LineCase{"special opcode is the only variant", "^15NAME f0 f1", at_line("Syntax error. (Trailing garbage)")},
        LineCase{"special opcode must fit a byte", "^15NAME 0f05",
                 at_line("Internal error: Assembler table value overflows byte.")}));

// Two markers on one name combine into a single flag word, here 3, and the next line starts again
// from 0.
TEST(Parser, FlagWordAndMarks) {
    auto gen = parsed("^10^12NAME\n_full 90. f4:k1\n");
    EXPECT_EQ(gen->mntab[0].flags, 3);
    EXPECT_EQ(gen->mntab[1].flags, 0);
    // The line mark makes every variant assembler-only.
    EXPECT_EQ(gen->optypes[0x90], OPTYPE_NONE);
    // The second variant of the line, which shows that the mark in front of the name reaches past
    // the first one.
    EXPECT_EQ(gen->optypes[0xF4], OPTYPE_NONE);
    // A new generator replaces the old one, so the name indices below start from 0 again.
    gen = parsed("^15special f4\n^0x 90.\n");
    EXPECT_EQ(gen->mntab[0].flags, special_opcode);
    // The opcode of a ^15 line serves the assembler alone and leaves its disassembler slot empty.
    EXPECT_EQ(gen->optypes[0xF4], OPTYPE_NONE);
    EXPECT_EQ(gen->mntab[1].flags, special_with_variants);
}

// Follows one pair line through the tables. The names start at offsets 0 and 1, on the bytes FC
// and FD, and share the variants behind them: 40:k8 is 0x40 * 4 + 3 = 0x103 and 90. is 0x240.
TEST(Parser, StepByStepPairLine) {
    auto gen = parsed("A/B 40:k8 90.\n");
    EXPECT_EQ(asm_bytes(*gen), "FC FD 01 03 02 40 FF");
    ASSERT_EQ(gen->n_mnemonics, 2);
    EXPECT_EQ(gen->mntab[0].asmofs, 0);
    EXPECT_EQ(gen->mntab[1].asmofs, 1);
    // k8 has width 8, so one variant fills the eight opcodes 40h to 47h, and opinfo 0 on each of
    // them names the first of the pair.
    for (int n = 0x40; n <= 0x47; ++n) {
        EXPECT_EQ(gen->optypes[n], 18);
        EXPECT_EQ(gen->opinfo[n], 0);
    }
    EXPECT_EQ(gen->optypes[0x90], OPTYPES_BASE);
    // One entry for each variant and not for each opcode: 40:k8 covers eight opcodes but is listed
    // once, under its lowest.
    ASSERT_EQ(gen->n_ltabo, 2);
    EXPECT_EQ(gen->ltabo1[0], 0x40);
    EXPECT_EQ(gen->ltabo1[1], 0x90);
    EXPECT_EQ(gen->ltabo2[1], 1);
}

TEST(Parser, WaitPairListsTheNameBeforeTheStar) {
    auto gen = parsed("fstsw*fnstsw 90. f4. d9e8.\n");
    ASSERT_EQ(gen->n_wtab, 3);
    EXPECT_EQ(gen->wtab1[2], 0x1C8);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(gen->wtab2[i], 0);
    // The disassembler shows the form without WAIT.
    EXPECT_EQ(gen->opinfo[0x90], 1);
    // A star pair goes into its own list only. Neither count can be negative, so a sum of 0 means
    // that both are 0.
    EXPECT_EQ(gen->n_ltabo + gen->n_ltaba, 0);
}

// k2 has width 2, yet _00:k2 adds a single entry, so the count is 2 and not 3. The assembler-only
// mark does not keep the variant out of the list.
TEST(Parser, AddressSizePairAndWidthCountOnce) {
    auto gen = parsed("jcxz#jecxz e3:k1 _00:k2\n");
    ASSERT_EQ(gen->n_ltaba, 2);
    EXPECT_EQ(gen->ltaba1[0], 0xE3);
    EXPECT_EQ(gen->ltaba1[1], 0x00);
    EXPECT_EQ(gen->ltaba2[1], 1);
}

// The D mark keeps the variant out of asmtab, which holds just the closing FF, so its level has to
// arrive in opmach instead of as an F7 byte.
TEST(Parser, DisassemblerOnlyVariantKeepsItsLevel) {
    auto gen = parsed("x D90.;3\n");
    EXPECT_EQ(asm_bytes(*gen), "FF");
    EXPECT_EQ(gen->opmach[0x90], 3);
    EXPECT_EQ(gen->optypes[0x90], OPTYPES_BASE);
}

// With the ordering "k1 k2" a k1 variant must stand before a k2 variant of the same line. The
// opcodes play no part in this: they rise in both texts, and only the first is refused.
TEST(Parser, OrderRulesFromTheOrderingFile) {
    std::string error;
    parsed("x 00:k2 02:k1\n", &error, "k1 k2\n");
    EXPECT_EQ(error, at_line("Variants out of order."));
    parsed("x 00:k1 02:k2\n", &error, "k1 k2\n");
    EXPECT_EQ(error, "<no error>");
}

// The opcodes run upward from A0, so that no two variants of a line are the same. Keep the count
// at 48 or less: the 49th would be D0, whose upper-case D at the start is read as the
// disassembler-only mark.
std::string pair_line(const char* names, int variants) {
    std::string line = names;
    for (int i = 0; i < variants; ++i) line += " " + format("%02X", 0xA0 + i) + ".";
    return line + "\n";
}

// Each limit is tried with the last count that fits and the first that does not: 20 and 21
// variants for a slash pair, 15 and 16 for a hash or a star pair.
TEST(Parser, AlternateListLimits) {
    std::string error;
    parsed(pair_line("a/b", 20), &error);
    EXPECT_EQ(error, "<no error>");
    parsed(pair_line("a/b", 21), &error);
    EXPECT_EQ(error, at_line("Too many slash entries"));
    parsed(pair_line("a#b", 15), &error);
    EXPECT_EQ(error, "<no error>");
    parsed(pair_line("a#b", 16), &error);
    EXPECT_EQ(error, at_line("Too many hash entries"));
    parsed(pair_line("a*b", 15), &error);
    EXPECT_EQ(error, "<no error>");
    parsed(pair_line("a*b", 16), &error);
    EXPECT_EQ(error, at_line("Too many star entries"));
}

// One '.' variant on each two-byte opcode that is no fixed group, up to count.
std::string sparse_lines(int count) {
    std::string text;
    for (int b = 0; b < 256 && count > 0; ++b) {
        // These seven have a number before any line is read, so a variant on them would not raise
        // the total. That leaves 256 - 7 = 249 usable bytes, just what the failing case below
        // needs; a larger count would still give 249 lines.
        if (b == 0x00 || b == 0x01 || b == 0x71 || b == 0x72 || b == 0x73 || b == 0xBA || b == 0xC7) continue;
        text += "x 0F" + format("%02X", b) + ".\n";
        --count;
    }
    return text;
}

TEST(Parser, AtMost255SqueezedNumbers) {
    std::string error;
    parsed(sparse_lines(248), &error);  // with the 7 fixed ones: 255
    EXPECT_EQ(error, "<no error>");
    parsed(sparse_lines(249), &error);
    // The message names no line, unlike the others in these tests, so at_line() does not apply.
    EXPECT_EQ(error, "Too many squeezed entries (256, at most 255).\n");
}

// Comment and blank lines leave nothing behind, not even a closing FF, since that byte belongs to
// a line with a name.
TEST(Parser, EmptyFileRegistersNothing) {
    auto gen = parsed("# only a comment\n\n");
    EXPECT_EQ(gen->n_mnemonics, 0);
    EXPECT_EQ(gen->asmtab_len, 0);
}

}  // namespace
}  // namespace opforge
