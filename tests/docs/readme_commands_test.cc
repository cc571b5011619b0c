// The README's first two commands: the first builds the programs without the test
// suite, so that it needs no GoogleTest; the second is the one CI runs.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

// The first sh block of the README, its lines.
std::string first_commands() {
    std::string readme = read_file(source_dir() / "README.md");
    size_t open = readme.find("```sh\n");
    EXPECT_NE(open, std::string::npos);
    size_t first = open + 6;
    return readme.substr(first, readme.find("```\n", first) - first);
}

TEST(ReadmeCommands, CiRunsTheSecondCommand) {
    std::string commands = first_commands();
    size_t second = commands.find('\n') + 1;
    std::string test_command = commands.substr(second, commands.find('\n', second) - second);
    EXPECT_NE(test_command.find("ctest --test-dir build"), std::string::npos) << test_command;
    EXPECT_NE(read_file(source_dir() / ".ci" / "run").find("\n" + test_command + "\n"), std::string::npos)
        << test_command;
}

// The first command's configuration succeeds where GoogleTest cannot be found.
TEST(ReadmeCommands, FirstCommandNeedsNoGoogleTest) {
    OPFORGE_SKIP_ON_WINDOWS("runs the host's cmake through a POSIX shell");
    std::string commands = first_commands();
    std::string build_command = commands.substr(0, commands.find('\n'));
    std::string configure = build_command.substr(0, build_command.find(" && "));
    ASSERT_EQ(configure, "cmake -S . -B build -DOPFORGE_TESTS=OFF");
    TempDir build;
    ShellResult configured =
        run_shell("cmake -S " + quoted(source_dir()) + " -B " + quoted(build.path) +
                      " -DOPFORGE_TESTS=OFF -DCMAKE_DISABLE_FIND_PACKAGE_GTest=ON -DCMAKE_DISABLE_FIND_PACKAGE_GTEST=ON",
                  build.path);
    EXPECT_EQ(configured.status, 0) << configured.output;
    EXPECT_FALSE(fs::exists(build.path / "tests")) << configured.output;
}

}  // namespace
}  // namespace opforge::testing
