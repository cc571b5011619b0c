// opforge-check as a user runs it: on the shipped set's own accepted differences, on
// a set of one instruction, without the reference programs, and with a broken
// accept file.
#include <gtest/gtest.h>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

const std::string SOURCE = OPFORGE_SOURCE_DIR;

ProgramResult check(const TempDir& dir, const std::string& args, const std::string& setup = "") {
    return run_binary(OPFORGE_CHECK_BINARY, dir.path, args, setup);
}

// A set of one instruction, nop, differs from the tools at every other position; with
// objdump, ndisasm, nasm and as out of reach only Zydis and Capstone compare, and the
// assembling part holds the two halves of the tables against each other alone.
TEST(CheckProgram, SetOfOneInstructionWithoutThePrograms) {
    TempDir dir;
    ProgramResult r = check(dir, "-i '" + SOURCE + "/tests/fixtures/nop_road/quorvane.inc' --random 1000",
                            "export PATH=/nonexistent");
    EXPECT_EQ(r.status, 1);
    // Each unexplained difference with its bytes and each side's text.
    EXPECT_NE(r.out.find("zydis omitted at 00 [00 00]: ours invalid, zydis \"add byte ptr [bx+si*1], al\" (2)"),
              std::string::npos) << r.out.substr(0, 2000);
    EXPECT_EQ(r.out.find(" at 90 "), std::string::npos) << "nop agrees";
    EXPECT_EQ(r.err,
              "opforge-check: objdump: not installed (Debian: binutils), skipped\n"
              "opforge-check: ndisasm: not installed (Debian: nasm), skipped\n"
              "opforge-check: nasm: not installed (Debian: nasm), skipped\n"
              "opforge-check: as: not installed (Debian: binutils), skipped\n");
    EXPECT_NE(r.out.find(" comparisons with zydis, capstone: "), std::string::npos) << r.out.substr(r.out.size() - 400);
    EXPECT_NE(r.out.find("\nrecords: "), std::string::npos);
    EXPECT_NE(r.out.find("\nrandom stream: 1000 strings, "), std::string::npos);
    EXPECT_NE(r.out.find("\nassembling: 1 line, 1 comparison with none: "), std::string::npos) << r.out.substr(r.out.size() - 400);
    // One line a group with its count and first instance; --all shows every instance.
    EXPECT_NE(r.out.find("584 strings: zydis omitted at 00 [00 00]: "), std::string::npos);
    EXPECT_EQ(r.out.find("zydis omitted at 00 [00 01]"), std::string::npos);
    ProgramResult all = check(dir, "-i '" + SOURCE + "/tests/fixtures/nop_road/quorvane.inc' --random 1000 --all",
                              "export PATH=/nonexistent");
    EXPECT_EQ(all.status, 1);
    EXPECT_EQ(all.out.rfind("zydis omitted at 00 [00 00]: ours invalid, ", 0), 0u) << all.out.substr(0, 400);
    EXPECT_NE(all.out.find("\nzydis omitted at 00 [00 01]: ours invalid, "), std::string::npos);
    EXPECT_EQ(all.out.find("584 strings: "), std::string::npos);
}

// The tools run from argument vectors: a scratch directory under a TMPDIR whose name
// holds a quote and a command substitution runs no command, and every tool still
// reads its file.
TEST(CheckProgram, ToolsRunWithoutAShell) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "q'$(touch INJECTED)'");
    ProgramResult r = check(dir, "-i '" + SOURCE + "/tests/fixtures/nop_road/quorvane.inc' --random 0",
                            "export TMPDIR=\"" + dir.path.string() + "/q'\\$(touch INJECTED)'\"");
    EXPECT_EQ(r.status, 1) << r.err;
    EXPECT_FALSE(std::filesystem::exists(dir.path / "INJECTED"));
    EXPECT_NE(r.out.find(" comparisons with objdump, ndisasm, zydis, capstone: "), std::string::npos) << r.err;
    EXPECT_EQ(r.err, "");
    // The scratch directory is gone afterwards.
    EXPECT_TRUE(std::filesystem::is_empty(dir.path / "q'$(touch INJECTED)'"));
}

// A tool that is installed but fails is the check's failure, never "0 differences".
TEST(CheckProgram, AToolThatFailsIsTrouble) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "bin");
    dir.write("bin/objdump", "#!/bin/sh\necho broken >&2\nexit 3\n");
    std::filesystem::permissions(dir.path / "bin/objdump", std::filesystem::perms::owner_all);
    ProgramResult r = check(dir, "-i '" + SOURCE + "/data/x86/quorvane.inc' --random 0",
                            "export PATH=\"" + dir.path.string() + "/bin:$PATH\"");
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "opforge-check: objdump exited with status 3: broken\n");
    EXPECT_EQ(r.out, "");
}

