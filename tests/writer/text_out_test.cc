/*
 * Checks the number appenders against snprintf, which serves as the reference for digits, case and
 * padding.
 */
#include "writer/text_out.h"

#include <cstdio>

#include <gtest/gtest.h>

namespace opforge {
namespace {

std::string printf_text(const char* fmt, unsigned value) {
    char buf[64];
    std::snprintf(buf, sizeof buf, fmt, value);
    return buf;
}

// The appenders must give the printf text for every value the tables can hold.
TEST(TextOut, MatchesPrintfFormats) {
    // The values sit on both sides of a change in digit count, such as 15 and 16 or 99 and 100.
    // Widths are minimums: 12345h at width 3 must keep its five digits.
    for (unsigned v : {0u, 1u, 9u, 10u, 15u, 16u, 99u, 100u, 255u, 256u, 0x1E0u, 0xFFFu, 0x1000u, 0xFFFFu, 0x12345u}) {
        std::string out;
        put_hex(out, v);
        EXPECT_EQ(out, printf_text("%X", v));
        // The appenders add to the string, so it is emptied between checks.
        out.clear();
        put_hex(out, v, 3);
        EXPECT_EQ(out, printf_text("%03X", v));
        out.clear();
        put_hex(out, v, 2, false);
        EXPECT_EQ(out, printf_text("%02x", v));
        out.clear();
        put_hex(out, v, 4, false);
        EXPECT_EQ(out, printf_text("%04x", v));
        out.clear();
        put_dec(out, v);
        EXPECT_EQ(out, printf_text("%u", v));
        out.clear();
        put_dec_right(out, v, 3);
        EXPECT_EQ(out, printf_text("%3d", v));
    }
}

}  // namespace
}  // namespace opforge
