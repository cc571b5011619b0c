#include "consumer/syntax.h"

#include <gtest/gtest.h>

namespace opforge::consumer {
namespace {

// The one number writer of listings and messages, across its fast 32-bit path and
// the wider values of messages.
TEST(Syntax, WritesNumbersAsTheListingDoes) {
    const struct {
        int64_t value;
        const char* text;
    } cases[] = {
        {0, "0"},           {9, "9"},
        {10, "0ah"},        {0x12, "12h"},
        {0xFF, "0ffh"},     {0x9FFF, "9fffh"},
        {0xFFFFFFFF, "0ffffffffh"}, {0x1FFFFFFFF, "1ffffffffh"},
        {0xA00000000, "0a00000000h"}, {-0x80, "-80h"},
        {-1, "-1"},
    };
    for (const auto& c : cases) EXPECT_EQ(number_text(c.value), c.text) << c.value;
}

TEST(Syntax, NamesRegistersAndSizesOnce) {
    EXPECT_STREQ(register_name(RegClass::gp8, 4), "ah");
    EXPECT_STREQ(register_name(RegClass::gp32, 7), "edi");
    EXPECT_STREQ(register_name(RegClass::seg, 5), "gs");
    EXPECT_STREQ(register_name(RegClass::seg, 6), "?");
    EXPECT_EQ(size_word_bytes("tbyte"), SIZE_TBYTE);
    EXPECT_EQ(size_word_bytes("tword"), SIZE_TBYTE);
    EXPECT_EQ(size_word_bytes("near"), SIZE_NONE);
    EXPECT_STREQ(size_ptr_words(SIZE_FWORD), "fword ptr ");
    EXPECT_STREQ(size_ptr_words(3), "");
}

}  // namespace
}  // namespace opforge::consumer
