// opforge-asm -o: the bytes replace the file whole or not at all, a planted link is
// never written through, parallel runs never see each other's half files, and a
// failure names the user's file with the system's reason.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <set>
#include <thread>
#ifndef _WIN32
#include <unistd.h>
#endif

#include "support/test_support.h"

namespace opforge::consumer {
namespace {

namespace fs = std::filesystem;
using opforge::testing::in_system_words;
using opforge::testing::read_file;
using opforge::testing::run_binary;
using opforge::testing::TempDir;

const std::string SHIPPED_INCLUDE = OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc";
const std::string INT21 = "\xCD\x21";

opforge::testing::ProgramResult assemble_to(const TempDir& dir, const std::string& output,
                                            const std::string& input = "in.asm") {
    return run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' -o '" + output + "' " + input);
}

std::set<std::string> entries(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Each row plants something, runs opforge-asm -o on it and looks at what is left; no
// row may leave a temporary file behind.
// Rows of symbolic links, devices and other users run on POSIX systems only.
TEST(AsmOutput, ReplacesTheFileWholeAndNeverThroughALink) {
    struct Row {
        const char* what;
        const char* output;
        std::function<void(const TempDir&)> plant;
        const char* err;
        std::function<void(const TempDir&)> check;
    };
    const Row rows[] = {
        {"an earlier file is replaced", "out.bin", [](const TempDir& d) { d.write("out.bin", "earlier bytes"); }, "",
         [](const TempDir& d) { EXPECT_EQ(d.read("out.bin"), INT21); }},
        {"a directory", "out.bin", [](const TempDir& d) { fs::create_directory(d.path / "out.bin"); },
         "opforge-asm: out.bin: Is a directory\n", [](const TempDir& d) { EXPECT_TRUE(fs::is_directory(d.path / "out.bin")); }},
#ifndef _WIN32
        {"a missing directory", "no/out.bin", [](const TempDir&) {}, "opforge-asm: no/out.bin: No such file or directory\n",
         [](const TempDir&) {}},
        {"a .tmp link planted by another user to a file of theirs", "out.bin",
         [](const TempDir& d) {
             d.write("victim", "theirs");
             fs::create_symlink("victim", d.path / "out.bin.tmp");
             // As root the planted files belong to nobody, as in the attack.
             if (::geteuid() == 0) {
                 EXPECT_EQ(::lchown((d.path / "victim").c_str(), 65534, 65534), 0);
                 EXPECT_EQ(::lchown((d.path / "out.bin.tmp").c_str(), 65534, 65534), 0);
             }
         },
         "",
         [](const TempDir& d) {
             EXPECT_EQ(d.read("victim"), "theirs");
             EXPECT_TRUE(fs::is_symlink(d.path / "out.bin.tmp"));
             EXPECT_FALSE(fs::is_symlink(d.path / "out.bin"));
             EXPECT_EQ(d.read("out.bin"), INT21);
         }},
        {"a link to a file stays, the file is replaced", "out.bin",
         [](const TempDir& d) {
             d.write("real.bin", "earlier bytes");
             fs::create_symlink("real.bin", d.path / "out.bin");
         },
         "",
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.path / "out.bin"));
             EXPECT_EQ(d.read("real.bin"), INT21);
         }},
        {"a chain of relative links into another directory", "out.bin",
         [](const TempDir& d) {
             fs::create_directory(d.path / "sub");
             d.write("sub/real.bin", "earlier bytes");
             fs::create_symlink("real.bin", d.path / "sub" / "inner");
             fs::create_symlink("sub/inner", d.path / "out.bin");
         },
         "",
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.path / "out.bin"));
             EXPECT_TRUE(fs::is_symlink(d.path / "sub" / "inner"));
             EXPECT_EQ(d.read("sub/real.bin"), INT21);
             EXPECT_EQ(entries(d.path / "sub"), (std::set<std::string>{"inner", "real.bin"}));
         }},
        {"a link to a device is written in place", "null",
         [](const TempDir& d) { fs::create_symlink("/dev/null", d.path / "null"); }, "",
         [](const TempDir& d) { EXPECT_TRUE(fs::is_symlink(d.path / "null")); }},
        {"links that loop", "out.bin", [](const TempDir& d) { fs::create_symlink("out.bin", d.path / "out.bin"); },
         "opforge-asm: out.bin: Too many levels of symbolic links\n", [](const TempDir&) {}},
