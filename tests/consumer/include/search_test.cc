// Which include file the programs read: -i FILE, else quorvane.inc in the current
// directory, else the x86 tables installed beside the programs. Each program is run
// from a copy laid out as an installation (bin/ and share/opforge/x86/), so that the
// search from the program's own file is what is tested, in a Windows build too.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const std::string SHIPPED_INCLUDE = read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");

struct Installed {
    TempDir prefix, work;
    fs::path disasm, assembler;
    Installed(bool with_tables) {
        fs::create_directories(prefix.path / "bin");
        disasm = prefix.path / "bin" / fs::path(OPFORGE_DISASM_BINARY).filename();
        assembler = prefix.path / "bin" / fs::path(OPFORGE_ASM_BINARY).filename();
        fs::copy_file(OPFORGE_DISASM_BINARY, disasm);
        fs::copy_file(OPFORGE_ASM_BINARY, assembler);
        if (with_tables) {
            fs::create_directories(prefix.path / "share" / "opforge" / "x86");
            prefix.write("share/opforge/x86/quorvane.inc", SHIPPED_INCLUDE);
        }
    }
    fs::path tables() const { return (prefix.path / "share" / "opforge" / "x86" / "quorvane.inc").lexically_normal(); }
};

TEST(IncludeSearch, NamedThenCurrentDirectoryThenInstalledTables) {
    Installed installed(true);
    const std::string tables = installed.tables().string();
    installed.work.write("mine.inc", SHIPPED_INCLUDE);
    const struct {
        const char* args;
        bool local;  // a quorvane.inc in the current directory
        std::string note;
    } rows[] = {
        {"-v -i mine.inc", true, "tables: mine.inc (named with -i)"},
        {"-v", true, "tables: quorvane.inc (in the current directory)"},
        {"--verbose", false, "tables: " + tables + " (the installed x86 tables)"},
    };
    for (const auto& row : rows) {
        fs::remove(installed.work.path / "quorvane.inc");
        if (row.local) installed.work.write("quorvane.inc", SHIPPED_INCLUDE);
        ProgramResult disasm = run_binary(installed.disasm, installed.work.path, std::string(row.args) + " -x 90");
        EXPECT_EQ(disasm.status, 0) << row.args << ": " << disasm.err;
        EXPECT_EQ(disasm.out, "0100 90             nop\n") << row.args;
        EXPECT_EQ(disasm.err, "opforge-disasm: " + row.note + "\n") << row.args;
        ProgramResult assembled = run_binary(installed.assembler, installed.work.path, std::string(row.args) + " -e nop");
        EXPECT_EQ(assembled.status, 0) << row.args << ": " << assembled.err;
        EXPECT_EQ(assembled.out, "0100 90             nop\n") << row.args;
        EXPECT_EQ(assembled.err, "opforge-asm: " + row.note + "\n") << row.args;
    }
    // Without -v nothing is said.
    EXPECT_EQ(run_binary(installed.disasm, installed.work.path, "-x 90").err, "");
}

TEST(IncludeSearch, WithoutAnyIncludeFileSaysWhereItLookedAndWhatToRun) {
    Installed installed(false);
    const std::pair<fs::path, const char*> runs[] = {{installed.disasm, "-x 90"}, {installed.assembler, "-e nop"}};
    for (const auto& [program, args] : runs) {
        ProgramResult r = run_binary(program, installed.work.path, args);
        std::string name = program.stem().string();
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(r.err, name + ": no include file: there is no quorvane.inc in the current directory, and no "
                                "installed x86 tables at " +
                             installed.tables().string() +
                             "\nName one with -i FILE, or make quorvane.inc here: run opforge in a directory that "
                             "holds instr.key, instr.ord and instr.set.\n")
            << name;
    }
}

// Where the system does not tell a program its own file (no /proc), it looks where
// the build installs the tables. Run in a mount namespace of its own, with /proc
// hidden and a copy of the tables mounted at that place.
TEST(IncludeSearch, WithoutProcTheInstalledPlaceIsSearched) {
    OPFORGE_SKIP_ON_WINDOWS("/proc and mount namespaces are Linux ones");
#ifndef _WIN32
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer itself reads /proc";
#endif
    if (::geteuid() != 0) GTEST_SKIP() << "hiding /proc in a mount namespace needs root";
    if (std::system("unshare -m true 2>/dev/null") != 0) GTEST_SKIP() << "unshare -m is not allowed here";
    TempDir work, tables;
    tables.write("quorvane.inc", SHIPPED_INCLUDE);
    // The place is made inside the namespace only: a tmpfs hides the deepest
    // directory of it that exists, which must not be one the shell needs.
    const fs::path place = OPFORGE_INSTALLED_TABLES;
    fs::path existing = place;
    while (!fs::exists(existing)) existing = existing.parent_path();
    if (std::distance(existing.begin(), existing.end()) < 4)
        GTEST_SKIP() << "the tables' place " << place << " lies in " << existing << ", too near the root to hide";
    const std::string script = "unshare -m sh -c \"mount -t tmpfs none " + existing.string() + " && mkdir -p " +
                               place.string() + " && mount --bind " + tables.path.string() + " " + place.string() +
                               " && mount -t tmpfs none /proc && " OPFORGE_DISASM_BINARY " -v -x 90\"";
    ProgramResult run = run_binary("/bin/sh", work.path, "-c '" + script + "'");
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "0100 90             nop\n");
    EXPECT_EQ(run.err, "opforge-disasm: tables: " + (place / "quorvane.inc").string() + " (the installed x86 tables)\n");
#endif
}

}  // namespace
}  // namespace opforge::testing
