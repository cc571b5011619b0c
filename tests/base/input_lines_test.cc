/*
 * Checks how input text becomes numbered lines, how keys are read and looked up, and what the
 * error messages say. The helpers lines_of and key_of turn a whole run into one string, either the
 * results or the text of the fatal error, so that success and failure are compared in the same
 * way. Each run gets its own Generator, whose line member carries the file name and line number
 * that the messages print.
 */
#include "base/input_lines.h"

#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "compiler/key_index.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using namespace std::string_literals;

// Every significant line of a text as read_line delivers it, each with its number,
// or the message that stops the reading.
std::string lines_of(const std::string& bytes) {
    // The lambda appends to seen by reference, so the lines delivered before a fatal error survive
    // it and stand in front of the message. The text "<no error>" is what fatal_message gives when
    // nothing was thrown.
    Generator gen;
    InputFile in = input_from_bytes(gen.line, "instr.key", bytes);
    std::string seen;
    std::string error = fatal_message([&] {
        while (read_line(gen.line, in)) seen += std::to_string(gen.line.lineno) + ":" + gen.line.linebuf + "|";
    });
    return error == "<no error>" ? seen : seen + error;
}

struct LineCase {
    const char* what;
    std::string bytes;
    std::string expected;
};

class ReadLineCases : public ::testing::TestWithParam<LineCase> {};

TEST_P(ReadLineCases, DeliversLinesWithTheirNumbers) {
    EXPECT_EQ(lines_of(GetParam().bytes), GetParam().expected) << GetParam().what;
}

// 130 is the longest line that is accepted, and 131 the first that is refused. A comment line may
// be longer, but it is then read in pieces that are counted as lines of their own.
const std::string s130(130, 'x');
const std::string s131(131, 'x');
const std::string comment200 = "#" + std::string(199, 'c');

INSTANTIATE_TEST_SUITE_P(
    Cases, ReadLineCases,
    ::testing::Values(
        LineCase{"comments and empty lines are counted", "# one\n# two\n\nfirst\n", "4:first|"},
        LineCase{"blank-only lines and an inner # are text", "  \n x#y\n", "1:  |2: x#y|"},
        LineCase{"130 characters fit", s130 + "\nb\n", "1:" + s130 + "|2:b|"},
        LineCase{"131 characters are too long", s131 + "\n",
                 "Line 1 of `instr.key':  too long.\n"},
        LineCase{"130 characters and CR LF fit", s130 + "\r\n", "1:" + s130 + "|"},
        LineCase{"CR LF is one line end", "a\r\nb\r\n", "1:a|2:b|"},
        LineCase{"a lone CR is text", "a\rb\n", "1:a\rb|"},
        LineCase{"CR CR LF drops one CR", "a\r\r\n", "1:a|"},
        LineCase{"1Ah ends the file", "a\n\x1A" "b\n", "1:a|"},
        LineCase{"1Ah mid-line leaves a line without end", "a\nbc\x1A\n", "1:a|Line 2 of `instr.key':  too long.\n"},
        LineCase{"last line without line end", "a\nb", "1:a|Line 2 of `instr.key':  too long.\n"},
        LineCase{"last comment line without line end", "a\n#b", "1:a|"},
        LineCase{"an over-long comment line continues as a line of its own",
                 comment200 + "\nz\n", "2:" + std::string(69, 'c') + "|3:z|"},
        LineCase{"the rest of a long comment can be empty",
                 "#" + std::string(130, 'c') + "\nz\n", "3:z|"},
        LineCase{"a NUL ends the line's text", std::string("ab\0cd\nz\n", 8), "1:ab|2:z|"},
        LineCase{"a line that starts with NUL is empty", std::string("\0x\nz\n", 5), "2:z|"},
        LineCase{"an empty file", "", ""}));

// 40000 is past 32767, the largest value of a signed 16-bit count. The final x has no line end,
// which makes read_line report its number.
TEST(ReadLine, LineNumbersPastShortRange) {
    std::string many;
    for (int i = 0; i < 40000; ++i) many += "#\n";
    EXPECT_EQ(lines_of(many + "x"), "Line 40001 of `instr.key':  too long.\n");
}

// Past 2^31 and 2^32 lines, without reading billions of them: the count is plain data
// of the line position, so a file's reading starts here just below each limit.
TEST(ReadLine, LineNumbersPastThirtyTwoBits) {
    // The comment is line start + 1, "first" is start + 2, the empty line start + 3 and the x
    // start + 4. Thus "first" lands exactly on 2^31 or 2^32, the first number that a signed or an
    // unsigned 32-bit count cannot hold.
    for (int64_t start : {(int64_t{1} << 31) - 2, (int64_t{1} << 32) - 2}) {
        Generator gen;
        std::string bytes = "#\nfirst\n\nx";
        InputFile in = input_from_bytes(gen.line, "instr.set", bytes);
        gen.line.lineno = start;
        ASSERT_TRUE(read_line(gen.line, in));
        EXPECT_EQ(gen.line.lineno, start + 2);
        EXPECT_EQ(fatal_message([&] { read_line(gen.line, in); }),
                  "Line " + std::to_string(start + 4) + " of `instr.set':  too long.\n");
    }
}

