#include "base/numbers.h"

#include <gtest/gtest.h>

namespace opforge {
namespace {

// The one number writer of listings and messages, across its fast 32-bit path and
// the wider values of messages.
TEST(Numbers, WritesNumbersAsTheListingDoes) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {9, "9"},
        {10, "0ah"},        {0x12, "12h"},
        {0xFF, "0ffh"},     {0x9FFF, "9fffh"},
        {0x10, "10h"},      {0xA0, "0a0h"},
        {0xABCDEF, "0abcdefh"}, {0x12345678, "12345678h"},
        {0x80000000, "80000000h"},
        {0xFFFFFFFF, "0ffffffffh"}, {0x1FFFFFFFF, "1ffffffffh"},
        {0xA00000000, "0a00000000h"}, {-0x80, "-80h"},
        {-1, "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

// The C spelling of the other tools, which the comparison and the sample lines for
// NASM and GNU as write.
TEST(Numbers, WritesNumbersAsOtherToolsDo) {
    EXPECT_EQ(number_0x_text(0), "0x0");
    EXPECT_EQ(number_0x_text(0xFFFFFFFFFFFFFFFFu), "0xffffffffffffffff");
    EXPECT_EQ(signed_number_0x_text(0x1F), "0x1f");
    EXPECT_EQ(signed_number_0x_text(-5), "-0x5");
    EXPECT_EQ(signed_number_0x_text(INT64_MIN), "-0x8000000000000000");
}

// The one number reader, under the syntax of a line (decimal, radix letters) and of
// a typed address (hexadecimal, h or 0x only): the radix it chose, the value, and the
// first fault in the order of the digits.
TEST(Numbers, ReadsNumbersInEachSyntax) {
    using Fault = NumberRead::Fault;
    constexpr NumberSyntax line{10, true};
    constexpr NumberSyntax address{16, false};
    const struct {
        const char* text;
        NumberSyntax syntax;
        uint64_t max;
        Fault fault;
        uint64_t value;
        int radix;
    } cases[] = {
        {"0", line, 0xFFFFFFFF, Fault::none, 0, 10},
        {"1234", line, 0xFFFFFFFF, Fault::none, 1234, 10},
        {"0ffh", line, 0xFFFFFFFF, Fault::none, 0xFF, 16},
        {"7C00H", line, 0xFFFFFFFF, Fault::none, 0x7C00, 16},
        {"0x1b", line, 0xFFFFFFFF, Fault::none, 0x1B, 16},  // a b after 0x is a digit
        {"0X10", line, 0xFFFFFFFF, Fault::none, 0x10, 16},
        {"1010b", line, 0xFFFFFFFF, Fault::none, 10, 2},
        {"0bh", line, 0xFFFFFFFF, Fault::none, 11, 16},
        {"17o", line, 0xFFFFFFFF, Fault::none, 15, 8},
        {"17q", line, 0xFFFFFFFF, Fault::none, 15, 8},
        {"9h", line, 0xFFFFFFFF, Fault::none, 9, 16},  // one digit and its radix letter
        {"63d", line, 0xFFFFFFFF, Fault::none, 63, 10},
        {"0dh", line, 0xFFFFFFFF, Fault::none, 13, 16},
        {"1ad", line, 0xFFFFFFFF, Fault::digit_beyond_radix, 1, 10},
        {"0ffffffffh", line, 0xFFFFFFFF, Fault::none, 0xFFFFFFFF, 16},
        {"1a", line, 0xFFFFFFFF, Fault::digit_beyond_radix, 1, 10},
        {"12b", line, 0xFFFFFFFF, Fault::digit_beyond_radix, 1, 2},
        {"18o", line, 0xFFFFFFFF, Fault::digit_beyond_radix, 1, 8},
        {"1x", line, 0xFFFFFFFF, Fault::not_a_digit, 1, 10},
        {"0x", line, 0xFFFFFFFF, Fault::not_a_digit, 0, 10},  // too short for a prefix
        {"0x10h", line, 0xFFFFFFFF, Fault::not_a_digit, 0x10, 16},
        {"100000000h", line, 0xFFFFFFFF, Fault::too_large, 0x10000000, 16},
        {"4294967296", line, 0xFFFFFFFF, Fault::too_large, 429496729, 10},
        // A digit out of place after the value has passed max: too large first.
        {"99999999999z", line, 0xFFFFFFFF, Fault::too_large, 999999999, 10},
        {"99999999999999999999", line, UINT64_MAX, Fault::too_large, 9999999999999999999u, 10},
        {"", line, 0xFFFFFFFF, Fault::no_digits, 0, 10},
        {"100", address, 0xFFFF, Fault::none, 0x100, 16},
        {"7c0d", address, 0xFFFF, Fault::none, 0x7C0D, 16},  // no radix letters in an address
        {"ffff", address, 0xFFFF, Fault::none, 0xFFFF, 16},
        {"10000", address, 0xFFFF, Fault::too_large, 0x1000, 16},
        {"10b", address, 0xFFFF, Fault::none, 0x10B, 16},  // b is a digit here
        {"17q", address, 0xFFFF, Fault::not_a_digit, 0x17, 16},
        {"h", address, 0xFFFF, Fault::not_a_digit, 0, 16},
    };
    for (const auto& c : cases) {
        NumberRead read = read_number(c.text, c.syntax, c.max);
        EXPECT_EQ(read.fault, c.fault) << c.text;
        EXPECT_EQ(read.value, c.value) << c.text;
        EXPECT_EQ(read.radix, c.radix) << c.text;
    }
}

}  // namespace
}  // namespace opforge