#endif
    };
    for (const Row& row : rows) {
        TempDir dir;
        dir.write("in.asm", "int 21h\n");
        row.plant(dir);
        std::set<std::string> before = entries(dir.path);
        before.insert("out.bin");
        auto run = assemble_to(dir, row.output);
        EXPECT_EQ(run.err, row.err[0] ? in_system_words(row.err) : "") << row.what;
        EXPECT_EQ(run.status, row.err[0] ? 1 : 0) << row.what;
        row.check(dir);
        for (const std::string& name : entries(dir.path)) EXPECT_TRUE(before.count(name)) << row.what << ": " << name;
    }
}

// Parallel runs (make -j) onto one file: each succeeds, and a reader polling the file
// meanwhile only ever sees the earlier bytes or one run's complete bytes.
TEST(AsmOutput, ParallelRunsEachLeaveOneRunsWholeBytes) {
    OPFORGE_SKIP_ON_WINDOWS("the runs are started by a POSIX shell");
    TempDir dir;
    const std::string a(4000, '\x90'), b = [] {
        std::string text;
        for (int i = 0; i < 2000; ++i) text += INT21;
        return text;
    }();
    std::string a_lines, b_lines;
    for (int i = 0; i < 4000; ++i) a_lines += "nop\n";
    for (int i = 0; i < 2000; ++i) b_lines += "int 21h\n";
    dir.write("a.asm", a_lines);
    dir.write("b.asm", b_lines);
    dir.write("out.bin", "earlier");
    const std::string run = "'" OPFORGE_ASM_BINARY "' -i '" + SHIPPED_INCLUDE + "' -o out.bin";
    const std::string rounds = "cd '" + dir.path.string() + "' && for i in $(seq 100); do " + "(" + run +
                               " a.asm 2>>errors || echo $? >>failed) & (" + run +
                               " b.asm 2>>errors || echo $? >>failed) & wait; done";
    std::atomic<bool> done = false;
    std::thread runs([&] {
        EXPECT_EQ(std::system(rounds.c_str()), 0);
        done = true;
    });
    int polls = 0, odd = 0;
    while (!done) {
        std::string seen = read_file(dir.path / "out.bin");
        ++polls;
        if (seen != "earlier" && seen != a && seen != b) ++odd;
    }
    runs.join();
    EXPECT_EQ(odd, 0) << "of " << polls << " polls";
    EXPECT_EQ(dir.read("errors"), "");
    EXPECT_EQ(dir.read("failed"), "<missing>");
    std::string last = dir.read("out.bin");
    EXPECT_TRUE(last == a || last == b);
    EXPECT_EQ(entries(dir.path), (std::set<std::string>{"a.asm", "b.asm", "errors", "out.bin"}));
}

// A link onto a full file system: the write fails with the system's reason, naming
// the link as the user gave it, and the file it leads to keeps its earlier bytes.
TEST(AsmOutput, FullFileSystemLeavesTheLinksFileAsItWas) {
    OPFORGE_SKIP_ON_WINDOWS("the small file system is a tmpfs mounted by a POSIX shell");
#ifndef _WIN32
    if (::geteuid() != 0) GTEST_SKIP() << "mounting the small tmpfs needs root";
    TempDir dir;
    fs::path small = dir.path / "small";
    fs::create_directory(small);
    std::string mount = "mount -t tmpfs -o size=128k tmpfs '" + small.string() + "' 2>/dev/null";
    if (std::system(mount.c_str()) != 0) GTEST_SKIP() << "tmpfs cannot be mounted here";
    const std::string earlier(20000, 'e');
    opforge::testing::write_file(small / "real.bin", earlier);
    // The rest of the file system is filled.
    std::system(("dd if=/dev/zero of='" + (small / "filler").string() + "' bs=4096 2>/dev/null").c_str());
    fs::create_symlink(small / "real.bin", dir.path / "out.bin");
    std::string lines;
    for (int i = 0; i < 65536; ++i) lines += "nop\n";
    dir.write("in.asm", lines);
    auto run = assemble_to(dir, "out.bin");
    EXPECT_EQ(run.status, 1);
    EXPECT_EQ(run.err, "opforge-asm: out.bin: No space left on device\n");
    EXPECT_EQ(read_file(small / "real.bin"), earlier);
    EXPECT_TRUE(fs::is_symlink(dir.path / "out.bin"));
    EXPECT_EQ(entries(small), (std::set<std::string>{"filler", "real.bin"}));
    std::system(("umount '" + small.string() + "'").c_str());
#endif
}

}  // namespace
}  // namespace opforge::consumer