// The text is read in blocks of 64 KiB: a line, a CR LF pair, a lone CR or a 1Ah byte
// that falls on the end of a block reads as anywhere else. The lines after 655 filler
// comment lines are moved across the first block's end a byte at a time.
TEST(ReadLine, BlockEndsChangeNothing) {
    std::string filler;
    for (int i = 0; i < 655; ++i) filler += "#" + std::string(98, 'f') + "\n";
    const std::string b129(129, 'b');
    const std::string tail = "a\r\n" + b129 + "\r\nc\rd\r\r\n\r\n" + std::string(130, 'e') + "\n#\x1a" "garbage";
    const std::string expected = "658:a|659:" + b129 + "|660:c\rd|662:" + std::string(130, 'e') + "|";
    // At 258 both padding lines are 130 characters long, the # included. One more character would
    // make a comment be read as two lines and move the numbers that follow.
    for (int shift = 0; shift <= 258; ++shift) {
        SCOPED_TRACE("shift " + std::to_string(shift));
        // Two comment lines of 1 to 130 characters each, so the line numbers stay.
        std::string pad = "#" + std::string(shift / 2, 'p') + "\n#" + std::string(shift - shift / 2, 'p') + "\n";
        EXPECT_EQ(lines_of(filler + pad + tail), expected);
        // Stops at the first shift that fails, because the later ones would repeat the same long
        // texts.
        if (::testing::Test::HasFailure()) return;
    }
}

// The key at the start of text, with the cursor's offset after it.
std::string key_of(const std::string& text) {
    Generator gen;
    gen.line.curfile = "instr.ord";
    gen.line.lineno = 7;
    std::string result;
    std::string error = fatal_message([&] {
        const char* cursor = text.c_str();
        uint16_t key = get_key(gen.line, cursor);
        result = std::to_string(key) + "@" + std::to_string(cursor - text.c_str());
    });
    return error == "<no error>" ? result : error;
}

// A two-character key is first * 256 + second, so "ab" gives 61h * 256 + 62h = 24930, and a single
// character is its own code. The bytes FFh and FEh must count as unsigned, or the sum would not be
// FFFEh.
TEST(GetKey, ReadsOneOrTwoCharacters) {
    EXPECT_EQ(key_of("a"), "97@1");
    EXPECT_EQ(key_of("a b"), "97@1");
    EXPECT_EQ(key_of("ab;c"), std::to_string(0x61 * 256 + 0x62) + "@2");
    EXPECT_EQ(key_of("ab\tc"), std::to_string(0x61 * 256 + 0x62) + "@2");
    EXPECT_EQ(key_of("\xff\xfe"), std::to_string(0xFFFE) + "@2");
}

TEST(GetKey, Errors) {
    EXPECT_EQ(key_of("abc"), "Line 7 of `instr.ord':  key too long\n");
    EXPECT_EQ(key_of(" a"), "Line 7 of `instr.ord':  key expected\n");
    EXPECT_EQ(key_of(";"), "Line 7 of `instr.ord':  key expected\n");
    EXPECT_EQ(key_of(""), "Line 7 of `instr.ord':  key expected\n");
}

// Both slots hold the key 'a', and the slot indexed first must win. The message prints the key's
// high byte and then its low byte; for 'z' the high byte is zero, hence the NUL in the expected
// text and the s suffix that keeps what follows it.
TEST(FindKey, FindsTheFirstDefinitionAndNeverAnUnusedSlot) {
    Generator gen;
    gen.keytab[0] = {'a', 0, 1};
    gen.keytab[1] = {'a', 1, 2};
    gen.n_keys = 2;
    index_key(gen, 0);
    index_key(gen, 1);
    EXPECT_EQ(find_key(gen, 'a'), &gen.keytab[0]);
    gen.line.curfile = "instr.ord";
    gen.line.lineno = 7;
    EXPECT_EQ(fatal_message([&] { find_key(gen, 'z'); }),
              "Line 7 of `instr.ord':  can't find key \0z\n"s);
    EXPECT_EQ(fatal_message([&] { find_key(gen, 'x' * 256 + 'y'); }),
              "Line 7 of `instr.ord':  can't find key xy\n");
}

TEST(SkipBlanks, SkipsBlanksAndTabsOnly) {
    const char* text = " \t \tx ";
    EXPECT_EQ(skip_blanks(text), text + 4);
    EXPECT_EQ(*skip_blanks("\n"), '\n');
}

TEST(Diagnostics, FatalAddsALineEndEvenAfterOne) {
    EXPECT_EQ(fatal_message([] { fatal<message::operand_list_offset_too_large>(300); }),
              "Offset 300 of operand list too large.\n\n");
}

// A directory must be refused by open_input itself. On Linux, fopen in read mode accepts a
// directory, and the error would show up no sooner than the first read.
TEST(OpenInput, MissingAndUnreadableFilesGiveTheSystemError) {
    testing::TempDir dir;
    Generator gen;
    std::string missing = (dir.path / "instr.key").string();
    EXPECT_EQ(fatal_message([&] { open_input(gen.line, missing.c_str()); }),
              testing::in_system_words(missing + ": No such file or directory\n"));
    std::string directory = dir.path.string();
    EXPECT_EQ(fatal_message([&] { open_input(gen.line, directory.c_str()); }),
              testing::in_system_words(directory + ": Is a directory\n"));
}

}  // namespace
}  // namespace opforge
