// `cmake --install` into a temporary prefix: the program, the manual page, the format
// reference and the shipped instruction set land where the layout says, and the
// installed program compiles the installed data to the same bytes as the built one
// compiles the source.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const char* const INSTR_FILES[] = {"instr.key", "instr.ord", "instr.set"};

// The include file that the program at `program` writes for the files in `from`.
std::string compile_copy(const fs::path& program, const fs::path& from, ShellResult& run) {
    TempDir work;
    for (const char* name : INSTR_FILES) fs::copy_file(from / name, work.path / name);
    run = run_shell("cd " + quoted(work.path) + " && " + quoted(program), work.path);
    return work.read("quorvane.inc");
}

TEST(Install, PutsProgramManualAndDataInPlaceAndTheyWork) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix;
    ShellResult install =
        run_shell("cmake --install " + quoted(build_dir()) + " --prefix " + quoted(prefix.path), prefix.path);
    ASSERT_EQ(install.status, 0) << install.output;

    fs::path program = prefix.path / "bin" / "opforge";
    fs::path manual = prefix.path / "share" / "man" / "man1" / "opforge.1";
    fs::path data = prefix.path / "share" / "opforge" / "x86";
    ASSERT_TRUE(fs::exists(program));
    EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none);
    EXPECT_EQ(read_file(manual), read_file(fs::path(OPFORGE_MANUAL_DIR) / "opforge.1"));
    EXPECT_EQ(read_file(prefix.path / "share" / "doc" / "opforge" / "format.md"),
              read_file(source_dir() / "docs" / "format.md"));
    for (const char* name : INSTR_FILES)
        EXPECT_EQ(read_file(data / name), read_file(source_dir() / "data" / "x86" / name)) << name;

    ShellResult installed_run, built_run;
    std::string installed = compile_copy(program, data, installed_run);
    std::string built = compile_copy(OPFORGE_BINARY, source_dir() / "data" / "x86", built_run);
    EXPECT_EQ(installed_run.status, 0) << installed_run.output;
    EXPECT_NE(installed_run.output.find("Done.\n"), std::string::npos) << installed_run.output;
    EXPECT_NE(installed.find("end_mnlist label near"), std::string::npos);
    EXPECT_EQ(installed, built);
}

}  // namespace
}  // namespace opforge::testing
