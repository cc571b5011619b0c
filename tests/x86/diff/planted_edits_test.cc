// The mistakes a maintainer makes in instr.set, each planted in a copy of the shipped
// set: opforge-check finds every one (status 1, the mnemonic named) and opforge-diff
// names the change. One row a kind of mistake; each row is a test of its own, so
// that they run side by side.
#include <gtest/gtest.h>

#include <algorithm>
#include <regex>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

struct PlantedEdit {
    const char* what;
    const char* from;      // a line of instr.set
    const char* to;        // what it becomes
    const char* mnemonic;  // what the check's lines name
    const char* key = "";  // a line added to instr.key
};

void PrintTo(const PlantedEdit& e, std::ostream* os) { *os << e.what; }

const char* const MOV = "mov a0:am a2:ma 88:Er 8a:rE b0:bi b8:vi c6/0:Ei 8c:Vs 8e:sV 0f20:rc;3 0f22:cr;3 0f21:rD;3 "
                        "0f23:Dr;3 0f24:rt;3 0f26:tr;3";
const char* const ADC = "adc L10:Er 12:rE L83/2:Es 14:ai L80/2:Ei";

const PlantedEdit EDITS[] = {
    {"wrong opcode in an assembler-only variant", "_jnc 73:j 0f83:J;3", "_jnc 73:j 0f84:J;3", "jnc"},
    {"wrong opcode in a disassembler-only variant", "nop 90. 0f1f:v;6 D0f19:v;6 D0f1d:v;6 D0f1e:v;6",
     "nop 90. 0f1f:v;6 D0f1a:v;6 D0f1d:v;6 D0f1e:v;6", "nop"},
    {"wrong opcode in a variant of both halves", "rsm 0faa.;5", "rsm 0f04.;5", "rsm"},
    {"wrong ModR/M digit", MOV,
     "mov a0:am a2:ma 88:Er 8a:rE b0:bi b8:vi c6/1:Ei 8c:Vs 8e:sV 0f20:rc;3 0f22:cr;3 0f21:rD;3 0f23:Dr;3 0f24:rt;3 "
     "0f26:tr;3",
     "mov"},
    {"operand order swapped", ADC, "adc L10:rE 12:Er L83/2:Es 14:ai L80/2:Ei", "adc"},
    {"immediate of the wrong size", "int cc:3 cd:b", "int cc:3 cd:w", "int"},
    {"level too high", "bswap 0fc8:rv;4", "bswap 0fc8:rv;5", "bswap"},
    {"level too low", "bswap 0fc8:rv;4", "bswap 0fc8:rv;3", "bswap"},
    {"lock mark added", MOV,
     "mov a0:am a2:ma L88:Er 8a:rE b0:bi b8:vi c6/0:Ei 8c:Vs 8e:sV 0f20:rc;3 0f22:cr;3 0f21:rD;3 0f23:Dr;3 0f24:rt;3 "
     "0f26:tr;3",
     "mov"},
    {"lock mark removed", ADC, "adc 10:Er 12:rE L83/2:Es 14:ai L80/2:Ei", "adc"},
    // The tools name CCh int3; the line int 3 assembles to CDh 03h as NASM's does.
    {"variant removed", "int cc:3 cd:b", "int cd:b", "int3"},
    // A key of its own with the list of b lets the new variant stand before cd:b.
    {"variant added that shadows another", "int cc:3 cd:b", "int cc:3 _f1:q cd:b", "int", "q OP_IMM+OP_8\n"},
    {"mnemonic misspelt", "bswap 0fc8:rv;4", "bsawp 0fc8:rv;4", "bsawp"},
};

class Planted : public ::testing::TestWithParam<PlantedEdit> {};

TEST_P(Planted, CheckFindsItAndDiffNamesIt) {
    const PlantedEdit& e = GetParam();
    TempDir dir;
    const std::string shipped = OPFORGE_SOURCE_DIR "/data/x86/";
    for (const char* name : {"instr.ord", "accepted.txt"}) dir.write(name, read_file(shipped + name));
    dir.write("instr.key", read_file(shipped + "instr.key") + e.key);
    std::string set = read_file(shipped + "instr.set");
    size_t at = set.find("\n" + std::string(e.from) + "\n");
    ASSERT_NE(at, std::string::npos) << e.from;
    dir.write("instr.set", set.replace(at + 1, std::string(e.from).size(), e.to));
    ProgramResult compiled = run_program(dir.path);
    ASSERT_EQ(compiled.status, 0) << compiled.err;

    ProgramResult check = run_binary(OPFORGE_CHECK_BINARY, dir.path, "--random 0");
    EXPECT_EQ(check.status, 1) << check.err << check.out;
    // A group line names the mnemonic as a word: in a text, or the line of the
    // assembling part.
    EXPECT_TRUE(std::regex_search(check.out, std::regex("(^|[ \"`])" + std::string(e.mnemonic) + "([^a-z0-9]|$)")))
        << check.out;
    // A handful of lines, not thousands.
    EXPECT_LT(std::count(check.out.begin(), check.out.end(), '\n'), 40) << check.out;

    ProgramResult diff = run_binary(OPFORGE_DIFF_BINARY, dir.path, "'" + shipped + "quorvane.inc' quorvane.inc");
    EXPECT_EQ(diff.status, 1) << diff.err;
    // The diff names the line's mnemonic.
    std::string name = std::string(e.to).substr(0, std::string(e.to).find(' '));
    if (name[0] == '_') name.erase(0, 1);
    EXPECT_NE(diff.out.find(name + " "), std::string::npos) << diff.out;
    EXPECT_LT(std::count(diff.out.begin(), diff.out.end(), '\n'), 40) << diff.out;
}

INSTANTIATE_TEST_SUITE_P(Edits, Planted, ::testing::ValuesIn(EDITS));

}  // namespace
}  // namespace opforge::testing
