// Faults around the running program: bad file system objects, leftovers of earlier
// runs, huge and binary inputs. After every run the three output files must be in
// the state the outcome allows, and the previous quorvane.inc is never lost: it is
// unchanged, or it is quorvane.old and quorvane.inc is the new file.
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#ifndef _WIN32
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>
#endif

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace opforge {
namespace {

namespace fs = std::filesystem;
using namespace std::string_literals;
using testing::run_program;
using testing::TempDir;

const char KEYS[] = "a OP_A\nr OP_R_ADD\n";
const char ORDER[] = "a r\n";
const char SET[] = "nop 90.\nadd 00:a 40:r\n";
const char PREVIOUS[] = "previous include file\n";
const char OLDER[] = "older include file\n";

// What a name in the directory is: its bytes, or one of these marks.
const char MISSING[] = "<missing>";
const char DIRECTORY[] = "<directory>";
const char NEW_FILE[] = "<the new include file>";

std::string describe(const fs::path& path) {
    std::error_code ec;
    fs::file_status status = fs::symlink_status(path, ec);
    if (ec || !fs::exists(status)) return MISSING;
    if (fs::is_symlink(status)) return "<symlink to " + fs::read_symlink(path).string() + ">";
    if (fs::is_directory(status)) return DIRECTORY;
    if (!fs::is_regular_file(status)) return "<special file>";
    return testing::read_file(path);
}

// What an input gives the program when it is read: a special file that does not end
// the run at once (a null device) reads as empty.
std::string input_text(const fs::path& path) {
    std::error_code ec;
    return fs::is_regular_file(path, ec) ? testing::read_file(path) : "";
}

// The include file that the inputs give, from a clean run elsewhere.
std::string new_include_file(const std::string& keys, const std::string& order, const std::string& set) {
    TempDir clean;
    clean.write("instr.key", keys);
    clean.write("instr.ord", order);
    clean.write("instr.set", set);
    EXPECT_EQ(run_program(clean.path).status, 0);
    return clean.read("quorvane.inc");
}

struct Expected {
    int status;
    std::string err;
    std::string inc, old, tmp;
};

struct FaultCase {
    const char* name;
    std::function<void(const TempDir&)> setup;  // after the valid inputs and the two old files
    Expected expected;
    // Extra checks and clean-up after the run.
    std::function<void(const TempDir&)> teardown = [](const TempDir&) {};
};

// The valid inputs and the two include files of earlier runs.
void write_run_directory(const TempDir& dir) {
    dir.write("instr.key", KEYS);
    dir.write("instr.ord", ORDER);
    dir.write("instr.set", SET);
    dir.write("quorvane.inc", PREVIOUS);
    dir.write("quorvane.old", OLDER);
}

void check_case(const FaultCase& c) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    write_run_directory(dir);
    c.setup(dir);
    std::string previous = describe(dir.path / "quorvane.inc");

    // A run that hangs (on a named pipe, say) is killed and fails the case.
    testing::ProgramResult result = run_program(dir.path, "", "", 20);
    EXPECT_EQ(result.status, c.expected.status);
    EXPECT_EQ(result.out, c.expected.status == 0 ? "Done.\n" : "");
    EXPECT_EQ(result.err, testing::in_system_words(c.expected.err));

    // The inputs as the setup left them give the new file.
    bool wants_new = c.expected.status == 0 || c.expected.inc == NEW_FILE || c.expected.tmp == NEW_FILE;
    std::string fresh = wants_new ? new_include_file(input_text(dir.path / "instr.key"), input_text(dir.path / "instr.ord"),
                                                     input_text(dir.path / "instr.set"))
                                  : "";
    auto expect_state = [&](const char* name, const std::string& expected) {
        EXPECT_EQ(describe(dir.path / name), expected == NEW_FILE ? fresh : expected) << name;
    };
    expect_state("quorvane.inc", c.expected.inc);
    expect_state("quorvane.old", c.expected.old);
    expect_state("quorvane.tmp", c.expected.tmp);

    // The new file may be reached through a link that was moved in as quorvane.inc.
    std::string inc = describe(dir.path / "quorvane.inc"), old = describe(dir.path / "quorvane.old");
    bool installed = result.status == 0 && testing::read_file(dir.path / "quorvane.inc") == fresh;
    EXPECT_TRUE(inc == previous || (installed && (old == previous || previous == MISSING)))
        << "the previous quorvane.inc was lost";
    c.teardown(dir);
}

// Puts a symbolic link to target in the place of name.
void link_in_place(const TempDir& dir, const char* name, const char* target) {
    fs::remove(dir.path / name);
    fs::create_symlink(target, dir.path / name);
}

// name becomes a link to a device of kind made in the directory (as root).
void link_to_device(const TempDir& dir, const char* name, const char* kind) {
    ASSERT_TRUE(testing::make_device(dir.path / kind, kind)) << kind;
    link_in_place(dir, name, kind);
}

void write_dir_with_file(const TempDir& dir, const char* name) {
    fs::remove(dir.path / name);
    fs::create_directory(dir.path / name);
    dir.write(std::string(name) + "/keep", "x");
}

// The ordinary runs: the rotation of the earlier files, and errors that end a run
// before or while the include file is written.
TEST(Faults, RotationAndErrorsOfOrdinaryRuns) {
    const FaultCase cases[] = {
        {"the earlier quorvane.inc becomes quorvane.old without a word", [](const TempDir&) {},
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"the first run tells of the missing quorvane.inc",
         [](const TempDir& d) {
             fs::remove(d.path / "quorvane.inc");
             fs::remove(d.path / "quorvane.old");
         },
         {0, "rename quorvane.inc -> quorvane.old: No such file or directory\n", NEW_FILE, MISSING, MISSING}},
        {"a missing input creates no output", [](const TempDir& d) { fs::remove(d.path / "instr.key"); },
         {1, "instr.key: No such file or directory\n", PREVIOUS, OLDER, MISSING}},
        {"an input error touches no output file", [](const TempDir& d) { d.write("instr.set", "nop 90.\nbad 90.\n"); },
         {1, "Line 2 of `instr.set':  Duplicate information for index 144 (0090h)\n", PREVIOUS, OLDER, MISSING}},
        {"a writer error leaves only the partial quorvane.tmp",
         [](const TempDir& d) { d.write("instr.set", "# nothing but comments\n"); },
         {1, "No assembler mnemonics!\n", PREVIOUS, OLDER, ""}},
    };
    for (const FaultCase& c : cases) check_case(c);
}

TEST(Faults, FileSystemObjectsInTheWay) {
    const FaultCase cases[] = {
        {"instr.key is a directory", [](const TempDir& d) { write_dir_with_file(d, "instr.key"); },
         {1, "instr.key: Is a directory\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord is a directory", [](const TempDir& d) { write_dir_with_file(d, "instr.ord"); },
         {1, "instr.ord: Is a directory\n", PREVIOUS, OLDER, MISSING}},
        {"instr.set is a directory", [](const TempDir& d) { write_dir_with_file(d, "instr.set"); },
         {1, "instr.set: Is a directory\n", PREVIOUS, OLDER, MISSING}},
        {"quorvane.old cannot be deleted (a directory with a file)",
         [](const TempDir& d) { write_dir_with_file(d, "quorvane.old"); },
         {1,
          "rename quorvane.inc -> quorvane.old: File exists\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          PREVIOUS, DIRECTORY, NEW_FILE},
         [](const TempDir& d) { EXPECT_EQ(d.read("quorvane.old/keep"), "x"); }},
        {"quorvane.inc cannot be moved aside and quorvane.old cannot be deleted",
         [](const TempDir& d) {
             write_dir_with_file(d, "quorvane.inc");
             write_dir_with_file(d, "quorvane.old");
         },
         {1,
          "rename quorvane.inc -> quorvane.old: File exists\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          DIRECTORY, DIRECTORY, NEW_FILE}},
        {"quorvane.inc is a directory: it is moved aside whole",
         [](const TempDir& d) { write_dir_with_file(d, "quorvane.inc"); }, {0, "", NEW_FILE, DIRECTORY, MISSING},
         [](const TempDir& d) { EXPECT_EQ(d.read("quorvane.old/keep"), "x"); }},
        {"quorvane.tmp is a directory",
         [](const TempDir& d) { write_dir_with_file(d, "quorvane.tmp"); },
         {1, "quorvane.tmp: Is a directory\n", PREVIOUS, OLDER, DIRECTORY}},
        // A hard link left as quorvane.tmp is replaced by the new file, never written
        // through (symbolic links: below).
        {"quorvane.tmp is a hard link to quorvane.inc",
         [](const TempDir& d) { fs::create_hard_link(d.path / "quorvane.inc", d.path / "quorvane.tmp"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp is a hard link to quorvane.old",
         [](const TempDir& d) { fs::create_hard_link(d.path / "quorvane.old", d.path / "quorvane.tmp"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp left over from an earlier failed run",
         [](const TempDir& d) { d.write("quorvane.tmp", "partial tables of an earlier run"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp left over, and the input is bad",
         [](const TempDir& d) {
             d.write("quorvane.tmp", "partial tables of an earlier run");
             d.write("instr.set", "nop 90\n");
         },
         {1, "Line 1 of `instr.set':  Syntax error. (Unhandled character \0)\n"s, PREVIOUS, OLDER,
          "partial tables of an earlier run"}},
        {"no quorvane.old yet", [](const TempDir& d) { fs::remove(d.path / "quorvane.old"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        // Regression: quorvane.old went even without a quorvane.inc to take its place,
        // so a run after one killed between the renames of a moved quorvane.inc lost
        // the previous tables when its own last rename failed.
        {"no quorvane.inc yet: quorvane.old stays", [](const TempDir& d) { fs::remove(d.path / "quorvane.inc"); },
         {0, "rename quorvane.inc -> quorvane.old: No such file or directory\n", NEW_FILE, OLDER, MISSING}},
        {"quorvane.inc and quorvane.old are one file (a run killed after keeping it)",
         [](const TempDir& d) {
             fs::remove(d.path / "quorvane.old");
             fs::create_hard_link(d.path / "quorvane.inc", d.path / "quorvane.old");
         },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
    };
    for (const FaultCase& c : cases) check_case(c);
}

TEST(Faults, SymbolicLinksInTheWay) {
    OPFORGE_SKIP_ON_WINDOWS("symbolic links need a privilege there");
    const FaultCase cases[] = {
        {"instr.set is a dangling symlink",
         [](const TempDir& d) { link_in_place(d, "instr.set", "nowhere"); },
         {1, "instr.set: No such file or directory\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord is a symlink loop",
         [](const TempDir& d) { link_in_place(d, "instr.ord", "instr.ord"); },
         {1, "instr.ord: Too many levels of symbolic links\n", PREVIOUS, OLDER, MISSING}},
        // A link left as quorvane.tmp is replaced by the new file, never written through.
        // Regressions: a link to quorvane.inc truncated it and the rotation left
        // quorvane.inc a link to itself with "Done."; through a link to quorvane.old the
        // new tables were deleted with it; a link to any other file overwrote that file.
        {"quorvane.tmp is a symlink to quorvane.inc",
         [](const TempDir& d) { fs::create_symlink("quorvane.inc", d.path / "quorvane.tmp"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp is a symlink to quorvane.old",
         [](const TempDir& d) { fs::create_symlink("quorvane.old", d.path / "quorvane.tmp"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        // Regression: quorvane.old, the target of quorvane.inc, was deleted and the link
        // moved onto its name, so the previous tables were lost with "Done.".
        {"quorvane.inc is a symlink to quorvane.old",
         [](const TempDir& d) { link_in_place(d, "quorvane.inc", "quorvane.old"); },
         {1,
          "rename quorvane.inc -> quorvane.old: File exists\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          "<symlink to quorvane.old>", OLDER, NEW_FILE}},
        {"quorvane.old is a symlink to quorvane.inc: only the link goes",
         [](const TempDir& d) { link_in_place(d, "quorvane.old", "quorvane.inc"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp is a symlink to a file elsewhere",
         [](const TempDir& d) {
             d.write("elsewhere", "someone else's file\n");
             fs::create_symlink("elsewhere", d.path / "quorvane.tmp");
         },
         {0, "", NEW_FILE, PREVIOUS, MISSING},
         [](const TempDir& d) { EXPECT_EQ(d.read("elsewhere"), "someone else's file\n"); }},
        {"quorvane.tmp is a dangling symlink",
         [](const TempDir& d) { fs::create_symlink("nowhere", d.path / "quorvane.tmp"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING},
         [](const TempDir& d) { EXPECT_FALSE(fs::exists(d.path / "nowhere")); }},
    };
    for (const FaultCase& c : cases) check_case(c);
}

void make_fifo(const TempDir& dir, const char* name) {
#ifndef _WIN32
    fs::remove(dir.path / name);
    ASSERT_EQ(::mkfifo((dir.path / name).c_str(), 0644), 0);
#else
    FAIL() << "no named pipes in the file system of " << dir.path << " for " << name;
#endif
}

void make_socket(const TempDir& dir, const char* name) {
#ifndef _WIN32
    fs::remove(dir.path / name);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    std::string path = (dir.path / name).string();
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ(::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
#else
    FAIL() << "no sockets in the file system of " << dir.path << " for " << name;
#endif
}

// A named pipe would block the open, or the reads, until someone writes; devices and
// huge files must not take memory without end.
TEST(Faults, SpecialAndEndlessInputs) {
    OPFORGE_SKIP_ON_WINDOWS("named pipes, sockets and devices are made with POSIX calls and names");
    const FaultCase cases[] = {
        {"instr.key is a named pipe", [](const TempDir& d) { make_fifo(d, "instr.key"); },
         {1, "instr.key: Is a named pipe or socket\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord is a named pipe", [](const TempDir& d) { make_fifo(d, "instr.ord"); },
         {1, "instr.ord: Is a named pipe or socket\n", PREVIOUS, OLDER, MISSING}},
        {"instr.set is a named pipe", [](const TempDir& d) { make_fifo(d, "instr.set"); },
         {1, "instr.set: Is a named pipe or socket\n", PREVIOUS, OLDER, MISSING}},
        {"instr.set is a socket", [](const TempDir& d) { make_socket(d, "instr.set"); },
         {1, "instr.set: Is a named pipe or socket\n", PREVIOUS, OLDER, MISSING}},
        {"instr.set goes on with 64 GiB of NUL bytes (a sparse file) after its two lines",
         [](const TempDir& d) { fs::resize_file(d.path / "instr.set", 64ull << 30); },
         {1, "Line 3 of `instr.set':  too long.\n", PREVIOUS, OLDER, MISSING}},
    };
    for (const FaultCase& c : cases) check_case(c);
    // Devices of the test's own, reached through links: read as far as they give
    // their bytes without waiting, and a link to one left as quorvane.tmp replaced,
    // never written through.
    TempDir probe;
    if (!testing::make_device(probe.path / "null", "null")) GTEST_SKIP() << "the devices: " << testing::NO_DEVICE_OF_OUR_OWN;
    const FaultCase devices[] = {
        {"instr.set is a link to a zero device: its first line is too long",
         [](const TempDir& d) { link_to_device(d, "instr.set", "zero"); },
         {1, "Line 1 of `instr.set':  too long.\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord is a link to a null device: no rules", [](const TempDir& d) { link_to_device(d, "instr.ord", "null"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"quorvane.tmp is a link to a full device", [](const TempDir& d) { link_to_device(d, "quorvane.tmp", "full"); },
         {0, "", NEW_FILE, PREVIOUS, MISSING},
         [](const TempDir& d) { EXPECT_EQ(fs::status(d.path / "full").type(), fs::file_type::character); }},
    };
    for (const FaultCase& c : devices) check_case(c);
}

// The immutable flag holds even against root, who ignores permissions.
bool set_immutable(const fs::path& path, bool on) {
#ifdef _WIN32
    static_cast<void>(path);
    static_cast<void>(on);
    return false;
#else
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    int flags = 0;
    bool ok = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ok && ::ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
    ::close(fd);
    return ok;
#endif
}

TEST(Faults, ImmutableOutputFiles) {
    OPFORGE_SKIP_ON_WINDOWS("the immutable flag is Linux's; the read-only attribute is tested instead");
    {
        TempDir probe;
        probe.write("probe", "x");
        if (!set_immutable(probe.path / "probe", true)) GTEST_SKIP() << "the file system or the user cannot set the immutable flag";
        set_immutable(probe.path / "probe", false);
    }
    auto lock = [](const char* name) {
        return [name](const TempDir& d) { ASSERT_TRUE(set_immutable(d.path / name, true)); };
    };
    auto unlock = [](const char* name) { return [name](const TempDir& d) { set_immutable(d.path / name, false); }; };
    const FaultCase cases[] = {
        {"quorvane.inc cannot be moved or deleted", lock("quorvane.inc"),
         {1,
          "rename quorvane.inc -> quorvane.old: Operation not permitted\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          PREVIOUS, MISSING, NEW_FILE},
         unlock("quorvane.inc")},
        {"quorvane.old cannot be moved or deleted", lock("quorvane.old"),
         {1,
          "rename quorvane.inc -> quorvane.old: File exists\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          PREVIOUS, OLDER, NEW_FILE},
         unlock("quorvane.old")},
    };
    for (const FaultCase& c : cases) check_case(c);
}

// On Windows a read-only file cannot be deleted or replaced, though it can have a
// second name: a read-only quorvane.old keeps both include files, and so does a
// read-only quorvane.inc, which the new file cannot replace. (POSIX systems ask the
// directory, not the file, so the cases do not arise there.)
TEST(Faults, ReadOnlyOutputFiles) {
#ifndef _WIN32
    GTEST_SKIP() << "only Windows keeps a read-only file from being deleted";
#endif
    auto read_only = [](const char* name) {
        return [name](const TempDir& d) { fs::permissions(d.path / name, fs::perms::owner_write, fs::perm_options::remove); };
    };
    auto writable = [](const char* name) {
        return [name](const TempDir& d) { fs::permissions(d.path / name, fs::perms::owner_write, fs::perm_options::add); };
    };
    const FaultCase cases[] = {
        {"quorvane.old is read-only", read_only("quorvane.old"),
         {1,
          "rename quorvane.inc -> quorvane.old: File exists\n"
          "rename quorvane.tmp -> quorvane.inc: File exists\n",
          PREVIOUS, OLDER, NEW_FILE},
         writable("quorvane.old")},
        {"quorvane.inc is read-only", read_only("quorvane.inc"),
         {1, "rename quorvane.tmp -> quorvane.inc: Permission denied\n", PREVIOUS, PREVIOUS, NEW_FILE},
         writable("quorvane.inc")},
    };
    for (const FaultCase& c : cases) check_case(c);
}

std::string comment_lines(int n) {
    std::string text;
    for (int i = 0; i < n; ++i) text += "# a comment line\n";
    return text;
}

// 16-bit line counters would wrap here: past 32767 and past 65535.
TEST(Faults, LineNumbersOfHugeFiles) {
    const FaultCase cases[] = {
        {"instr.key: error after 40000 comment lines",
         [](const TempDir& d) { d.write("instr.key", comment_lines(40000) + KEYS + " x OP_B\n"); },
         {1, "Line 40003 of `instr.key':  key expected\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord: error after 32767 comment lines",
         [](const TempDir& d) { d.write("instr.ord", comment_lines(32767) + "a q\n"); },
         {1, "Line 32768 of `instr.ord':  can't find key \0q\n"s, PREVIOUS, OLDER, MISSING}},
        {"instr.set: error after 70000 empty and comment lines",
         [](const TempDir& d) { d.write("instr.set", comment_lines(35000) + std::string(35000, '\n') + SET + "nop 90.\n"); },
         {1, "Line 70003 of `instr.set':  Duplicate information for index 144 (0090h)\n", PREVIOUS, OLDER,
          MISSING}},
        {"instr.set: 70000 comment lines and no error",
         [](const TempDir& d) { d.write("instr.set", comment_lines(70000) + SET); }, {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.set: a last line without its line end after 40000 lines",
         [](const TempDir& d) { d.write("instr.set", comment_lines(40000) + "nop 90."); },
         {1, "Line 40001 of `instr.set':  too long.\n", PREVIOUS, OLDER, MISSING}},
    };
    for (const FaultCase& c : cases) check_case(c);
}

// Regression: memory grew with the input (a 300 MB file of comment lines took 570 MB,
// a single line of 1 GB took 2.1 GB before its "too long."). A run on many megabytes
// of comment lines takes the memory of a small run, and one line as long ends at once.
TEST(Faults, MemoryDoesNotGrowWithTheInput) {
    OPFORGE_SKIP_ON_WINDOWS("the peak memory is measured with GNU time");
    // GNU time reports the program's own peak; a child of this process would also
    // count what it shared with the test before it started the program.
    const fs::path gnu_time = "/usr/bin/time";
    if (!fs::exists(gnu_time)) GTEST_SKIP() << "needs GNU time (Debian package time)";
    const char* variable = std::getenv("OPFORGE_COMMENT_MB");
    const size_t megabytes = variable && std::atoi(variable) > 0 ? std::atoi(variable) : 24;
    TempDir dir;
    write_run_directory(dir);
    auto peak_kib = [&](int status, const std::string& err) {
        fs::path figure = dir.path.string() + ".peak";
        testing::ProgramResult run =
            testing::run_binary(gnu_time, dir.path, "-f %M -o '" + figure.string() + "' '" OPFORGE_BINARY "'");
        EXPECT_EQ(run.status, status);
        EXPECT_EQ(run.err, err);
        // The figure is the last line; a failed run's status comes before it.
        std::string report = testing::read_file(figure);
        size_t last_line = report.find_last_of('\n', report.size() >= 2 ? report.size() - 2 : 0);
        long kib = std::atol(report.c_str() + (last_line == std::string::npos ? 0 : last_line + 1));
        fs::remove(figure);
        return kib;
    };
    long small = peak_kib(0, "");
    std::string lines;
    lines.reserve((megabytes << 20) + 64);
    while (lines.size() < (megabytes << 20)) lines += "# a comment line of 64 bytes, as the shipped files have them ...\n";
    dir.write("instr.set", lines + SET);
    long many_lines = peak_kib(0, "");
    lines.assign(megabytes << 20, 'x');
    dir.write("instr.set", lines + "\n" + SET);
    long one_line = peak_kib(1, "Line 1 of `instr.set':  too long.\n");
    std::printf("peak resident memory: %ld KiB for the small inputs, %ld KiB with %zu MB of comment lines, "
                "%ld KiB with one line of %zu MB\n",
                small, many_lines, megabytes, one_line, megabytes);
    EXPECT_GT(small, 0);
    EXPECT_LE(many_lines, small + 1024);
    EXPECT_LE(one_line, small + 1024);
}

[[maybe_unused]] std::string memory_limit(long kib) { return "ulimit -v " + std::to_string(kib); }

// Regression: an input file larger than the memory the program may use ended in an
// uncaught std::bad_alloc (abort, status 134), and later in a message; it is read in
// blocks now and needs no more memory than a small one.
TEST(Faults, InputLargerThanMemory) {
    OPFORGE_SKIP_ON_WINDOWS("the memory limit is made with ulimit -v");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    TempDir dir;
    write_run_directory(dir);
    dir.write("instr.set", comment_lines(1 << 20) + SET);  // 17 MB
    testing::ProgramResult run = run_program(dir.path, "", memory_limit(16384));
    ASSERT_NE(run.status, -1) << "the program was killed";
    EXPECT_EQ(run.status, 0) << run.err;
    EXPECT_EQ(run.out, "Done.\n");
    EXPECT_EQ(describe(dir.path / "quorvane.inc"), new_include_file(KEYS, ORDER, SET));
    EXPECT_EQ(describe(dir.path / "quorvane.old"), PREVIOUS);
#endif
}

// Regression: memory that ran out while the tables or the include file's text were
// allocated ended in an uncaught std::bad_alloc (abort, status 134). Every limit from
// well below the smallest that suffices up to it is tried, so each allocation of a
// run fails in one of them: the program must end with a message and status 1 and
// keep both include files, or succeed.
TEST(Faults, EveryMemoryLimitEndsCleanly) {
    OPFORGE_SKIP_ON_WINDOWS("the memory limits are made with ulimit -v");
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer cannot run under an address-space limit";
#else
    TempDir dir;
    auto succeeds = [&](long kib) {
        write_run_directory(dir);
        return run_program(dir.path, "", memory_limit(kib)).status == 0;
    };
    // The smallest limit, in steps of 4 KiB, under which a run succeeds.
    long low = 0, high = 1 << 20;
    ASSERT_TRUE(succeeds(high));
    while (high - low > 4) {
        long mid = (low + high) / 2 / 4 * 4;
        (succeeds(mid) ? high : low) = mid;
    }
    const std::string out_of_memory[] = {
        "opforge: Cannot allocate memory\n",       "instr.key: Cannot allocate memory\n",
        "instr.ord: Cannot allocate memory\n",     "instr.set: Cannot allocate memory\n",
        "quorvane.tmp: Cannot allocate memory\n",
    };
    int failures = 0;
    for (long kib = high - 2048; kib <= high; kib += 4) {
        SCOPED_TRACE("ulimit -v " + std::to_string(kib));
        write_run_directory(dir);
        testing::ProgramResult run = run_program(dir.path, "", memory_limit(kib));
        ASSERT_NE(run.status, -1) << "the program was killed";
        // Below some limit the loader cannot map the program (status 127); that is not
        // a run of the program itself.
        if (run.status == 127) continue;
        if (run.status == 0) continue;
        ++failures;
        EXPECT_EQ(run.status, 1);
        EXPECT_NE(std::find(std::begin(out_of_memory), std::end(out_of_memory), run.err), std::end(out_of_memory))
            << run.err;
        EXPECT_EQ(describe(dir.path / "quorvane.inc"), PREVIOUS);
        EXPECT_EQ(describe(dir.path / "quorvane.old"), OLDER);
    }
    EXPECT_GT(failures, 0) << "no limit made an allocation fail";
#endif
}

TEST(Faults, BinaryGarbageAndNulBytes) {
    auto put = [](const char* name, std::string bytes) {
        return [name, bytes](const TempDir& d) { d.write(name, bytes); };
    };
    const FaultCase cases[] = {
        {"instr.key: bytes above 7Fh", put("instr.key", "\xde\xad\xbe\xef\n"),
         {1, "Line 1 of `instr.key':  key too long\n", PREVIOUS, OLDER, MISSING}},
        {"instr.key: a NUL byte first makes the line empty", put("instr.key", "\0garbage\n"s + KEYS),
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.key: a NUL byte ends the operand-list text", put("instr.key", "a OP_A\0garbage\nr OP_R_ADD\n"s),
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.key: control bytes and no line end", put("instr.key", "\x01\x02\x03\x04\x05"),
         {1, "Line 1 of `instr.key':  too long.\n", PREVIOUS, OLDER, MISSING}},
        {"instr.key: Ctrl-Z ends the file before the garbage", put("instr.key", KEYS + "\x1a\xff\xfe\0\x01"s),
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.ord: a NUL byte inside a key", put("instr.ord", "a\0r\n"s),
         {1, "Line 1 of `instr.ord':  key expected\n", PREVIOUS, OLDER, MISSING}},
        {"instr.ord: a binary key", put("instr.ord", "a \xff\n"),
         {1, "Line 1 of `instr.ord':  can't find key \0\xff\n"s, PREVIOUS, OLDER, MISSING}},
        {"instr.set: a NUL byte cuts the line", put("instr.set", "nop 90.\0 garbage\nadd 00:a 40:r\n"s),
         {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.set: a NUL byte where the tail belongs", put("instr.set", "nop 90\0.\n"s),
         {1, "Line 1 of `instr.set':  Syntax error. (Unhandled character \0)\n"s, PREVIOUS, OLDER, MISSING}},
        {"instr.set: binary opcode digits", put("instr.set", "nop \x90\x90.\n"),
         {1, "Line 1 of `instr.set':  Hex digit expected instead of `\x90'\n", PREVIOUS, OLDER, MISSING}},
        {"instr.set: a binary mnemonic is taken as it is",
         put("instr.set", "\x80\xff\x01 90.\n"), {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.set: the bytes of an ELF header are two odd mnemonics",
         put("instr.set", "\x7f\x45\x4c\x46\x02\x01\x01\0\0\0\n\x03\0\x3e\0\x01\n"s), {0, "", NEW_FILE, PREVIOUS, MISSING}},
        {"instr.set: control bytes as a variant", put("instr.set", "\x7f\x45\x4c\x46 \x02\x01\n"),
         {1, "Line 1 of `instr.set':  Hex digit expected instead of `\x02'\n", PREVIOUS, OLDER, MISSING}},
    };
    for (const FaultCase& c : cases) check_case(c);
}

}  // namespace
}  // namespace opforge
