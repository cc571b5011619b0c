// `cmake --install` into a temporary prefix: the programs, the manual pages, the
// references and the shipped instruction set land where the layout says, and the
// installed programs work on the installed data: opforge compiles it to the same bytes
// as the built one compiles the source, and the two programs on its include file print
// what the README shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "docs/document_links.h"
#include "docs/shell.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const char* const INSTR_FILES[] = {"instr.key", "instr.ord", "instr.set"};

// Installs the build tree into prefix; false (with the failure recorded) if it fails.
bool install_into(const TempDir& prefix) {
    ShellResult install =
        run_shell("cmake --install " + quoted(build_dir()) + " --prefix " + quoted(prefix.path), prefix.path);
    EXPECT_EQ(install.status, 0) << install.output;
    return install.status == 0;
}

// The include file that the program at `program` writes for the files in `from`.
std::string compile_copy(const fs::path& program, const fs::path& from, ShellResult& run) {
    TempDir work;
    for (const char* name : INSTR_FILES) fs::copy_file(from / name, work.path / name);
    run = run_shell("cd " + quoted(work.path) + " && " + quoted(program), work.path);
    return work.read("quorvane.inc");
}

TEST(Install, PutsProgramsPagesReferencesAndDataInPlace) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix;
    ASSERT_TRUE(install_into(prefix));
    for (const char* name : {"opforge", "opforge-disasm", "opforge-asm"}) {
        fs::path program = prefix.path / "bin" / name;
        ASSERT_TRUE(fs::exists(program)) << name;
        EXPECT_NE(fs::status(program).permissions() & fs::perms::owner_exec, fs::perms::none) << name;
    }
    const fs::path manuals = OPFORGE_MANUAL_DIR;
    const struct {
        fs::path installed, source;
    } files[] = {
        {"share/man/man1/opforge.1", manuals / "opforge.1"},
        {"share/man/man1/opforge-disasm.1", manuals / "opforge-disasm.1"},
        {"share/man/man1/opforge-asm.1", manuals / "opforge-asm.1"},
        {"share/doc/opforge/docs/format.md", source_dir() / "docs" / "format.md"},
        {"share/doc/opforge/docs/operands.md", source_dir() / "docs" / "operands.md"},
        {"share/doc/opforge/docs/development.md", source_dir() / "docs" / "development.md"},
        {"share/doc/opforge/docs/benchmarks.md", source_dir() / "docs" / "benchmarks.md"},
        {"share/opforge/x86/instr.key", source_dir() / "data" / "x86" / "instr.key"},
        {"share/opforge/x86/instr.ord", source_dir() / "data" / "x86" / "instr.ord"},
        {"share/opforge/x86/instr.set", source_dir() / "data" / "x86" / "instr.set"},
        {"share/opforge/x86/quorvane.inc", source_dir() / "data" / "x86" / "quorvane.inc"},
        {"share/doc/opforge/README.md", source_dir() / "README.md"},
        {"share/doc/opforge/LICENSE", source_dir() / "LICENSE"},
        {"share/doc/opforge/copyright", source_dir() / "packaging" / "copyright"},
        {"share/bash-completion/completions/opforge", source_dir() / "completion" / "opforge.bash"},
        {"share/bash-completion/completions/opforge-asm", source_dir() / "completion" / "opforge.bash"},
    };
    for (const auto& file : files)
        EXPECT_EQ(read_file(prefix.path / file.installed), read_file(file.source)) << file.installed;
}

// The documents are installed as they lie in the source tree, README.md beside docs/,
// so that every link of the installed README and documents leads to a file and a
// heading of the installed tree.
TEST(Install, DocumentLinksLeadToInstalledFilesAndHeadings) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix;
    ASSERT_TRUE(install_into(prefix));
    int documents = 0, links = 0;
    for (const auto& entry : fs::recursive_directory_iterator(prefix.path / "share" / "doc" / "opforge")) {
        if (entry.path().extension() != ".md") continue;
        DocumentLinks found = check_links(entry.path());
        EXPECT_TRUE(found.broken.empty()) << entry.path() << ": " << ::testing::PrintToString(found.broken);
        ++documents;
        links += found.links;
    }
    EXPECT_GE(documents, 5);
    EXPECT_GT(links, 0);
}

