/*
 * Compares the text that put writes for a format with what snprintf writes for the same format and
 * values. The format is a template argument of put, and its text member hands the same string to
 * snprintf, so the two sides cannot drift apart. Where snprintf cannot take the argument, the
 * expected text is written out.
 */
#include "base/line_format.h"

#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace opforge {
namespace {

// The text one put adds to a buffer that already holds text.
template <LineFormat F, class... Args>
std::string appended(const Args&... args) {
    // The x in front shows that put appends and does not overwrite; substr(1) takes it off again.
    // The inner scope ends the TextBuffer before target is read.
    std::string target = "x";
    {
        TextBuffer out(target);
        put<F>(out, args...);
    }
    return target.substr(1);
}

// The arguments go through a C variable argument list, so their types must match the format, and a
// string_view cannot be passed. Texts of 512 characters or more would be cut off.
template <class... Args>
std::string printf_text(const char* format, const Args&... args) {
    char text[512];
    std::snprintf(text, sizeof text, format, args...);
    return text;
}

// The values sit on both sides of the points where a number gains a digit, such as 9 and 10 or FFh
// and 100h, since there padding stops or the width is outgrown: FFFh still fills %03X, while 1000h
// needs a fourth digit.
const unsigned VALUES[] = {0u, 1u, 9u, 10u, 15u, 16u, 99u, 100u, 255u, 256u, 0x1E0u, 0xFFFu, 0x1000u, 0xFFFFu,
                           0x12345u, 0xFFFFFFFFu};

// Every conversion the include file uses gives the printf text for every value the
// tables can hold, alone and between literal text.
template <LineFormat F>
void expect_printf_text_for_every_value() {
    for (unsigned v : VALUES) EXPECT_EQ(appended<F>(v), printf_text(F.text, v)) << F.text << " with " << v;
}

TEST(LineFormat, NumbersMatchPrintf) {
    expect_printf_text_for_every_value<"%X">();
    expect_printf_text_for_every_value<"%x">();
    expect_printf_text_for_every_value<"%02X">();
    expect_printf_text_for_every_value<"%03X">();
    expect_printf_text_for_every_value<"%02x">();
    expect_printf_text_for_every_value<"%03x">();
    expect_printf_text_for_every_value<"%04x">();
    expect_printf_text_for_every_value<"%u">();
    expect_printf_text_for_every_value<"%3u">();
    expect_printf_text_for_every_value<"%3d">();
    expect_printf_text_for_every_value<"\tdw 0%xh">();
    expect_printf_text_for_every_value<"\t;%02X">();
    expect_printf_text_for_every_value<"OT(%02X)">();
    expect_printf_text_for_every_value<"  %03Xh">();
    expect_printf_text_for_every_value<" P%u86 +">();
}

// The sign counts in the width: -7 in %05d is -0007, and -100 in %3d takes four characters because
// a width never cuts. On a 32-bit unsigned long the value 4294967296 becomes 0, which is just a
// repeated case.
TEST(LineFormat, SignedAndWideNumbersMatchPrintf) {
    for (int v : {0, 7, -7, 99, -100, 32767, -32768}) {
        EXPECT_EQ(appended<"%d">(v), printf_text("%d", v)) << v;
        EXPECT_EQ(appended<"%3d">(v), printf_text("%3d", v)) << v;
        EXPECT_EQ(appended<"%05d">(v), printf_text("%05d", v)) << v;
    }
    // unsigned long has 64 bits on Linux and 32 on Windows.
    for (unsigned long v : {0ul, static_cast<unsigned long>(4294967296ull), std::numeric_limits<unsigned long>::max()})
        EXPECT_EQ(appended<"%lu">(v), printf_text("%lu", v)) << v;
}

TEST(LineFormat, LinesWithSeveralConversionsMatchPrintf) {
    EXPECT_EQ((appended<"\tdw %03Xh\t;%u\n">(0x10Fu, 16u)), printf_text("\tdw %03Xh\t;%u\n", 0x10Fu, 16u));
    EXPECT_EQ((appended<"\topl %s\t; idx=%u, ofs=%Xh\n">("OP_A,OP_B", 3u, 0x2Au)),
              printf_text("\topl %s\t; idx=%u, ofs=%Xh\n", "OP_A,OP_B", 3u, 0x2Au));
    // The view covers three characters of "NOPX", with no NUL behind them, so put has to go by the
    // view's length and must not print the X.
    EXPECT_EQ((appended<"\tmne %s, ASM_SPECIAL, %03xh\t; ofs=%Xh\n">(std::string_view("NOPX", 3), 0xF0, 0x60u)),
              "\tmne NOP, ASM_SPECIAL, 0f0h\t; ofs=60h\n");
    EXPECT_EQ((appended<"AGRP(%lu,%u)%c">(16ul, 7u, ';')), "AGRP(16,7);");
    EXPECT_EQ(appended<"no conversion\n">(), "no conversion\n");
    EXPECT_EQ(appended<"%s">(""), "");
}

}  // namespace
}  // namespace opforge
