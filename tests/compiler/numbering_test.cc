#include "compiler/numbering.h"

#include <gtest/gtest.h>

#include "base/input_lines.h"
#include "compiler/fixed_tables.h"
#include "compiler/key_index.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using namespace std::string_literals;

const char* const KEYS = "k1 OP_A\nk2 OP_ALL,OP_B\nk8 OP_R_ADD\n";

std::unique_ptr<Generator> seeded() {
    auto gen = testing::generator_with(KEYS);
    gen->line.curfile = "instr.set";
    gen->line.lineno = 5;
    seed_fixed_entries(*gen);
    return gen;
}

int taken(const Generator& gen) {
    int count = 0;
    for (int16_t type : gen.optypes) count += type != OPTYPE_NONE;
    return count;
}

TEST(FixedEntries, FiftyTwoEntriesAndTheirLevels) {
    auto gen = seeded();
    EXPECT_EQ(taken(*gen), 52);
    for (int n = 0; n < N_UNSQUEEZED; ++n)
        EXPECT_EQ(gen->opmach[n], n >= 0x64 && n <= 0x67 ? 3 : 0) << n;
    EXPECT_EQ(count_squeezed(*gen), 7);
}

TEST(FixedEntries, KindsAndInfo) {
    auto gen = seeded();
    struct { int n, type, info; } expected[] = {
        {0x0F, OPTYPE_ESC0F, 0x1E0}, {0x26, OPTYPE_PREFIX, 0x0001}, {0x65, OPTYPE_PREFIX, 0x0501},
        {0xF3, OPTYPE_PREFIX, 0x0006}, {0xF0, OPTYPE_PREFIX, 0x0008}, {0x67, OPTYPE_PREFIX, 0x0020},
        {0x81, OPTYPE_GROUP, 0x100}, {0x1E1, OPTYPE_GROUP, 0x140}, {0x29A, OPTYPE_GROUP, 0x2E8},
        {0xC7, OPTYPE_GROUP, 0x300}, {0xDF, OPTYPE_COPR, 0x1B8}, {0x165, OPTYPE_FPGROUP, 0x1C8},
        {0x167, OPTYPE_FPGROUP, 0x1D8}, {0x162, OPTYPE_FPGROUP, 0x320}, {0x184, OPTYPE_FPGROUP, 0x338},
        {0x1C4, OPTYPE_FPGROUP, 0x348},
    };
    for (const auto& e : expected) {
        EXPECT_EQ(gen->optypes[e.n], e.type) << std::hex << e.n;
        EXPECT_EQ(gen->opinfo[e.n], e.info) << std::hex << e.n;
    }
}

// Numbers the opcode fields of text: "unsq asm_value second_byte" in hex, or the message.
std::string number(Generator& gen, const std::string& text) {
    std::string result;
    std::string error = fatal_message([&] {
        const char* cursor = text.c_str();
        NumberedVariant v = number_variant(gen, cursor);
        char buf[64];
        std::snprintf(buf, sizeof buf, "%X %X %X", v.unsq, v.asm_value, v.second_byte);
        result = buf;
        if (*cursor) result += std::string(" rest=") + cursor;
    });
    return error == "<no error>" ? result : error;
}

TEST(NumberVariant, OpcodeForms) {
    auto gen = seeded();
    EXPECT_EQ(number(*gen, "90."), "90 90 0 rest=.");
    EXPECT_EQ(number(*gen, "0F05."), "1E5 105 0 rest=.");
    EXPECT_EQ(number(*gen, "80/2:"), "102 242 0 rest=:");
    EXPECT_EQ(number(*gen, "0fba/4:"), "2EC 24C 0 rest=:");
    EXPECT_EQ(gen->n_agroups, 2);
    EXPECT_EQ(gen->agroups[1].value, 0x1BA);
    EXPECT_EQ(gen->agroups[1].unsq, 0x29A);
    EXPECT_EQ(number(*gen, "80/7"), "107 247 0");  // same group, same index
    EXPECT_EQ(number(*gen, "81/0"), "100 250 0");  // another opcode, another entry
    EXPECT_EQ(number(*gen, "D8/3"), "14B 218 0");
    EXPECT_EQ(number(*gen, "dd/7"), "19F 23D 0");
    EXPECT_EQ(number(*gen, "D9C0"), "160 D9 C0");
    EXPECT_EQ(number(*gen, "D9E8"), "1C8 D9 E8");
    EXPECT_EQ(number(*gen, "D9EE"), "1CE D9 EE");
    EXPECT_EQ(number(*gen, "DBE3"), "33B DB E3");
}

