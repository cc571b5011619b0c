/*
 * Checks how the text of instr.key becomes the generator's two tables: a keytab entry for each key
 * line and an opltab entry for each distinct operand text, which the key entries refer to by
 * index. The tests load a text with generator_with and read the tables directly, or compare the
 * message when the text is refused. The later ones pin down the capacities and the offset limit.
 */
#include "driver/key_file.h"

#include "base/input_lines.h"

#include <gtest/gtest.h>

#include "compiler/key_index.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using testing::generator_with;

// Loads text only to see whether it is refused: the result is the fatal message, or "<no error>"
// when the file is accepted.
std::string key_file_error(const std::string& text) {
    return fatal_message([&] { generator_with(text); });
}

TEST(KeyFile, KeyTextWidthAndComment) {
    auto gen = generator_with("ab OP_R_ADD ;register in the opcode\n");
    ASSERT_EQ(gen->n_keys, 1);
    EXPECT_EQ(gen->keytab[0].key, 0x61 * 256 + 0x62);
    EXPECT_STREQ(gen->opltab[0].name, "OP_R_ADD");
    EXPECT_EQ(gen->keytab[0].width, 8);
}

// The first text starts at 13 and each text moves the next one on: 13 + 2 = 15 after one item, 15
// + 3 = 18 after two, 18 + 2 = 20 after one.
TEST(KeyFile, OffsetsGrowByItemsPlusOne) {
    auto gen = generator_with("a OP_A\nb OP_A,OP_B\nc OP_C\nd OP_A\n");
    ASSERT_EQ(gen->n_opltypes, 3);
    EXPECT_EQ(gen->opltab[0].offset, 13);
    EXPECT_EQ(gen->opltab[1].offset, 15);
    EXPECT_EQ(gen->opltab[2].offset, 18);
    // The shared text takes no new type.
    EXPECT_EQ(gen->keytab[3].oplist, 0);
    EXPECT_EQ(gen->keytab[2].oplist, 2);
    gen = generator_with("a OP_A\nb OP_A,OP_B\nc OP_C\nd OP_D\n");
    EXPECT_EQ(gen->opltab[3].offset, 20);
}

// Without a comment behind them, blanks belong to the text, so these four lines make four types.
TEST(KeyFile, TextsCompareByteForByte) {
    auto gen = generator_with("a OP_A,OP_B\nb OP_A, OP_B\nc OP_A\nd OP_A \n");
    EXPECT_EQ(gen->n_opltypes, 4);
    EXPECT_STREQ(gen->opltab[3].name, "OP_A ");
    // The blanks before a comment go with it.
    gen = generator_with("a OP_A \t; note\nb OP_A\n");
    EXPECT_EQ(gen->n_opltypes, 1);
}

// OP_ALL at the start gives 2 even with OP_R_ADD after it or an X joined to it. Case counts, so
// op_all gets 1.
TEST(KeyFile, Widths) {
    auto gen = generator_with("a OP_ALL,OP_R_ADD\nb OP_ALLX\nc OP_R_ADD\nd OP_IMM\ne op_all\n");
    EXPECT_EQ(gen->keytab[0].width, 2);
    EXPECT_EQ(gen->keytab[1].width, 2);
    EXPECT_EQ(gen->keytab[2].width, 8);
    EXPECT_EQ(gen->keytab[3].width, 1);
    EXPECT_EQ(gen->keytab[4].width, 1);
}

// Keys a and b share the empty text, which still moves the offset on by 1 + 1, from 13 to 15.
TEST(KeyFile, EmptyTextIsOneItem) {
    auto gen = generator_with("a\nb;x\nc OP_C\n");
    EXPECT_EQ(gen->n_opltypes, 2);
    EXPECT_STREQ(gen->opltab[0].name, "");
    EXPECT_EQ(gen->keytab[1].oplist, 0);
    EXPECT_EQ(gen->opltab[1].offset, 15);
}

TEST(KeyFile, RepeatedKeyTakesItsOwnEntry) {
    auto gen = generator_with("a OP_A\na OP_B\n");
    EXPECT_EQ(gen->n_keys, 2);
    EXPECT_EQ(gen->keytab[1].oplist, 1);
}

// The two characters count in base 90 from '!', so the keys are distinct. With a shared text only
// the number of keys can reach its limit.
std::string many_keys(int count, bool distinct_texts) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        text += static_cast<char>('!' + i / 90);
        text += static_cast<char>('!' + i % 90);
        text += distinct_texts ? " T" + std::to_string(i) + "\n" : " T\n";
    }
    return text;
}

TEST(KeyFile, Capacities) {
    EXPECT_EQ(generator_with(many_keys(100, true))->n_opltypes, 100);
    EXPECT_EQ(key_file_error(many_keys(101, false)), "Too many keys.\n");
    EXPECT_EQ(key_file_error(many_keys(100, false) + "\xfe\xfe\n"), "Too many keys.\n");
}

// Every key and every text of full tables is found again, and a repeated key or
// text resolves to its first definition.
TEST(KeyFile, FullTablesAreFoundWhole) {
    std::string text;
    for (int i = 0; i < 99; ++i) {
        text += static_cast<char>('A' + i / 26);
        text += static_cast<char>('a' + i % 26);
        text += " OP_" + std::to_string(i % 50) + ",OP_X\n";
    }
    text += "Aa OP_0,OP_Y\n";  // the first key again, with a new text
    auto gen = generator_with(text);
    ASSERT_EQ(gen->n_keys, 100);
    ASSERT_EQ(gen->n_opltypes, 51);
    for (int i = 0; i < 99; ++i) {
        EXPECT_EQ(gen->keytab[i].oplist, i % 50) << i;
        EXPECT_EQ(find_key(*gen, gen->keytab[i].key), &gen->keytab[i]) << i;
    }
    EXPECT_EQ(gen->keytab[99].oplist, 50);
    EXPECT_EQ(find_key(*gen, 'A' * 256 + 'a'), &gen->keytab[0]);
}

TEST(KeyFile, OffsetLimit) {
    // Each type of 3 items adds 4; each key subtracts 1. 13 + 4 * 81 - 81 = 256.
    auto types = [](int count) {
        std::string text;
        // The key letters start over after 26 lines, which is allowed because a repeated key takes
        // its own entry; the number keeps each text a new type.
        for (int i = 0; i < count; ++i) text += "k" + std::string(1, static_cast<char>('A' + i % 26)) + " A" + std::to_string(i) + ",B,C\n";
        return text;
    };
    // 80 types on 80 keys give 13 + 320 - 80 = 253.
    EXPECT_EQ(key_file_error(types(80)), "<no error>");
    EXPECT_EQ(key_file_error(types(81)), "Offset 256 of operand list too large.\n\n");
    // Every further key lowers the value again: the 81st type passes after one more key.
    EXPECT_EQ(key_file_error(types(80) + "xx A0,B,C\n" + "kz A80,B,C\n"), "<no error>");
}

// A line of blanks is not skipped as an empty one is, so it fails for want of a key.
TEST(KeyFile, LineErrors) {
    EXPECT_EQ(key_file_error("a A\n  \n"), "Line 2 of `instr.key':  key expected\n");
    EXPECT_EQ(key_file_error(";a A\n"), "Line 1 of `instr.key':  key expected\n");
    EXPECT_EQ(key_file_error("abc A\n"), "Line 1 of `instr.key':  key too long\n");
}

}  // namespace
}  // namespace opforge
