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
};

// Runs the built opforge binary in dir with the given arguments. shell_setup, when
// given, is run by the shell first, for limits such as "ulimit -v 16384".
ProgramResult run_program(const std::filesystem::path& dir, const std::string& args = "",
                          const std::string& shell_setup = "");
// The same for another program of the build.
ProgramResult run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                         const std::string& args = "", const std::string& shell_setup = "");

}  // namespace opforge::testing
