// The examples of opforge-disasm and opforge-asm, in the README and in their manual
// pages, print what they show. Each "$ command" of an example runs in a directory
// that holds the shipped include file (also as data/x86/quorvane.inc, beside the
// set's other files), a boot.asm and
// an empty program.com for the commands that name them; its output must be the lines
// that follow it, up to the next "$" line or the end of the example.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <regex>
#include <set>
#include <utility>
#include <sstream>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

struct ExampleDir : TempDir {
    ExampleDir() {
        std::string include = read_file(source_dir() / "data" / "x86" / "quorvane.inc");
        write("quorvane.inc", include);
        fs::create_directories(path / "data" / "x86");
        write("data/x86/quorvane.inc", include);
        for (const char* name : {"instr.key", "instr.ord", "instr.set", "accepted.txt"})
            write(std::string("data/x86/") + name, read_file(source_dir() / "data" / "x86" / name));
        write("boot.asm", "cli\n");
        write("program.com", "");
    }
};

// A command that is one of the two programs with plain arguments runs without a
// shell, so that it runs in a Windows build too; anything else needs /bin/sh, and a
// Windows build passes over it (false).
bool run_example(const std::string& command, const ExampleDir& dir, ShellResult& result) {
    for (const auto& [name, binary] : {std::pair<std::string, fs::path>{"opforge-disasm ", OPFORGE_DISASM_BINARY},
                                       std::pair<std::string, fs::path>{"opforge-asm ", OPFORGE_ASM_BINARY}}) {
        if (command.rfind(name, 0) == 0 && command.find_first_of("|<>'") == std::string::npos) {
            ProgramResult r = run_binary(binary, dir.path, command.substr(name.size()));
            result = {r.status, r.out + r.err};
            return true;
        }
    }
#ifdef _WIN32
    std::printf("not on Windows: needs a POSIX shell: %s\n", command.c_str());
    return false;
#else
    result = run_shell("cd " + quoted(dir.path) + " && PATH=" + quoted(build_dir()) + ":$PATH && " + command, dir.path);
    return true;
#endif
}

// Runs every command of the example; returns how many there were.
int check_example(const std::string& example, const std::string& where, const ExampleDir& dir) {
    std::istringstream lines(example);
    std::string line, command, expected;
    int commands = 0;
    auto run_pending = [&] {
        if (command.empty()) return;
        ShellResult run;
        if (run_example(command, dir, run)) {
            EXPECT_EQ(run.status, 0) << where << ": " << command << "\n" << run.output;
            EXPECT_EQ(run.output, expected) << where << ": " << command;
        }
        ++commands;
        command.clear();
        expected.clear();
    };
    while (std::getline(lines, line)) {
        if (line.rfind("$ ", 0) == 0) {
            run_pending();
            command = line.substr(2);
        } else if (!command.empty()) {
            expected += line + "\n";
        }
    }
    run_pending();
    return commands;
}

// The transcripts of the heading's section, one after the other: its fenced blocks that
// begin with a "$ " line, without their fences.
std::string readme_example(const std::string& heading) {
    std::string readme = read_file(source_dir() / "README.md");
    size_t section = readme.find("\n" + heading + "\n");
    EXPECT_NE(section, std::string::npos) << heading;
    size_t end = readme.find("\n## ", section + 1);
    std::string blocks;
    for (size_t open = readme.find("```", section); open < end; open = readme.find("```", open)) {
        size_t first = readme.find('\n', open) + 1;
        size_t close = readme.find("```\n", first);
        if (readme.compare(first, 2, "$ ") == 0) blocks += readme.substr(first, close - first);
        open = close + 4;
    }
    return blocks;
}

