#include "driver/input_lines.h"

#include <gtest/gtest.h>

#include "driver/diagnostics.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;

// Every significant line of a text as read_line delivers it, with its number.
std::string lines_of(const std::string& bytes) {
    Generator gen;
    InputFile in = input_from_bytes(gen, "instr.key", bytes);
    std::string seen;
    while (read_line(gen, in)) seen += std::to_string(gen.lineno) + ":" + gen.linebuf + "|";
    return seen;
}

TEST(ReadLine, CountsCommentAndEmptyLines) {
    EXPECT_EQ(lines_of("# one\n# two\n\nfirst\n"), "4:first|");
    EXPECT_EQ(lines_of("a\n\n#x\nb\n"), "1:a|4:b|");
}

TEST(ReadLine, BlankLinesAndInnerHashAreText) {
    EXPECT_EQ(lines_of("  \n x#y\n"), "1:  |2: x#y|");
}

}  // namespace
}  // namespace opforge
