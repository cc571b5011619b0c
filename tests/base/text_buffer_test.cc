#include "base/text_buffer.h"

#include <stdexcept>

#include <gtest/gtest.h>

#include "base/line_format.h"

namespace opforge {
namespace {

// The string holds exactly what was appended, across growth and when a fatal
// error leaves the writer early.
TEST(TextOut, StringKeepsExactlyTheAppendedText) {
    std::string target = "head;";
    std::string expected = target;
    try {
        TextBuffer out(target);
        for (int i = 0; i < 3000; ++i) {
            put<"item %u\n">(out, static_cast<unsigned>(i));
            expected += "item " + std::to_string(i) + "\n";
        }
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(target, expected);
}

}  // namespace
}  // namespace opforge
