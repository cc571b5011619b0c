// The format reference (docs/format.md) against the program: every example in it is
// cut from a fixture directory under docs/examples, every fixture runs as its
// `expected` file says, and every message the program can raise is documented.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/messages.h"
#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path EXAMPLES = source_dir() / "docs" / "examples";

// A fenced block of the reference with the fixture file it claims to come from.
struct Example {
    int line = 0;          // line of the opening fence in format.md
    std::string fixture;   // directory under docs/examples
    std::string file;      // a file of it, or quorvane.inc for the generated output
    std::string text;      // the block's lines, each with its line end
};

// Every fenced block must be preceded, on the line just before its fence, by
// "<!-- example: <fixture>/<file> -->"; a block without one is reported with an
// empty fixture, so that nothing in the reference escapes the check.
std::vector<Example> examples_of(const std::string& markdown) {
    static const std::regex marker(R"(^<!-- example: ([A-Za-z0-9_.-]+)/([A-Za-z0-9_.-]+) -->$)");
    std::vector<std::string> lines;
    std::istringstream in(markdown);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    std::vector<Example> found;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].rfind("```", 0) != 0) continue;
        Example example;
        example.line = static_cast<int>(i + 1);
        std::smatch match;
        if (i > 0 && std::regex_match(lines[i - 1], match, marker)) {
            example.fixture = match[1];
            example.file = match[2];
        }
        size_t end = i + 1;
        while (end < lines.size() && lines[end].rfind("```", 0) != 0) example.text += lines[end++] + "\n";
        found.push_back(example);
        i = end;
    }
    return found;
}

struct FixtureRun {
    int status = -1;
    std::string out, err;
    std::map<std::string, std::string> files;  // the directory's files after the run
};

// Runs opforge on a copy of the fixture directory.
FixtureRun run_fixture(const std::string& name) {
    TempDir dir;
    fs::copy(EXAMPLES / name, dir.path, fs::copy_options::recursive);
    fs::remove(dir.path / "expected");
    ProgramResult result = run_program(dir.path);
    FixtureRun run{result.status, result.out, result.err, {}};
    for (const auto& entry : fs::directory_iterator(dir.path))
        if (entry.is_regular_file()) run.files[entry.path().filename().string()] = read_file(entry.path());
    return run;
}

std::vector<std::string> fixture_names() {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(EXAMPLES))
        if (entry.is_directory()) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

const std::string& reference() {
    static const std::string text = read_file(source_dir() / "docs" / "format.md");
    return text;
}

const std::map<std::string, FixtureRun>& all_runs() {
    static const std::map<std::string, FixtureRun> runs = [] {
        std::map<std::string, FixtureRun> result;
        for (const std::string& name : fixture_names()) result[name] = run_fixture(name);
        return result;
    }();
    return runs;
}

// `expected` holds "status N", a line end, and then the exact standard error.
TEST(FormatExamples, EveryFixtureRunsAsItsExpectedFileSays) {
    ASSERT_FALSE(all_runs().empty());
    for (const auto& [name, run] : all_runs()) {
        SCOPED_TRACE(name);
        std::string expected = read_file(EXAMPLES / name / "expected");
        ASSERT_NE(expected, "<missing>");
        size_t end = expected.find('\n');
        ASSERT_NE(end, std::string::npos);
        EXPECT_EQ("status " + std::to_string(run.status), expected.substr(0, end));
        EXPECT_EQ(run.err, in_system_words(expected.substr(end + 1)));
        EXPECT_EQ(run.out, run.status == 0 ? "Done.\n" : "");
        // A run that fails never installs a new include file.
        if (run.status != 0) {
            std::string before = read_file(EXAMPLES / name / "quorvane.inc");
            EXPECT_EQ(run.files.count("quorvane.inc") ? run.files.at("quorvane.inc") : "<missing>", before);
        }
    }
}

TEST(FormatExamples, EveryExampleIsCutFromItsFixture) {
    std::vector<Example> examples = examples_of(reference());
    ASSERT_GT(examples.size(), 10u);
    std::set<std::string> quoted_fixtures;
    for (const Example& example : examples) {
        SCOPED_TRACE("format.md:" + std::to_string(example.line));
        ASSERT_FALSE(example.fixture.empty()) << "a fenced block without its example marker";
        ASSERT_FALSE(example.text.empty());
        auto run = all_runs().find(example.fixture);
        ASSERT_NE(run, all_runs().end()) << "no fixture " << example.fixture;
        std::string source = example.file == "quorvane.inc" ? run->second.files.at("quorvane.inc")
                                                            : read_file(EXAMPLES / example.fixture / example.file);
        EXPECT_NE(source.find(example.text), std::string::npos)
            << example.fixture << "/" << example.file << " does not hold:\n" << example.text;
        quoted_fixtures.insert(example.fixture);
    }
    // The walk-through fixture must be quoted, or the reference lost its main example.
    EXPECT_TRUE(quoted_fixtures.count("tour"));
}

TEST(FormatExamples, ExampleExtractionSeesMarkersAndUnmarkedBlocks) {
    std::vector<Example> found = examples_of(
        "text\n<!-- example: tour/instr.set -->\n```\nnop 90.\n```\n\n```\nloose\n```\n");
    ASSERT_EQ(found.size(), 2u);
    EXPECT_EQ(found[0].fixture, "tour");
    EXPECT_EQ(found[0].file, "instr.set");
    EXPECT_EQ(found[0].text, "nop 90.\n");
    EXPECT_EQ(found[0].line, 3);
    EXPECT_TRUE(found[1].fixture.empty());
    EXPECT_EQ(found[1].text, "loose\n");
}

// Every message, notice and system-error text of opforge is in the reference, as
// the program writes it (a trailing line end shows there as an empty line). The
// consumer's programs are not opforge; their manual pages tell theirs.
TEST(FormatExamples, EveryMessageOfTheProgramIsDocumented) {
    for (const Message* message : ALL_MESSAGES) {
        std::string text = message->format;
        while (!text.empty() && text.back() == '\n') text.pop_back();
        // The name of an input file is no text of its own.
        if (text == "%s") continue;
        EXPECT_NE(reference().find(text), std::string::npos) << "not in format.md: " << message->name;
    }
}

}  // namespace
}  // namespace opforge::testing