// The accept file beside the include file is read unless --accept names another or
// --no-accept none; -v says which. A bad row shows which file was read.
TEST(CheckProgram, AcceptFileBesideTheIncludeFile) {
    TempDir dir;
    std::filesystem::create_directory(dir.path / "set");
    std::filesystem::copy_file(SOURCE + "/tests/fixtures/nop_road/quorvane.inc", dir.path / "set/quorvane.inc");
    dir.write("set/accepted.txt", "82 alias\n");
    dir.write("good.txt", "# nothing\n");
    dir.write("big.txt", std::string((1 << 20) + 1, '#'));
    const struct {
        const char* args;
        int status;
        const char* err;  // what standard error begins with, after the line of the tables
    } cases[] = {
        {"", 2, "opforge-check: accepted differences: set/accepted.txt (beside the include file)\n"
                "opforge-check: set/accepted.txt:1: no `:' before the reason\n"},
        {"--accept good.txt", 1, "opforge-check: accepted differences: good.txt (named with --accept)\n"},
        {"--no-accept", 1, "opforge-check: accepted differences: none (--no-accept)\n"},
        {"--accept big.txt", 2, "opforge-check: accepted differences: big.txt (named with --accept)\n"
                                "opforge-check: big.txt: more than 1048576 bytes: larger than any accept file\n"},
    };
    for (const auto& c : cases) {
        ProgramResult r = check(dir, std::string("-v -i set/quorvane.inc --random 0 ") + c.args);
        EXPECT_EQ(r.status, c.status) << c.args << ": " << r.err;
        std::string tables = "opforge-check: tables: set/quorvane.inc (named with -i)\n";
        EXPECT_EQ(r.err.substr(0, tables.size()), tables) << c.args;
        EXPECT_EQ(r.err.substr(tables.size(), std::string(c.err).size()), c.err) << c.args;
    }
}

// A row of the assembling side in the set's accept file explains the lines whose
// bytes stand at its positions: a wrong opcode in an assembler-only variant passes.
TEST(CheckProgram, AcceptFileRowsOfTheAssemblingSide) {
    TempDir dir;
    const std::string shipped = SOURCE + "/data/x86/";
    for (const char* name : {"instr.key", "instr.ord"}) dir.write(name, read_file(shipped + name));
    std::string set = read_file(shipped + "instr.set");
    size_t at = set.find("\n_jnc 73:j 0f83:J;3\n");
    ASSERT_NE(at, std::string::npos);
    dir.write("instr.set", set.replace(at + 1, 18, "_jnc 73:j 0f84:J;3"));
    dir.write("accepted.txt", read_file(shipped + "accepted.txt") + "assembling 0F 84: jnc as jz, on purpose here\n");
    ASSERT_EQ(run_program(dir.path).status, 0);
    ProgramResult r = check(dir, "--random 0");
    EXPECT_EQ(r.status, 0) << r.out;
    EXPECT_NE(r.out.find("\nassembling: "), std::string::npos) << r.out;
}

TEST(CheckProgram, CommandLineAndAcceptFileMistakes) {
    TempDir dir;
    dir.write("bad.txt", "# one row\n82: undocumented alias\n0f 01: lower case\n");
    ProgramResult bad = check(dir, "-i '" + SOURCE + "/data/x86/quorvane.inc' --accept bad.txt");
    EXPECT_EQ(bad.status, 2);
    EXPECT_EQ(bad.err, "opforge-check: bad.txt:3: `0f 01' is no opcode position (write it as 0F 01 /7 or D9 E8, in capitals)\n");
    // -v names the include file and the accept file before anything else is said.
    ProgramResult verbose = check(dir, "-v -i '" + SOURCE + "/data/x86/quorvane.inc' --accept bad.txt");
    EXPECT_EQ(verbose.status, 2);
    EXPECT_EQ(verbose.err.rfind("opforge-check: tables: " + SOURCE + "/data/x86/quorvane.inc (named with -i)\n"
                                "opforge-check: accepted differences: bad.txt (named with --accept)\n"
                                "opforge-check: bad.txt:3: ", 0), 0u) << verbose.err;
    ProgramResult missing = check(dir, "--accept none.txt");
    EXPECT_EQ(missing.status, 2);
    EXPECT_EQ(missing.err.rfind("opforge-check: no include file: ", 0), 0u) << missing.err;
    ProgramResult count = check(dir, "--random many");
    EXPECT_EQ(count.status, 2);
    EXPECT_EQ(count.err, "opforge-check: bad count `many' (give a number)\nTry `opforge-check --help'.\n");
    // A count past the largest is refused, not taken as the largest.
    ProgramResult huge = check(dir, "--random 99999999999999999999999");
    EXPECT_EQ(huge.status, 2);
    EXPECT_EQ(huge.err.rfind("opforge-check: bad count `99999999999999999999999'", 0), 0u) << huge.err;
    ProgramResult version = check(dir, "--version");
    EXPECT_EQ(version.out.rfind("opforge-check " OPFORGE_VERSION "\nCopyright (c) 2026 the opforge developers\n", 0), 0u);
}

}  // namespace
}  // namespace opforge::testing
