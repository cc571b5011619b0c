// The documentation of opforge-disasm: the examples of the README print what they
// show.
#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

// A fresh directory that holds a copy of the shipped include file, like data/x86.
struct ShippedDir : TempDir {
    ShippedDir() { write("quorvane.inc", read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc")); }
};

// Each "$ opforge-disasm ..." line of a transcript, run beside the shipped include
// file, must print the lines that follow it up to the next "$" line or the end of
// the block.
void check_transcript(const std::string& block, const std::string& where) {
    std::istringstream lines(block);
    std::string line, command, expected;
    int checked = 0;
    auto run_pending = [&] {
        if (command.empty()) return;
        ShippedDir dir;
        ProgramResult r = run_binary(OPFORGE_DISASM_BINARY, dir.path, command);
        EXPECT_EQ(r.status, 0) << where << ": " << command << "\n" << r.err;
        EXPECT_EQ(r.out, expected) << where << ": " << command;
        ++checked;
        command.clear();
        expected.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("$ opforge-disasm", 0) == 0) {
            run_pending();
            command = line.substr(std::string("$ opforge-disasm").size());
        } else if (line.rfind("$ ", 0) == 0) {
            run_pending();
        } else if (!command.empty()) {
            expected += line + "\n";
        }
    }
    run_pending();
    EXPECT_GT(checked, 0) << where << " shows no run of opforge-disasm";
}

TEST(DisasmReadme, ExampleIsWhatTheProgramPrints) {
    std::string readme = read_file(OPFORGE_SOURCE_DIR "/README.md");
    size_t section = readme.find("## Seeing what the disassembler shows");
    ASSERT_NE(section, std::string::npos);
    size_t open = readme.find("```\n$ opforge-disasm", section);
    ASSERT_NE(open, std::string::npos);
    size_t close = readme.find("```\n", open + 4);
    check_transcript(readme.substr(open + 4, close - open - 4), "README");
}

}  // namespace
}  // namespace opforge::testing
