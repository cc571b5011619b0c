// The built program itself, run in a copy of data/x86 as a user runs it, writes the
// committed quorvane.inc byte for byte. In the Windows build this runs opforge.exe,
// so the include file is the same on every platform (LF line ends included).
#include <gtest/gtest.h>

#include <filesystem>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

TEST(ShippedRun, ProgramWritesTheCommittedIncludeFile) {
    const fs::path data = fs::path(OPFORGE_SOURCE_DIR) / "data" / "x86";
    TempDir dir;
    for (const char* name : {"instr.key", "instr.ord", "instr.set"}) fs::copy_file(data / name, dir.path / name);
    ProgramResult run = run_program(dir.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    std::string written = dir.read("quorvane.inc");
    EXPECT_EQ(written.find('\r'), std::string::npos) << "a CR in the include file";
    EXPECT_TRUE(written == read_file(data / "quorvane.inc")) << "quorvane.inc differs from data/x86/quorvane.inc";
}

}  // namespace
}  // namespace opforge::testing