TEST(NumberVariant, Errors) {
    auto gen = seeded();
    EXPECT_EQ(number(*gen, "D8BF"), "Line 5 of `instr.set':  Bad second escape byte\n");
    EXPECT_EQ(number(*gen, "80:"), "Line 5 of `instr.set':  Slash `/' expected\n");
    EXPECT_EQ(number(*gen, "80/8"), "Line 5 of `instr.set':  Octal digit expected after slash\n");
    EXPECT_EQ(number(*gen, "9G"), "Line 5 of `instr.set':  Hex digit expected instead of `G'\n");
    EXPECT_EQ(number(*gen, "0F"), "Line 5 of `instr.set':  Hex digit expected instead of `\0'\n"s);
}

TEST(NumberVariant, SeventeenGroupsAtMost) {
    auto gen = seeded();
    const char* groups[] = {"80", "81", "83", "D0", "D1", "D2", "D3", "C0", "C1", "F6",
                            "F7", "FF", "0F00", "0F01", "FE", "0FBA", "0FC7", "8F"};
    for (int i = 0; i < 17; ++i) EXPECT_EQ(number(*gen, std::string(groups[i]) + "/0").find("Line"), std::string::npos);
    EXPECT_EQ(number(*gen, "8F/0"), "Line 5 of `instr.set':  Too many agroup entries\n");
}

// Stores a variant at the opcode text with key (or '.' when key is empty).
std::string store(Generator& gen, const std::string& opcode, const char* key, bool lockable = false,
                  bool assembler_only = false) {
    return fatal_message([&] {
        const char* cursor = opcode.c_str();
        NumberedVariant v = number_variant(gen, cursor);
        VariantToStore s;
        s.unsq = v.unsq;
        s.tail = *key ? Tail::with_operands : Tail::without_operands;
        if (*key) s.key = find_key(gen, static_cast<uint16_t>(key[0] * 256 + key[1]));
        s.primary = 7;
        s.level = 4;
        s.lockable = lockable;
        s.assembler_only = assembler_only;
        store_variant(gen, s);
    });
}

TEST(StoreVariant, WidthRules) {
    auto gen = seeded();
    EXPECT_EQ(store(*gen, "90", "k8"), "<no error>");
    EXPECT_EQ(gen->optypes[0x90], OPTYPE_NONE);
    for (int n = 0x91; n <= 0x97; ++n) EXPECT_EQ(gen->optypes[n], 18) << n;
    EXPECT_EQ(gen->opinfo[0x97], 7);
    EXPECT_EQ(gen->opmach[0x97], 4);

    gen = seeded();
    EXPECT_EQ(store(*gen, "90", "k1"), "<no error>");
    EXPECT_EQ(taken(*gen), 52);

    gen = seeded();
    EXPECT_EQ(store(*gen, "40", "k8"), "<no error>");
    EXPECT_EQ(taken(*gen), 60);
    EXPECT_EQ(store(*gen, "41", "k8"), "Line 5 of `instr.set':  width alignment failure\n");
    EXPECT_EQ(store(*gen, "80/0", "k8"), "Line 5 of `instr.set':  width failure\n");
    EXPECT_EQ(store(*gen, "60", "k8"), "Line 5 of `instr.set':  Duplicate information for index 100 (0064h)\n");
    EXPECT_EQ(store(*gen, "F0", "k1"), "Line 5 of `instr.set':  Duplicate information for index 240 (00F0h)\n");
    EXPECT_EQ(store(*gen, "F0", "k1", false, true), "<no error>");
    EXPECT_EQ(store(*gen, "F0", "", false, true), "<no error>");
}

TEST(StoreVariant, GroupMemberWithWidthTwoCoversOneNumber) {
    auto gen = seeded();
    EXPECT_EQ(store(*gen, "80/2", "k2"), "<no error>");
    EXPECT_EQ(gen->optypes[0x102], 15);
    EXPECT_EQ(gen->optypes[0x103], OPTYPE_NONE);
}

TEST(StoreVariant, LockEntries) {
    auto gen = seeded();
    EXPECT_EQ(store(*gen, "00", "k2", true), "<no error>");
    ASSERT_EQ(gen->n_lock, 2);
    EXPECT_EQ(gen->locktab[1], 1);
    EXPECT_EQ(store(*gen, "F4", "", true), "<no error>");
    EXPECT_EQ(gen->n_lock, 2);
    for (int i = 0; i < 48; ++i) EXPECT_EQ(store(*gen, "0F" + std::string(1, "0123456789ABCDEF"[8 + i / 16]) + std::string(1, "0123456789ABCDEF"[i % 16]), "k1", true), "<no error>");
    EXPECT_EQ(store(*gen, "10", "k1", true), "Line 5 of `instr.set':  Too many lockable instructions\n");
}

TEST(StoreVariant, WithoutOperands) {
    auto gen = seeded();
    EXPECT_EQ(store(*gen, "F4", ""), "<no error>");
    EXPECT_EQ(gen->optypes[0xF4], OPTYPES_BASE);
    EXPECT_EQ(gen->opinfo[0xF4], 7);
    EXPECT_EQ(gen->opmach[0xF4], 4);
}

}  // namespace
}  // namespace opforge
