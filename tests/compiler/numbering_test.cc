/*
 * Checks how opcode texts become table numbers and how variants are then stored under them.
 * Generators are built from a small key table plus the fixed entries, so a store competes with
 * numbers that are already taken. The text goes through number_variant, and its number through
 * store_variant with a key's operand list. Failures are captured as strings, so successes and
 * errors are compared alike. A generator keeps its groups, numbers and lock list between calls,
 * which makes the order of calls within a test matter.
 */
#include "compiler/numbering.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/input_lines.h"
#include "compiler/fixed_tables.h"
#include "compiler/key_index.h"
#include "base/diagnostics.h"
#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;
using namespace std::string_literals;

const char* const KEYS = "k1 OP_A\nk2 OP_ALL,OP_B\nk8 OP_R_ADD\n";

// The file name and line number are set because the expected errors quote them. The fixed entries
// go in before any variant, so that a clash with one is reported as a duplicate.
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
    // For an escape or a group, info is the base to which the next part of the opcode is added:
    // 0Fh has 1E0h, so 0F05h becomes 1E5h. Bases also chain: 0FBAh is 1E0h + BAh = 29Ah, whose own
    // base 2E8h plus digit 4 gives 2ECh.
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
    // The result is filled only when number_variant returns, so the "<no error>" marker decides
    // which string is handed back. The cursor stops after the opcode, and what follows it appears
    // as rest=.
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

// The second figure is the assembler's value. A group member gets 240h + 8 * entry + digit, and
// entries are given out in order of first use: 80h takes entry 0, 0FBAh entry 1, 81h entry 2. So
// 0fba/4 gives 240h + 8 + 4 = 24Ch, and reordering the first uses would change the expected
// values.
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
    // Coprocessor memory forms use 200h + 8 * digit + (opcode - D8h): dd/7 gives 200h + 38h + 5 =
    // 23Dh.
    EXPECT_EQ(number(*gen, "D8/3"), "14B 218 0");
    EXPECT_EQ(number(*gen, "dd/7"), "19F 23D 0");
    // For register forms the middle three bits of the second byte pick the number, and where that
    // is a group the low three bits are added to its base: DBE3h reaches 184h, and 338h + 3 gives
    // 33Bh.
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
    // The text ends where a digit is due, so the message quotes the terminating NUL. The s suffix
    // keeps the expected string whole; a plain literal would be cut at that NUL.
    EXPECT_EQ(number(*gen, "0F"), "Line 5 of `instr.set':  Hex digit expected instead of `\0'\n"s);
}

TEST(NumberVariant, SeventeenGroupsAtMost) {
    auto gen = seeded();
    const char* groups[] = {"80", "81", "83", "D0", "D1", "D2", "D3", "C0", "C1", "F6",
                            "F7", "FF", "0F00", "0F01", "FE", "0FBA", "0FC7", "8F"};
    // The list names 18 opcodes and the loop takes the first 17, each a new entry in the same
    // generator; 8Fh is left over to overflow it.
    for (int i = 0; i < 17; ++i) EXPECT_EQ(number(*gen, std::string(groups[i]) + "/0").find("Line"), std::string::npos);
    EXPECT_EQ(number(*gen, "8F/0"), "Line 5 of `instr.set':  Too many agroup entries\n");
}

// A variant to store: its opcode text and key ("" for the '.' form).
struct Stored {
    const char* opcode;
    const char* key;
    bool lockable = false;
    bool assembler_only = false;
};

// Stores the variant as the parser would, for the primary mnemonic 7 at CPU level 4.
std::string store(Generator& gen, const Stored& stored) {
    return fatal_message([&] {
        const char* cursor = stored.opcode;
        NumberedVariant v = number_variant(gen, cursor);
        VariantToStore s;
        s.unsq = v.unsq;
        s.tail = *stored.key ? Tail::with_operands : Tail::without_operands;
        // The key is its two characters packed high byte first, so k1 becomes 6B31h. An empty key
        // skips the lookup and leaves s.key at its default.
        if (*stored.key) s.key = find_key(gen, static_cast<uint16_t>(stored.key[0] * 256 + stored.key[1]));
        s.primary = 7;
        s.level = 4;
        s.lockable = stored.lockable;
        s.assembler_only = stored.assembler_only;
        store_variant(gen, s);
    });
}

// What one number holds after the store; -1 leaves a field unchecked.
struct Entry {
    int number;
    int type;
    int info = -1;
    int mach = -1;
};

struct StoreRow {
    const char* shows;
    std::vector<Stored> before;  // stored first, each without an error
    Stored stored;
    std::string message;  // "<no error>" or the whole message
    std::vector<Entry> entries = {};
    int taken = -1;  // numbers taken afterwards, of all 848
    // An empty list means unchecked, so it cannot state that nothing was recorded. The last row
    // therefore stores a lockable variant first and expects the list to stay {0, 1}.
    std::vector<int> locks = {};  // locktab afterwards, when the row names it
};

