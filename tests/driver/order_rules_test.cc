/*
 * Checks the ordering rules of instr.ord and their effect on the variants of one instruction line.
 * Checking a key fails if the key is already flagged in keyseen; otherwise it flags the key and
 * everything that must come before it, directly or through other rules. The flags last until
 * reset_variant_order, which therefore has to run between lines. The final tests cover how the
 * rule file itself is read and refused.
 */
#include "driver/order_rules.h"

#include <gtest/gtest.h>

#include "compiler/key_index.h"
#include "compiler/variant_order.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using testing::generator_with;
using namespace std::string_literals;

const char* const KEYS = "A OP_A\nB OP_B\nC OP_C\nD OP_D\n";

// Runs the order check over the keys of one line; returns "ok" or the message.
std::string check_line(Generator& gen, const std::string& keys) {
    gen.line.curfile = "instr.set";
    gen.line.lineno = 3;
    // Drops the flags of an earlier call on the same generator; without this, B in one line would
    // forbid A in the next.
    reset_variant_order(gen);
    return fatal_message([&] {
        for (char key : keys) check_variant_order(gen, find_key(gen, static_cast<uint8_t>(key)));
    }) == "<no error>" ? "ok" : "out of order";
}

// The rules are a whole instr.ord; in keys, each character is one key of the line, in order.
struct OrderCase {
    const char* rules;
    const char* keys;
    const char* expected;
};

class OrderCases : public ::testing::TestWithParam<OrderCase> {};

TEST_P(OrderCases, ChecksOneLine) {
    auto gen = generator_with(KEYS, GetParam().rules);
    EXPECT_EQ(check_line(*gen, GetParam().keys), GetParam().expected) << GetParam().rules << " / " << GetParam().keys;
}

// With A B and B C, checking C flags C, B and A, so a later A or B fails. A key flags itself, so
// AA fails even without rules. In a cycle each key passes alone, but it flags the others, so AB
// fails under A B and B A.
INSTANTIATE_TEST_SUITE_P(
    Cases, OrderCases,
    ::testing::Values(OrderCase{"A B\n", "AB", "ok"}, OrderCase{"A B\n", "BA", "out of order"},
                      OrderCase{"A B\nB C\n", "ABC", "ok"}, OrderCase{"A B\nB C\n", "CA", "out of order"},
                      OrderCase{"A B\nB C\n", "CB", "out of order"}, OrderCase{"A B\nB C\n", "AC", "ok"},
                      OrderCase{"", "AA", "out of order"}, OrderCase{"", "ABCD", "ok"},
                      OrderCase{"A B\nB A\n", "A", "ok"}, OrderCase{"A B\nB A\n", "AB", "out of order"},
                      OrderCase{"A A\n", "A", "ok"}, OrderCase{"A A\n", "AA", "out of order"},
                      // A chain whose rules stand last to first, and a cycle of three.
                      OrderCase{"C D\nB C\nA B\n", "DA", "out of order"},
                      OrderCase{"C D\nB C\nA B\n", "ABCD", "ok"},
                      OrderCase{"A B\nB C\nC A\n", "CB", "out of order"}));

TEST(OrderCheck, BindsOneLineOnly) {
    auto gen = generator_with(KEYS, "A B\n");
    EXPECT_EQ(check_line(*gen, "B"), "ok");
    EXPECT_EQ(check_line(*gen, "A"), "ok");
}

TEST(OrderCheck, MessageHasTheLinePrefix) {
    auto gen = generator_with(KEYS, "A B\n");
    gen->line.curfile = "instr.set";
    gen->line.lineno = 12;
    // B passes and flags its predecessor A, which makes the next check fail.
    check_variant_order(*gen, find_key(*gen, 'B'));
    EXPECT_EQ(fatal_message([&] { check_variant_order(*gen, find_key(*gen, 'A')); }),
              "Line 12 of `instr.set':  Variants out of order.\n");
}

// C flags B and D directly and A through B, whereas B flags only A besides itself: marking never
// runs forward to successors. The letters come out in table order, not in the order of marking.
TEST(OrderCheck, MarkFlagsTheChainOfPredecessors) {
    auto gen = generator_with(KEYS, "A B\nB C\nD C\n");
    auto flagged = [&] {
        std::string keys;
        for (int slot = 0; slot < MAX_KEYS; ++slot)
            if (gen->keyseen.has(slot)) keys += static_cast<char>(gen->keytab[slot].key);
        return keys;
    };
    mark_order(*gen, find_key(*gen, 'C'));
    EXPECT_EQ(flagged(), "ABCD");
    reset_variant_order(*gen);
    mark_order(*gen, find_key(*gen, 'B'));
    EXPECT_EQ(flagged(), "AB");
}

TEST(OrderFile, RulesUseTheFirstDefinitionOfAKey) {
    auto gen = generator_with("A X\nA Y\nB Z\n", "# rules\n\nA\t B\n");
    ASSERT_EQ(gen->n_ordrules, 1);
    EXPECT_EQ(gen->ordtab[0].first, &gen->keytab[0]);
    EXPECT_EQ(gen->ordtab[0].second, &gen->keytab[2]);
}

// Nothing may follow the second key, not even a blank or a comment.
TEST(OrderFile, Errors) {
    auto error = [](const std::string& rules) { return fatal_message([&] { generator_with(KEYS, rules); }); };
    EXPECT_EQ(error("A B \n"), "Syntax error in ordering file.\n");
    EXPECT_EQ(error("A B;x\n"), "Syntax error in ordering file.\n");
    EXPECT_EQ(error("A;B\n"), "Line 1 of `instr.ord':  key expected\n");
    EXPECT_EQ(error(";A B\n"), "Line 1 of `instr.ord':  key expected\n");
    EXPECT_EQ(error("A\n"), "Line 1 of `instr.ord':  key expected\n");
    EXPECT_EQ(error("A BCD\n"), "Line 1 of `instr.ord':  key too long\n");
    EXPECT_EQ(error("#\n\n\n\n\n\nA Q\n"), "Line 7 of `instr.ord':  can't find key \0Q\n"s);
    std::string thirty;
    for (int i = 0; i < 30; ++i) thirty += "A B\n";
    EXPECT_EQ(error(thirty), "<no error>");
    // The 31st rule is refused for lack of room before its unknown key Q is reported.
    EXPECT_EQ(error(thirty + "A Q\n"), "Too many ordering restrictions.\n");
}

}  // namespace
}  // namespace opforge