// The release history's current entry names every program the release installs.
TEST(Install, ChangelogNamesEveryInstalledProgram) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix;
    ASSERT_TRUE(install_into(prefix));
    std::string changelog = read_file(prefix.path / "share" / "doc" / "opforge" / "changelog");
    std::string top = changelog.substr(0, changelog.find("\n -- "));
    int programs = 0;
    for (const auto& entry : fs::directory_iterator(prefix.path / "bin")) {
        std::string name = entry.path().stem().string();
        EXPECT_TRUE(std::regex_search(top, std::regex("(^|[\\s,])" + name + "([\\s,.]|$)"))) << name;
        ++programs;
    }
    EXPECT_GE(programs, 3);
}

TEST(Install, InstalledProgramsWorkOnTheInstalledData) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix;
    ASSERT_TRUE(install_into(prefix));
    fs::path bin = prefix.path / "bin", data = prefix.path / "share" / "opforge" / "x86";

    ShellResult installed_run, built_run;
    std::string installed = compile_copy(bin / "opforge", data, installed_run);
    std::string built = compile_copy(OPFORGE_BINARY, source_dir() / "data" / "x86", built_run);
    EXPECT_EQ(installed_run.status, 0) << installed_run.output;
    EXPECT_NE(installed_run.output.find("Done.\n"), std::string::npos) << installed_run.output;
    EXPECT_NE(installed.find("end_mnlist label near"), std::string::npos);
    EXPECT_EQ(installed, built);

    TempDir work;
    work.write("quorvane.inc", installed);
    ProgramResult disasm = run_binary(bin / "opforge-disasm", work.path, "-x 0f b6 07");
    EXPECT_EQ(disasm.status, 0) << disasm.err;
    EXPECT_EQ(disasm.out, "0100 0FB607         movzx ax,byte ptr [bx]\n");
    ShellResult assembled =
        run_shell("cd " + quoted(work.path) + " && echo 'mov ax,[bx+si+12h]' | " + quoted(bin / "opforge-asm"),
                  work.path);
    EXPECT_EQ(assembled.status, 0) << assembled.output;
    EXPECT_EQ(assembled.output, "0100 8B4012         mov ax,word ptr [bx+si+12h]\n");
}

// Installed, the programs find their x86 tables from any directory, with no -i.
TEST(Install, InstalledProgramsFindTheInstalledTables) {
    OPFORGE_SKIP_ON_WINDOWS("runs cmake --install through a POSIX shell");
    TempDir prefix, elsewhere;
    ASSERT_TRUE(install_into(prefix));
    fs::path bin = prefix.path / "bin";
    std::string tables = (prefix.path / "share" / "opforge" / "x86" / "quorvane.inc").string();
    ProgramResult disasm = run_binary(bin / "opforge-disasm", elsewhere.path, "-v -x 0f b6 07");
    EXPECT_EQ(disasm.status, 0) << disasm.err;
    EXPECT_EQ(disasm.out, "0100 0FB607         movzx ax,byte ptr [bx]\n");
    EXPECT_EQ(disasm.err, "opforge-disasm: tables: " + tables + " (the installed x86 tables)\n");
    ProgramResult assembled = run_binary(bin / "opforge-asm", elsewhere.path, "-v -e 'mov ax,[bx+si+12h]'");
    EXPECT_EQ(assembled.status, 0) << assembled.err;
    EXPECT_EQ(assembled.out, "0100 8B4012         mov ax,word ptr [bx+si+12h]\n");
    EXPECT_EQ(assembled.err, "opforge-asm: tables: " + tables + " (the installed x86 tables)\n");
}

}  // namespace
}  // namespace opforge::testing