// The 48 lockable two-byte opcodes 0F80h to 0FAFh, which with the two of 00h fill
// the lock list.
std::vector<Stored> lockable_two_byte_opcodes() {
    // The texts are static because the returned entries point into them, and the pointers are
    // taken only after the vector has stopped growing. A second call finds 48 texts and adds none.
    static std::vector<std::string> texts;
    for (int i = 0; texts.size() < 48; ++i) texts.push_back(format("0F%02X", 0x80 + i));
    std::vector<Stored> stored;
    for (const std::string& text : texts) stored.push_back({text.c_str(), "k1", true});
    return stored;
}

TEST(StoreVariant, WidthAndLockRows) {
    // Type 18 is what k8 leaves and 15 what k2 leaves, while 7 and 4 are the mnemonic and level
    // set in store(). Width 8 at 60h covers 60h to 67h and so meets the prefix at 64h, printed as
    // decimal 100.
    const StoreRow rows[] = {
        {"width 8 covers the eight numbers from the aligned start, 90h itself excepted", {}, {"90", "k8"},
         "<no error>", {{0x90, OPTYPE_NONE}, {0x91, 18}, {0x97, 18, 7, 4}}},
        {"width 1 on 90h stores nothing of its own", {}, {"90", "k1"}, "<no error>", {}, 52},
        {"width 8 on 40h takes 40h to 47h", {}, {"40", "k8"}, "<no error>", {{0x40, 18}, {0x47, 18}}, 60},
        {"width 8 off the alignment", {{"40", "k8"}}, {"41", "k8"}, "Line 5 of `instr.set':  width alignment failure\n"},
        {"width 8 on a group member", {}, {"80/0", "k8"}, "Line 5 of `instr.set':  width failure\n"},
        {"width 8 over the fixed prefixes 64h to 67h", {}, {"60", "k8"},
         "Line 5 of `instr.set':  Duplicate information for index 100 (0064h)\n"},
        {"width 1 on a fixed entry", {}, {"F0", "k1"},
         "Line 5 of `instr.set':  Duplicate information for index 240 (00F0h)\n"},
        {"an assembler-only variant leaves the fixed entry alone", {}, {"F0", "k1", false, true}, "<no error>",
         {{0xF0, OPTYPE_PREFIX}}},
        {"an assembler-only variant without operands too", {}, {"F0", "", false, true}, "<no error>",
         {{0xF0, OPTYPE_PREFIX}}},
        {"width 2 on a group member covers one number", {}, {"80/2", "k2"}, "<no error>",
         {{0x102, 15}, {0x103, OPTYPE_NONE}}},
        {"without operands: the empty list, the mnemonic and the level", {}, {"F4", ""}, "<no error>",
         {{0xF4, OPTYPES_BASE, 7, 4}}},
        {"a lockable variant of width 2 gives two lock entries", {}, {"00", "k2", true}, "<no error>", {}, -1,
         {0, 1}},
        {"a lockable variant without operands gives none", {{"00", "k2", true}}, {"F4", "", true}, "<no error>", {},
         -1, {0, 1}},
    };
    for (const StoreRow& row : rows) {
        SCOPED_TRACE(row.shows);
        auto gen = seeded();
        for (const Stored& earlier : row.before) ASSERT_EQ(store(*gen, earlier), "<no error>") << earlier.opcode;
        EXPECT_EQ(store(*gen, row.stored), row.message);
        for (const Entry& e : row.entries) {
            EXPECT_EQ(gen->optypes[e.number], e.type) << e.number;
            if (e.info >= 0) {
                EXPECT_EQ(gen->opinfo[e.number], e.info) << e.number;
            }
            if (e.mach >= 0) {
                EXPECT_EQ(gen->opmach[e.number], e.mach) << e.number;
            }
        }
        if (row.taken >= 0) {
            EXPECT_EQ(taken(*gen), row.taken);
        }
        if (!row.locks.empty()) {
            EXPECT_EQ(std::vector<int>(gen->locktab, gen->locktab + gen->n_lock), row.locks);
        }
    }
}

// The lock list holds 50 numbers; the 51st lockable variant fails.
TEST(StoreVariant, LockListFull) {
    auto gen = seeded();
    ASSERT_EQ(store(*gen, {"00", "k2", true}), "<no error>");
    for (const Stored& stored : lockable_two_byte_opcodes()) ASSERT_EQ(store(*gen, stored), "<no error>") << stored.opcode;
    EXPECT_EQ(gen->n_lock, MAX_LOCK);
    // The stores above have not used 10h, so this failure comes from the full list and not from a
    // duplicate number.
    EXPECT_EQ(store(*gen, {"10", "k1", true}), "Line 5 of `instr.set':  Too many lockable instructions\n");
}

}  // namespace
}  // namespace opforge
