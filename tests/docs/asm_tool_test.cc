// opforge-asm as a user meets it: the examples of its manual page print what the
// page shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path ASM_MANUAL = fs::path(OPFORGE_MANUAL_DIR) / "opforge-asm.1";

// Each "$ command" of EXAMPLES is run where quorvane.inc is the shipped one, and
// its output must be the lines the page shows under it.
TEST(AsmManualPage, ExamplesPrintWhatThePageShows) {
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    TempDir work;
    fs::copy_file(source_dir() / "data" / "x86" / "quorvane.inc", work.path / "quorvane.inc");
    work.write("boot.asm", "cli\n");
    ShellResult page = run_shell("groff -man -Tascii -P-cbou -rLL=200n " + quoted(ASM_MANUAL), work.path);
    ASSERT_EQ(page.status, 0);
    size_t from = page.output.find("EXAMPLES\n"), to = page.output.find("SEE ALSO");
    ASSERT_NE(from, std::string::npos);
    std::istringstream block(page.output.substr(from, to - from));
    std::string line, command, expected;
    int commands = 0;
    auto run_pending = [&] {
        if (command.empty()) return;
        ShellResult run = run_shell("cd " + quoted(work.path) + " && PATH=" + quoted(build_dir()) + ":$PATH && " +
                                        command, work.path);
        EXPECT_EQ(run.status, 0) << command;
        EXPECT_EQ(run.output, expected) << command;
        ++commands;
    };
    while (std::getline(block, line)) {
        size_t text = line.find_first_not_of(' ');
        if (text == std::string::npos || line == "EXAMPLES") continue;
        line.erase(0, text);
        if (line.rfind("$ ", 0) == 0) {
            run_pending();
            command = line.substr(2);
            expected.clear();
        } else {
            expected += line + "\n";
        }
    }
    run_pending();
    EXPECT_EQ(commands, 3);
    EXPECT_EQ(work.read("boot.bin"), "\xFA");
}

}  // namespace
}  // namespace opforge::testing
