// opforge-diff on the shipped tables: nothing against themselves, and after a one-line
// edit of instr.set exactly the positions and the lines that the edit changed.
#include <gtest/gtest.h>

#include <regex>

#include "consumer/include/reader.h"
#include "consumer/workbench/table_diff.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

const std::string SHIPPED = OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc";

// The shipped set with one line of instr.set replaced (or, with an empty from, a
// line added), compiled by opforge.
consumer::DisasmTables edited_tables(const TempDir& dir, const std::string& from, const std::string& to) {
    for (const char* name : {"instr.key", "instr.ord", "instr.set"})
        dir.write(name, read_file(std::string(OPFORGE_SOURCE_DIR "/data/x86/") + name));
    std::string set = dir.read("instr.set");
    if (from.empty()) {
        set += to + "\n";
    } else {
        size_t at = set.find("\n" + from + "\n");
        EXPECT_NE(at, std::string::npos) << from;
        set.replace(at + 1, from.size(), to);
    }
    dir.write("instr.set", set);
    ProgramResult run = run_program(dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    return consumer::DisasmTables(consumer::read_include_file((dir.path / "quorvane.inc").string()));
}

struct Edit {
    const char* what;
    const char* from;  // the line replaced; "" to add a line
    const char* to;
    const char* opcode;    // every changed position is this opcode, with or without prefixes
    const char* mnemonic;  // every changed sample line has this mnemonic
};

const Edit EDITS[] = {
    {"a new instruction", "", "femms 0f0e.;6", "0F 0E", "femms"},
    {"a removed variant", "int cc:3 cd:b", "int cd:b", "CC", "int"},
    {"a changed operand key", "aad d5:x", "aad d5:b", "D5", "aad"},
};

TEST(TableDiff, OneLineEditNamesExactlyWhatChanged) {
    for (const Edit& e : EDITS) {
        // A fresh directory per edit keeps the edits from adding up.
        TempDir dir;
        TableDiff diff = diff_tables(shipped_tables(), edited_tables(dir, e.from, e.to));
        EXPECT_FALSE(diff.decoding.empty()) << e.what;
        EXPECT_FALSE(diff.assembling.empty()) << e.what;
        // The leading group takes any run of hex bytes, so for 0F 34 both "0F 34  ..." and "66 0F
        // 34  ..." match, while a line whose bytes end in another opcode fails.
        const std::regex position("^([0-9A-F]{2} )*" + std::string(e.opcode) + "  .* -> .*");
        for (const std::string& line : diff.decoding) EXPECT_TRUE(std::regex_match(line, position)) << e.what << ": " << line;
        for (const std::string& line : diff.assembling)
            EXPECT_EQ(line.rfind(std::string(e.mnemonic) + " ", 0), 0u) << e.what << ": " << line;
    }
}

TEST(TableDiff, LinesSayWhatChangedInStableOrder) {
    TempDir dir;
    TableDiff diff = diff_tables(shipped_tables(), edited_tables(dir, "", "femms 0f0e.;6"));
    ASSERT_FALSE(diff.decoding.empty());
    // One line a position: the bare form's change, with the count of its prefixed forms.
    EXPECT_EQ(diff.decoding, std::vector<std::string>{"0F 0E  db 0fh -> femms (686) (and 9 prefixed forms)"});
    EXPECT_EQ(diff.assembling, std::vector<std::string>{"femms  refused (unknown mnemonic `femms') -> 0F 0E"});
    EXPECT_EQ(diff_text(diff), diff.decoding[0] + "\n" + diff.assembling[0] +
                                   "\n2 changes: 1 position decoded differently, 1 line assembled differently\n");
    // The other way round, every line reads backwards.
    TableDiff back = diff_tables(consumer::DisasmTables(consumer::read_include_file((dir.path / "quorvane.inc").string())), shipped_tables());
    EXPECT_EQ(back.decoding, std::vector<std::string>{"0F 0E  femms (686) -> db 0fh (and 9 prefixed forms)"});
}

// A change of level alone: each position once, and on the assembling side the level
// from which each line is taken, the lines alike counted behind the first.
TEST(TableDiff, ALevelEditShowsTheLevelALineIsTakenFrom) {
    TempDir dir;
    TableDiff diff = diff_tables(shipped_tables(), edited_tables(dir, "bswap 0fc8:rv;4", "bswap 0fc8:rv;5"));
    ASSERT_EQ(diff.decoding.size(), 8u) << diff_text(diff);
    EXPECT_EQ(diff.decoding[0], "0F C8  bswap ax (486) -> bswap ax (586) (and 9 prefixed forms)");
    ASSERT_EQ(diff.assembling.size(), 8u) << diff_text(diff);
    EXPECT_EQ(diff.assembling[0], "bswap ax  0F C8 (from 486) -> 0F C8 (from 586) (and 1 more line)");
}

TEST(TableDiff, ProgramStatusIsThatOfDiff) {
    TempDir dir;
    ProgramResult same = run_binary(OPFORGE_DIFF_BINARY, dir.path, "'" + SHIPPED + "' '" + SHIPPED + "'");
    EXPECT_EQ(same.status, 0) << same.err;
    EXPECT_EQ(same.out, "");
    edited_tables(dir, "", "femms 0f0e.;6");
    ProgramResult changed = run_binary(OPFORGE_DIFF_BINARY, dir.path, "'" + SHIPPED + "' quorvane.inc");
    EXPECT_EQ(changed.status, 1) << changed.err;
    EXPECT_EQ(changed.out.rfind("0F 0E  db 0fh -> femms (686) (and 9 prefixed forms)\n", 0), 0u) << changed.out;
    ProgramResult missing = run_binary(OPFORGE_DIFF_BINARY, dir.path, "'" + SHIPPED + "' nothing.inc");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("opforge-diff: nothing.inc: ", 0), 0u) << missing.err;
    ProgramResult one = run_binary(OPFORGE_DIFF_BINARY, dir.path, "'" + SHIPPED + "'");
    EXPECT_EQ(one.status, 2);
    EXPECT_EQ(one.err, "opforge-diff: give 2 operands, not 1\nTry `opforge-diff --help'.\n");
    ProgramResult version = run_binary(OPFORGE_DIFF_BINARY, dir.path, "--version");
    EXPECT_EQ(version.out.rfind("opforge-diff " OPFORGE_VERSION "\nCopyright (c) 2026 the opforge developers\n", 0), 0u);
}

}  // namespace
}  // namespace opforge::testing
