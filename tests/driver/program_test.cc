// The built program run in a temporary directory: arguments, and failures of the
// output that the fault table cannot set up. The rotation and the errors of ordinary
// runs are rows of tests/faults.
#include <cstdlib>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#endif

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

TEST_F(Program, ArgumentsChangeNothing) {
    ASSERT_EQ(run_program(dir.path).status, 0);
    std::string plain = dir.read("quorvane.inc");
    ASSERT_EQ(run_program(dir.path, "-o other.inc instr.set").status, 0);
    EXPECT_EQ(dir.read("quorvane.inc"), plain);
    EXPECT_FALSE(exists("other.inc"));
}

// A write that fails (here at a file-size limit of 512 bytes, as a full disk would)
// ends the run before the rotation, with what could be written left in quorvane.tmp.
TEST_F(Program, FailedWriteStopsBeforeTheRotation) {
    OPFORGE_SKIP_ON_WINDOWS("the full disk is made with ulimit -f");
    dir.write("quorvane.inc", "previous\n");
    auto result = run_program(dir.path, "", "trap '' XFSZ; ulimit -f 1");
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "quorvane.tmp: File too large\n");
    EXPECT_EQ(dir.read("quorvane.inc"), "previous\n");
    EXPECT_FALSE(exists("quorvane.old"));
    EXPECT_EQ(dir.read("quorvane.tmp").size(), 512u);
}

// "Done." that cannot be written leaves the caller untold although the tables are
// installed: the run fails with the reason.
TEST_F(Program, DoneThatCannotBeWrittenFailsTheRun) {
    OPFORGE_SKIP_ON_WINDOWS("the broken standard outputs are made with bash and a full device");
#ifndef _WIN32
    testing::TempDir devices;
    const fs::path full = devices.path / "full";
    const bool have_full = testing::make_device(full, "full");
    const std::string to_full = ">'" + full.string() + "'";
    struct Case {
        const char* what;
        std::string redirect;
        const char* err;
    };
    const Case cases[] = {
        {"a full disk", to_full, "standard output: No space left on device\n"},
        {"closed", ">&-", "standard output: Bad file descriptor\n"},
        {"a pipe whose reader is gone", "| true", "standard output: Broken pipe\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.redirect == to_full && !have_full) continue;
        fs::remove(dir.path / "quorvane.inc");
        dir.write("quorvane.inc", "previous\n");
        // The reader of the pipe is gone before the program starts.
        testing::write_file(dir.path.string() + ".sh", "cd '" + dir.path.string() + "' && { sleep 0.2; exec '" OPFORGE_BINARY
                                                       "' 2>'" + dir.path.string() + ".err'; } " + c.redirect +
                                                       "\nexit ${PIPESTATUS[0]}\n");
        int raw = std::system(("bash '" + dir.path.string() + ".sh'").c_str());
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1);
        EXPECT_EQ(testing::read_file(dir.path.string() + ".err"), c.err);
        EXPECT_NE(dir.read("quorvane.inc").find("NOP"), std::string::npos) << "the tables were not installed";
        EXPECT_EQ(dir.read("quorvane.old"), "previous\n");
        fs::remove(dir.path.string() + ".err");
        fs::remove(dir.path.string() + ".sh");
    }
    if (!have_full) GTEST_SKIP() << "the full disk: " << testing::NO_DEVICE_OF_OUR_OWN;
#endif
}

}  // namespace
}  // namespace opforge
