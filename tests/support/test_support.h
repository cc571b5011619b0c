// Helpers shared by the tests: fatal-message capture, temporary directories and
// running the built program.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <string>

#include "compiler/tables.h"

namespace opforge::testing {

// The exact message bytes of the FatalError that fn raises, or "<no error>".
std::string fatal_message(const std::function<void()>& fn);

// A fresh generator with the given instr.key and instr.ord texts read.
std::unique_ptr<Generator> generator_with(const std::string& key_text, const std::string& order_text = "");

// Reads a whole file's bytes; "<missing>" when it does not exist.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& bytes);

// A temporary directory that is removed with the object.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::filesystem::path path;
    void write(const std::string& name, const std::string& bytes) const { write_file(path / name, bytes); }
    std::string read(const std::string& name) const { return read_file(path / name); }
};

struct ProgramResult {
    int status = -1;  // -1 when a signal ended the program
    std::string out;
    std::string err;
    long maxrss_kib = 0;  // peak resident memory, for runs of start_program
};

// Runs the built opforge binary in dir with the given arguments. shell_setup, when
// given, is run by the shell first, for limits such as "ulimit -v 16384". A run that
// takes more than seconds (when given) is killed, so that a hang fails the test.
ProgramResult run_program(const std::filesystem::path& dir, const std::string& args = "",
                          const std::string& shell_setup = "", int seconds = 0);
// The same for another program of the build.
ProgramResult run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                         const std::string& args = "", const std::string& shell_setup = "", int seconds = 0);

// A run of the built program in the background, without a shell; its standard output
// and error go to files named after dir and tag.
struct RunningProgram {
    int pid = -1;
    std::filesystem::path out, err;
};

// Holds back the runs started through it until it is opened, so that they start together.
struct StartGate {
    StartGate();
    ~StartGate() { open(); }
    StartGate(const StartGate&) = delete;
    StartGate& operator=(const StartGate&) = delete;
    void open();
    int wait_fd = -1, open_fd = -1;
};

// Starts the program in dir, at once or when the gate opens.
RunningProgram start_program(const std::filesystem::path& dir, const std::string& tag, const StartGate* gate = nullptr);

// Waits for the run's end; after seconds the run is killed (status -1).
ProgramResult wait_program(const RunningProgram& run, double seconds = 60);

// Whether the build machine has the named program on its PATH; never in a Windows
// build, where the host's programs are out of reach.
bool have_program(const std::string& name);

// Makes a character device of the kind the system keeps in /dev ("null", "zero" or
// "full") at path, so that a test aims the code at a device of its own, never at
// the system's, which a fault in the code could replace. mknod needs root: false
// when the device cannot be made, and the test skips with NO_DEVICE_OF_OUR_OWN.
bool make_device(const std::filesystem::path& path, const std::string& kind);
inline constexpr const char* NO_DEVICE_OF_OUR_OWN = "making a device of our own (mknod) needs root";

// The tests state the system's error texts as Linux words them ("No such file or
// directory", "File exists", "Is a directory", "Permission denied", "Cannot allocate
// memory"). This turns them into the words of the system the tests run on: on
// Windows, the system's own texts of the errors that the Win32 calls give there.
std::string in_system_words(const std::string& text);

// Tests of POSIX features (symbolic links as any user makes them, ulimit, /proc,
// the host's shell tools) do not run in a Windows build; they say why.
#ifdef _WIN32
#define OPFORGE_SKIP_ON_WINDOWS(reason) GTEST_SKIP() << "not on Windows: " << (reason)
#else
#define OPFORGE_SKIP_ON_WINDOWS(reason) static_cast<void>(0)
#endif

}  // namespace opforge::testing
