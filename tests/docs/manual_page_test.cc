// The manual pages: every page must render without a single groff warning, and what
// opforge(1) promises must match the program.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

// The page as configured with the version, as it is installed.
const fs::path MANUAL = fs::path(OPFORGE_MANUAL_DIR) / "opforge.1";

// Every installed page, as configured with the version.
TEST(ManualPages, RenderWithoutWarnings) {
    OPFORGE_SKIP_ON_WINDOWS("renders the page with the host's groff");
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    for (const auto& entry : fs::directory_iterator(OPFORGE_MANUAL_DIR)) {
        std::string name = entry.path().filename().string();
        TempDir scratch;
        ShellResult lint = run_shell("groff -man -ww -z " + quoted(entry.path()), scratch.path);
        EXPECT_EQ(lint.status, 0) << name;
        EXPECT_EQ(lint.output, "") << name;
    }
}

// The plain text of the rendered page, without overstrikes and with hyphenation off,
// so that phrases can be searched for.
std::string rendered_text(const fs::path& scratch) {
    ShellResult page = run_shell("groff -man -Tascii -P-cbou -rHY=0 -rLL=200n " + quoted(MANUAL), scratch);
    EXPECT_EQ(page.status, 0) << page.output;
    return std::regex_replace(page.output, std::regex(" +"), " ");
}

TEST(ManualPage, HasTheSectionsAndFilesOfTheProgram) {
    OPFORGE_SKIP_ON_WINDOWS("renders the page with the host's groff");
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    TempDir scratch;
    std::string page = rendered_text(scratch.path);
    for (const char* text : {"NAME", "SYNOPSIS", "DESCRIPTION", "FILES", "EXIT STATUS", "DIAGNOSTICS", "EXAMPLES",
                             "instr.key", "instr.ord", "instr.set", "quorvane.tmp", "quorvane.inc", "quorvane.old",
                             "takes no arguments", "Done.", "Line 3 of `instr.set': can't find key zz"})
        EXPECT_NE(page.find(text), std::string::npos) << text;
}

// The page's minimal example is a transcript: run it.
TEST(ManualPage, MinimalExampleWorksAsShown) {
    OPFORGE_SKIP_ON_WINDOWS("renders the page with the host's groff");
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    TempDir work;
    std::string page = rendered_text(work.path.string() + ".page");
    std::smatch example;
    ASSERT_TRUE(std::regex_search(page, example,
                                  std::regex(R"(\$ cat instr.key\n ?(.*)\n ?\$ cat instr.ord\n ?\$ cat instr.set\n ?(.*)\n)")))
        << page;
    std::string key = example[1], set = example[2];
    // The rendering squeezed runs of blanks; the key file keeps its two.
    work.write("instr.key", std::regex_replace(key, std::regex("^(\\S+) "), "$1  ") + "\n");
    work.write("instr.ord", "");
    work.write("instr.set", set + "\n");
    ProgramResult run = run_program(work.path);
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_NE(work.read("quorvane.inc").find("\tmne NOP\t; ofs=0h\n\t variant 090h, 0\n"), std::string::npos);
}

}  // namespace
}  // namespace opforge::testing
