#include "base/text_buffer.h"

#include <cstdio>
#include <stdexcept>

#include <gtest/gtest.h>

namespace opforge {
namespace {

std::string printf_text(const char* fmt, unsigned value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// The text one appender call adds to a buffer that already holds text.
template <class Append>
std::string appended(Append append) {
    std::string target = "x";
    {
        TextBuffer out(target);
        append(out);
    }
    return target.substr(1);
}

// The appenders must give the printf text for every value the tables can hold.
TEST(TextOut, MatchesPrintfFormats) {
    for (unsigned v : {0u, 1u, 9u, 10u, 15u, 16u, 99u, 100u, 255u, 256u, 0x1E0u, 0xFFFu, 0x1000u, 0xFFFFu, 0x12345u,
                       0xFFFFFFFFu}) {
        EXPECT_EQ(appended([&](TextBuffer& out) { put_hex(out, v); }), printf_text("%X", v));
        EXPECT_EQ(appended([&](TextBuffer& out) { put_hex(out, v, 3); }), printf_text("%03X", v));
        EXPECT_EQ(appended([&](TextBuffer& out) { put_hex(out, v, 2, false); }), printf_text("%02x", v));
        EXPECT_EQ(appended([&](TextBuffer& out) { put_hex(out, v, 4, false); }), printf_text("%04x", v));
        EXPECT_EQ(appended([&](TextBuffer& out) { put_dec(out, v); }), printf_text("%u", v));
        EXPECT_EQ(appended([&](TextBuffer& out) { put_dec_right(out, v, 3); }), printf_text("%3u", v));
    }
}

// The string holds exactly what was appended, across growth and when a fatal
// error leaves the writer early.
TEST(TextOut, StringKeepsExactlyTheAppendedText) {
    std::string target = "head;";
    std::string expected = target;
    try {
        TextBuffer out(target);
        for (int i = 0; i < 3000; ++i) {
            out += "item ";
            put_dec(out, static_cast<unsigned>(i));
            out += '\n';
            expected += "item " + std::to_string(i) + "\n";
        }
        throw std::runtime_error("stop");
    } catch (const std::runtime_error&) {
    }
    EXPECT_EQ(target, expected);
}

}  // namespace
}  // namespace opforge