TEST(ConsumerDocs, ReadmeExamplesPrintWhatTheyShow) {
    const struct {
        const char* heading;
        int commands;
    } sections[] = {
        {"## Assembling with the tables: opforge-asm", 3},
        {"## Seeing what the disassembler shows", 5},
        {"## The maintainer's workbench: opforge-map, opforge-diff, opforge-check", 5},
    };
    for (const auto& section : sections) {
        ExampleDir dir;
        EXPECT_EQ(check_example(readme_example(section.heading), section.heading, dir), section.commands)
            << section.heading;
    }
}

// The EXAMPLES section of a rendered manual page, each line without its indent.
std::string page_example(const std::string& page, const fs::path& scratch) {
    ShellResult rendered =
        run_shell("groff -man -Tascii -P-cbou -rLL=200n " + quoted(fs::path(OPFORGE_MANUAL_DIR) / page), scratch);
    EXPECT_EQ(rendered.status, 0) << rendered.output;
    size_t from = rendered.output.find("\nEXAMPLES\n"), to = rendered.output.find("\nSEE ALSO\n", from);
    EXPECT_NE(from, std::string::npos) << page;
    std::istringstream lines(rendered.output.substr(from, to - from));
    std::string line, example;
    while (std::getline(lines, line)) {
        size_t text = line.find_first_not_of(' ');
        if (text != std::string::npos && line != "EXAMPLES") example += line.substr(text) + "\n";
    }
    return example;
}

TEST(ConsumerDocs, ManualPageExamplesPrintWhatThePagesShow) {
    OPFORGE_SKIP_ON_WINDOWS("renders the page with the host's groff");
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    const struct {
        const char* page;
        int commands;
    } pages[] = {{"opforge-asm.1", 3}, {"opforge-disasm.1", 7}};
    for (const auto& page : pages) {
        ExampleDir dir;
        EXPECT_EQ(check_example(page_example(page.page, dir.path.string() + ".page"), page.page, dir), page.commands)
            << page.page;
        if (std::string(page.page) == "opforge-asm.1") {
            EXPECT_EQ(dir.read("boot.bin"), "\xFA");
        }
    }
}

// The options that a text names: each "-x" or "--name" at the start of a line of the
// part from `from' to `to', after the indent, also the second one of "-v, --verbose".
std::set<std::string> options_named(const std::string& text, const std::string& from, const std::string& to) {
    size_t begin = text.find(from), end = text.find(to, begin + from.size());
    EXPECT_NE(begin, std::string::npos) << from;
    std::set<std::string> names;
    static const std::regex option("^ +(-[-a-z]+)(, (--[a-z]+))?");
    std::istringstream lines(text.substr(begin, end - begin));
    for (std::string line; std::getline(lines, line);) {
        std::smatch match;
        if (!std::regex_search(line, match, option)) continue;
        names.insert(match[1]);
        if (match[3].matched) names.insert(match[3]);
    }
    return names;
}

// --help and the manual page list the same options.
TEST(ConsumerDocs, HelpAndManualPageListTheSameOptions) {
    OPFORGE_SKIP_ON_WINDOWS("renders the page with the host's groff");
    if (!have_program("groff")) GTEST_SKIP() << "groff is not installed";
    for (const auto& [page, binary] : {std::pair<std::string, fs::path>{"opforge-disasm.1", OPFORGE_DISASM_BINARY},
                                       std::pair<std::string, fs::path>{"opforge-asm.1", OPFORGE_ASM_BINARY}}) {
        TempDir dir;
        ShellResult rendered = run_shell(
            "groff -man -Tascii -P-cbou -rLL=200n " + quoted(fs::path(OPFORGE_MANUAL_DIR) / page), dir.path);
        ProgramResult help = run_binary(binary, dir.path, "--help");
        std::set<std::string> in_help = options_named(help.out, "\n\n", "\n\n");
        EXPECT_GE(in_help.size(), 5u) << help.out;
        EXPECT_EQ(options_named(rendered.output, "\nOPTIONS\n", "\n\nEXIT STATUS"),
                  in_help) << page;
    }
}

}  // namespace
}  // namespace opforge::testing
