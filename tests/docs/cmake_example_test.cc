// examples/cmake: a consumer project that regenerates quorvane.inc as a build step.
// It is built from a copy in a temporary directory, with the opforge of this build.
#include <gtest/gtest.h>

#include <filesystem>
#include <sstream>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

TEST(CMakeExample, RegeneratesTheIncludeFileWhenAnInputChanges) {
    TempDir dir;
    fs::path project = dir.path / "project", build = dir.path / "build", isa = project / "isa";
    fs::copy(source_dir() / "examples" / "cmake", project, fs::copy_options::recursive);
    fs::remove_all(project / "build");
    for (const char* generated : {"quorvane.inc", "quorvane.old", "quorvane.tmp"}) fs::remove(isa / generated);

    ShellResult configure = run_shell("cmake -S " + quoted(project) + " -B " + quoted(build) +
                                          " -DOPFORGE_EXECUTABLE=" + quoted(OPFORGE_BINARY),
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

    // A broken input fails the build with opforge's message and keeps the tables.
    std::string good = read_file(isa / "quorvane.inc");
    write_file(isa / "instr.set", read_file(isa / "instr.set") + "out e6:zz\n");
    ShellResult broken = run_shell(build_command, dir.path);
    EXPECT_NE(broken.status, 0);
    EXPECT_NE(broken.output.find("can't find key zz"), std::string::npos) << broken.output;
    EXPECT_EQ(read_file(isa / "quorvane.inc"), good);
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
