// examples/cmake: a consumer project that regenerates quorvane.inc as a build step.
// It is built from a copy in a temporary directory, with the opforge of this build.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

TEST(CMakeExample, RegeneratesTheIncludeFileWhenAnInputChanges) {
    OPFORGE_SKIP_ON_WINDOWS("builds the example with the host's cmake through a POSIX shell");
    TempDir dir;
    fs::path project = dir.path / "project", build = dir.path / "build", isa = project / "isa";
    fs::copy(source_dir() / "examples" / "cmake", project, fs::copy_options::recursive);
    fs::remove_all(project / "build");
    for (const char* generated : {"quorvane.inc", "quorvane.old", "quorvane.tmp"}) fs::remove(isa / generated);

    ShellResult configure = run_shell("cmake -S " + quoted(project) + " -B " + quoted(build) +
                                          " -DOPFORGE_EXECUTABLE=" + quoted(OPFORGE_BINARY) +
                                          " -DOPFORGE_DIFF_EXECUTABLE=" + quoted(OPFORGE_DIFF_BINARY),
                                      dir.path);
    ASSERT_EQ(configure.status, 0) << configure.output;
    const std::string build_command = "cmake --build " + quoted(build);

    ShellResult first = run_shell(build_command, dir.path);
    ASSERT_EQ(first.status, 0) << first.output;
    std::string generated = read_file(isa / "quorvane.inc");
    EXPECT_NE(generated.find("\tmne ADD\t; ofs=0h\n"), std::string::npos);

    ShellResult again = run_shell(build_command, dir.path);
    ASSERT_EQ(again.status, 0) << again.output;
    EXPECT_EQ(again.output.find("Generating quorvane.inc"), std::string::npos) << "regenerated without a change";

    write_file(isa / "instr.set", read_file(isa / "instr.set") + "hlt f4.\n");
    ShellResult changed = run_shell(build_command, dir.path);
    ASSERT_EQ(changed.status, 0) << changed.output;
    EXPECT_NE(read_file(isa / "quorvane.inc").find("\tmne HLT\t"), std::string::npos);
    EXPECT_EQ(read_file(isa / "quorvane.old"), generated);
    // The build prints what the edit changed.
    EXPECT_NE(changed.output.find("\nF4  db 0f4h -> hlt (8086) (and 9 prefixed forms)\n"), std::string::npos) << changed.output;
    EXPECT_NE(changed.output.find("\nhlt  refused (unknown mnemonic `hlt') -> F4\n"), std::string::npos) << changed.output;

    // A broken input fails the build with opforge's message and keeps the tables.
    std::string good = read_file(isa / "quorvane.inc");
    write_file(isa / "instr.set", read_file(isa / "instr.set") + "out e6:zz\n");
    ShellResult broken = run_shell(build_command, dir.path);
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("can't find key zz"), std::string::npos) << broken.output;
    EXPECT_EQ(read_file(isa / "quorvane.inc"), good);
}

// Regression: two build trees of one project (two presets, a debug and a release
// build) regenerate the same isa/ directory at once; quorvane.inc went missing, or a
// build failed with "quorvane.tmp: File exists".
TEST(CMakeExample, TwoBuildTreesAtOnce) {
    OPFORGE_SKIP_ON_WINDOWS("builds the example with the host's cmake through a POSIX shell");
    TempDir dir;
    fs::path project = dir.path / "project", isa = project / "isa";
    fs::copy(source_dir() / "examples" / "cmake", project, fs::copy_options::recursive);
    fs::remove_all(project / "build");
    for (const char* generated : {"quorvane.inc", "quorvane.old", "quorvane.tmp"}) fs::remove(isa / generated);
    const fs::path trees[] = {dir.path / "build-1", dir.path / "build-2"};
    for (const fs::path& tree : trees) {
        ShellResult configure = run_shell("cmake -S " + quoted(project) + " -B " + quoted(tree) +
                                              " -DOPFORGE_EXECUTABLE=" + quoted(OPFORGE_BINARY),
                                          dir.path);
        ASSERT_EQ(configure.status, 0) << configure.output;
    }
    const std::string base_set = read_file(isa / "instr.set");
    const char* variable = std::getenv("OPFORGE_CMAKE_ROUNDS");
    const int rounds = variable && std::atoi(variable) > 0 ? std::atoi(variable) : 3;
    std::string previous = "<missing>";
    for (int round = 0; round < rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        // Every round changes the input, so that both trees are out of date.
        write_file(isa / "instr.set", base_set + (round % 2 ? "hlt f4.\n" : "cli fa.\n"));
        std::string both;
        for (int i = 0; i < 2; ++i)
            both += "(cmake --build " + quoted(trees[i]) + " >" + quoted(dir.path / ("log-" + std::to_string(i))) +
                    " 2>&1; echo $? >" + quoted(dir.path / ("status-" + std::to_string(i))) + ") & ";
        ShellResult built = run_shell(both + "wait", dir.path);
        ASSERT_EQ(built.status, 0) << built.output;
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(read_file(dir.path / ("status-" + std::to_string(i))), "0\n")
                << read_file(dir.path / ("log-" + std::to_string(i)));

        TempDir clean;
        for (const char* input : {"instr.key", "instr.ord", "instr.set"}) fs::copy(isa / input, clean.path / input);
        ASSERT_EQ(run_program(clean.path).status, 0);
        std::string expected = clean.read("quorvane.inc");
        EXPECT_EQ(read_file(isa / "quorvane.inc"), expected);
        // The second tree found the tables new, or made them again over the first's.
        std::string old = read_file(isa / "quorvane.old");
        EXPECT_TRUE(old == previous || old == expected) << "quorvane.old: " << old.substr(0, 200);
        EXPECT_FALSE(fs::exists(isa / "quorvane.tmp"));
        previous = expected;
        if (::testing::Test::HasFailure()) return;
    }
}

// The README quotes the example's rules; every quoted line must still be in it.
TEST(CMakeExample, ReadmeQuotesTheExampleAsItIs) {
    std::string readme = read_file(source_dir() / "README.md");
    std::string example = read_file(source_dir() / "examples" / "cmake" / "CMakeLists.txt");
    size_t start = readme.find("```cmake\n");
    ASSERT_NE(start, std::string::npos);
    start += 9;
    std::istringstream quoted(readme.substr(start, readme.find("```", start) - start));
    int lines = 0;
    for (std::string line; std::getline(quoted, line); ++lines)
        EXPECT_NE(example.find(line + "\n"), std::string::npos) << "not in examples/cmake: " << line;
    EXPECT_GT(lines, 5);
}

}  // namespace
}  // namespace opforge::testing
