// The lock of a directory's output phase, as the program takes it, held by this
// process: a run in that directory waits, tells why once the wait is long, and
// finishes when the lock is released. On Windows this is the named mutex of the
// directory, on POSIX systems flock on the directory.
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <thread>

#include "base/platform.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

TEST(DirectoryLock, ARunWaitsForTheLockHeldElsewhere) {
    TempDir dir;
    dir.write("instr.key", "a OP_A\n");
    dir.write("instr.ord", "");
    dir.write("instr.set", "nop 90.\n");
    dir.write("quorvane.inc", "previous include file\n");

    // The lock is taken on the current directory; it stays with the object.
    fs::path here = fs::current_path();
    fs::current_path(dir.path);
    auto held = std::make_unique<DirectoryLock>([] {});
    fs::current_path(here);

    ProgramResult run;
    std::thread runner([&] { run = run_program(dir.path, "", "", 60); });
    // The run's standard error is written to a file beside the directory; its notice
    // shows that the run has reached the lock and waits.
    const fs::path err = dir.path.string() + ".stderr";
    const std::string notice = "opforge: waiting for another run in this directory to finish\n";
    // (Read raw: on Windows its line ends in CR LF.)
    const std::string notice_line = notice.substr(0, notice.size() - 1);
    bool told = false;
    for (auto start = std::chrono::steady_clock::now(); !told && std::chrono::steady_clock::now() - start < 20s;) {
        std::this_thread::sleep_for(20ms);
        told = read_file(err).rfind(notice_line, 0) == 0;
    }
    EXPECT_TRUE(told) << "no notice while the run waited";
    EXPECT_FALSE(fs::exists(dir.path / "quorvane.tmp")) << "written while the lock was held";
    held.reset();
    runner.join();

    EXPECT_EQ(run.status, 0);
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(run.err, notice);
    EXPECT_EQ(dir.read("quorvane.old"), "previous include file\n");
    EXPECT_NE(dir.read("quorvane.inc").find("mne NOP"), std::string::npos);
}

}  // namespace
}  // namespace opforge::testing
