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
#include <sys/stat.h>
#include <sys/sysmacros.h>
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
const std::string LONG_NAME(250, 'n');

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
        // Without root the link leads to a plain file, written through it all the same.
        {"a link to a device is written in place", "null",
         [](const TempDir& d) {
             if (!opforge::testing::make_device(d.path / "device", "null")) d.write("device", "");
             fs::create_symlink("device", d.path / "null");
         },
         "",
         [](const TempDir& d) {
             EXPECT_TRUE(fs::is_symlink(d.path / "null"));
             if (::geteuid() == 0) {
                 EXPECT_EQ(fs::status(d.path / "device").type(), fs::file_type::character);
             }
         }},
        {"links that loop", "out.bin", [](const TempDir& d) { fs::create_symlink("out.bin", d.path / "out.bin"); },
         "opforge-asm: out.bin: Too many levels of symbolic links\n", [](const TempDir&) {}},
        {"the replaced file keeps its permission bits", "out.bin",
         [](const TempDir& d) {
             d.write("out.bin", "earlier bytes");
             fs::permissions(d.path / "out.bin", fs::perms(0750));
         },
         "",
         [](const TempDir& d) {
             EXPECT_EQ(d.read("out.bin"), INT21);
             EXPECT_EQ(fs::status(d.path / "out.bin").permissions(), fs::perms(0750));
         }},
        {"a name of 250 bytes, the longest names but five", LONG_NAME.c_str(),
         [](const TempDir& d) { d.write(LONG_NAME, "earlier bytes"); }, "",
         [](const TempDir& d) { EXPECT_EQ(d.read(LONG_NAME), INT21); }},
        {"a named pipe is written in place", "pipe",
         [](const TempDir& d) {
             ASSERT_EQ(::mkfifo((d.path / "pipe").c_str(), 0600), 0);
             d.write("got", "");
             std::system(("cat '" + (d.path / "pipe").string() + "' >'" + (d.path / "got").string() + "' &").c_str());
         },
         "",
         [](const TempDir& d) {
             for (int wait = 0; wait < 200 && d.read("got") != INT21; ++wait) usleep(10000);
             EXPECT_EQ(d.read("got"), INT21);
             EXPECT_EQ(fs::status(d.path / "pipe").type(), fs::file_type::fifo);
         }},
        {"a device of our own (as root) is written in place", "null",
         [](const TempDir& d) {
             if (::geteuid() != 0) return d.write("null", "");
             ASSERT_EQ(::mknod((d.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
         },
         "",
         [](const TempDir& d) {
             if (::geteuid() == 0) {
                 EXPECT_EQ(fs::status(d.path / "null").type(), fs::file_type::character);
             }
         }},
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

// A symbolic link in a world-writable sticky directory (as /tmp) is followed only
// where the system would follow it: when it is the follower's own or the
// directory owner's. A link that another user planted there is refused, and what it
// leads to stays as it was.
TEST(AsmOutput, FollowsALinkInAStickyDirectoryOnlyAsTheSystemWould) {
    OPFORGE_SKIP_ON_WINDOWS("links of other users in sticky directories are POSIX ones");
#ifndef _WIN32
    if (::geteuid() != 0) GTEST_SKIP() << "planting another user's link needs root";
    const uid_t NOBODY = 65534;
    const struct {
        const char* what;
        uid_t directory_owner, link_owner;
        bool followed;
    } rows[] = {
        {"another user's link", 0, NOBODY, false},
        {"the follower's own link", NOBODY, 0, true},
        {"the directory owner's link", NOBODY, NOBODY, true},
    };
    for (const auto& row : rows) {
        TempDir dir;
        dir.write("in.asm", "int 21h\n");
        dir.write("victim", "theirs");
        fs::create_directory(dir.path / "shared");
        fs::permissions(dir.path / "shared", fs::perms(01777));
        fs::create_symlink("../victim", dir.path / "shared" / "out.bin");
        ASSERT_EQ(::chown((dir.path / "shared").c_str(), row.directory_owner, 0), 0);
        ASSERT_EQ(::lchown((dir.path / "shared" / "out.bin").c_str(), row.link_owner, 0), 0);
        auto run = assemble_to(dir, "shared/out.bin");
        EXPECT_EQ(run.status, row.followed ? 0 : 1) << row.what;
        EXPECT_EQ(run.err, row.followed ? ""
                                        : "opforge-asm: shared/out.bin: Not following a symbolic link of another user "
                                          "in a world-writable sticky directory\n")
            << row.what;
        EXPECT_EQ(dir.read("victim"), row.followed ? INT21 : "theirs") << row.what;
        EXPECT_TRUE(fs::is_symlink(dir.path / "shared" / "out.bin")) << row.what;
        EXPECT_EQ(entries(dir.path), (std::set<std::string>{"in.asm", "shared", "victim"})) << row.what;
    }
#endif
}

// Runs killed at any moment, by a signal they can catch or by SIGKILL, leave the
// earlier file or the whole new one, and no temporary file beside it.
// Runs killed at moments spread over their work, each replacing the outputs of a whole
// run. A run ended by SIGTERM leaves nothing of its own. SIGKILL cannot be caught: if it
// lands between the two system calls that name the new file and rename it, the whole new
// file stays under its hidden name, so a KILL round may leave only such complete files.
TEST(AsmOutput, KilledRunsLeaveNoTemporary) {
    OPFORGE_SKIP_ON_WINDOWS("the runs are started and killed by a POSIX shell");
    TempDir dir;
    std::string lines;
    for (int i = 0; i < 100000; ++i) lines += "mov ax,bx\n";
    dir.write("in.asm", lines);
    const std::string run = "'" OPFORGE_ASM_BINARY "' -i '" + SHIPPED_INCLUDE + "' -o out.bin -l out.lst in.asm";
    ASSERT_EQ(std::system(("cd '" + dir.path.string() + "' && " + run).c_str()), 0);
    const std::string whole_bin = dir.read("out.bin"), whole_lst = dir.read("out.lst");
    ASSERT_EQ(whole_bin.size(), 200000u);
    const std::set<std::string> outputs{"in.asm", "out.bin", "out.lst"};
    for (const char* signal : {"TERM", "KILL"}) {
        const std::string rounds = "cd '" + dir.path.string() + "' && for i in $(seq 12); do " + run +
                                   " & p=$!; sleep 0.0$((i % 8)); kill -" + signal +
                                   " $p 2>/dev/null; wait $p; done 2>/dev/null";
        std::system(rounds.c_str());
        for (const std::string& name : entries(dir.path)) {
            if (outputs.count(name)) continue;
            EXPECT_EQ(signal, std::string("KILL")) << name << " left by a TERM round";
            const bool bin = name.rfind(".out.bin.", 0) == 0, lst = name.rfind(".out.lst.", 0) == 0;
            EXPECT_TRUE(bin || lst) << name;
            EXPECT_TRUE(dir.read(name) == (bin ? whole_bin : whole_lst)) << name << " is not a whole output";
            fs::remove(dir.path / name);
        }
        EXPECT_EQ(dir.read("out.bin"), whole_bin) << signal;
        EXPECT_EQ(dir.read("out.lst"), whole_lst) << signal;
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
