#include "consumer/syntax.h"

#include <gtest/gtest.h>

namespace opforge::consumer {
namespace {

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

// The words no mnemonic may be, in either case, and mnemonics of the shipped set
// that look like them but are none (str, in, int, stc).
TEST(Syntax, KnowsTheWordsItReserves) {
    for (const char* word : {"db", "DW", "Dd", "byte", "tword", "FWORD", "ptr", "short", "near", "far", "al", "EDI",
                             "gs", "st", "cr0", "DR7", "tr6", "st0"})
        EXPECT_NE(reserved_word_kind(word), nullptr) << word;
    for (const char* word : {"str", "in", "int", "stc", "cr8", "st8", "dbx", "d", "", "dwords", "shorts", "nop"})
        EXPECT_EQ(reserved_word_kind(word), nullptr) << word;
    EXPECT_STREQ(reserved_word_kind("DB"), "a data word (db, dw, dd)");
}

}  // namespace
}  // namespace opforge::consumer
