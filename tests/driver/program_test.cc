// The built program run in a temporary directory: phases, rotation and messages.
#include <filesystem>

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace opforge {
namespace {

namespace fs = std::filesystem;
using testing::run_program;
using testing::TempDir;

class Program : public ::testing::Test {
protected:
    void SetUp() override {
        dir.write("instr.key", "a OP_A\n");
        dir.write("instr.ord", "# no rules\n");
        dir.write("instr.set", "nop 90.\n");
    }
    bool exists(const char* name) const { return fs::exists(fs::symlink_status(dir.path / name)); }
    TempDir dir;
};

TEST_F(Program, FirstRunInstallsAndTellsOfTheMissingInclude) {
    auto result = run_program(dir.path);
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Done.\n");
    EXPECT_EQ(result.err, "rename quorvane.inc -> quorvane.old: No such file or directory\n");
    EXPECT_NE(dir.read("quorvane.inc"), "<missing>");
    EXPECT_FALSE(exists("quorvane.old"));
    EXPECT_FALSE(exists("quorvane.tmp"));
}

TEST_F(Program, SecondRunRotatesSilently) {
    ASSERT_EQ(run_program(dir.path).status, 0);
    std::string first = dir.read("quorvane.inc");
    dir.write("instr.set", "nop 90.\nhlt f4.\n");
    auto result = run_program(dir.path, "ignored arguments --help");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "Done.\n");
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(dir.read("quorvane.old"), first);
    EXPECT_NE(dir.read("quorvane.inc"), first);
    EXPECT_FALSE(exists("quorvane.tmp"));
}

TEST_F(Program, ArgumentsChangeNothing) {
    ASSERT_EQ(run_program(dir.path).status, 0);
    std::string plain = dir.read("quorvane.inc");
    ASSERT_EQ(run_program(dir.path, "-o other.inc instr.set").status, 0);
    EXPECT_EQ(dir.read("quorvane.inc"), plain);
    EXPECT_FALSE(exists("other.inc"));
}

TEST_F(Program, MissingInputCreatesNoOutput) {
    fs::remove(dir.path / "instr.key");
    auto result = run_program(dir.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "instr.key: No such file or directory\n");
    EXPECT_FALSE(exists("quorvane.tmp"));
    EXPECT_FALSE(exists("quorvane.inc"));
}

TEST_F(Program, InputErrorTouchesNoOutputFile) {
    dir.write("quorvane.inc", "previous\n");
    dir.write("quorvane.old", "older\n");
    dir.write("instr.set", "nop 90.\nbad 90.\n");
    auto result = run_program(dir.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "Line 2 of `instr.set':  Duplicate information for index 144 (0090h)\n");
    EXPECT_EQ(dir.read("quorvane.inc"), "previous\n");
    EXPECT_EQ(dir.read("quorvane.old"), "older\n");
    EXPECT_FALSE(exists("quorvane.tmp"));
}

TEST_F(Program, UndeletableBackupKeepsBothOldFiles) {
    dir.write("quorvane.inc", "previous\n");
    fs::create_directory(dir.path / "quorvane.old");
    dir.write("quorvane.old/keep", "x");
    auto result = run_program(dir.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err,
              "rename quorvane.inc -> quorvane.old: File exists\n"
              "rename quorvane.tmp -> quorvane.inc: File exists\n");
    EXPECT_EQ(dir.read("quorvane.inc"), "previous\n");
    EXPECT_EQ(dir.read("quorvane.old/keep"), "x");
    EXPECT_NE(dir.read("quorvane.tmp").find("NOP"), std::string::npos);
}

// A write that fails (here at a file-size limit of 512 bytes, as a full disk would)
// ends the run before the rotation, with what could be written left in quorvane.tmp.
TEST_F(Program, FailedWriteStopsBeforeTheRotation) {
    dir.write("quorvane.inc", "previous\n");
    auto result = run_program(dir.path, "", "trap '' XFSZ; ulimit -f 1");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quorvane.tmp: File too large\n");
    EXPECT_EQ(dir.read("quorvane.inc"), "previous\n");
    EXPECT_FALSE(exists("quorvane.old"));
    EXPECT_EQ(dir.read("quorvane.tmp").size(), 512u);
}

TEST_F(Program, WriterErrorLeavesThePartialFileOnly) {
    dir.write("quorvane.inc", "previous\n");
    dir.write("instr.set", "# nothing but comments\n");
    auto result = run_program(dir.path);
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.err, "No assembler mnemonics!\n");
    EXPECT_EQ(dir.read("quorvane.tmp"), "");
    EXPECT_EQ(dir.read("quorvane.inc"), "previous\n");
    EXPECT_FALSE(exists("quorvane.old"));
}

}  // namespace
}  // namespace opforge
