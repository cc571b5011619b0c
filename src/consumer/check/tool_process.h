// The reference programs of the check (objdump, ndisasm, nasm, as, ld) run as
// processes from an argument vector, with no shell between, in a scratch
// directory of an unpredictable name that the check alone made.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace opforge::workbench {

// Whether a program of that name is on PATH, as the system would find it.
bool on_path(const std::string& program);

// Runs the program with its arguments (argv[0] is the program, looked up on PATH),
// standard input empty, standard output and standard error into the file output.
// Returns "" when it ran and ended with status 0, else why not: "exited with
// status 1", "was killed by signal 9", "could not be started: ...".
std::string run_program(const std::vector<std::string>& argv, const std::filesystem::path& output);

// The same in two steps, so that the check works on while the program runs: start
// never waits, finish waits for the end and says what run_program says.
struct ToolRun {
    long pid = -1;
    std::string failure;  // why it could not be started
};
ToolRun start_program(const std::vector<std::string>& argv, const std::filesystem::path& output);
std::string finish_program(const ToolRun& started);

// The failure of a tool that is installed but did not do its work: a fatal error of
// the check, "objdump exited with status 1: FIRST LINE OF ITS OUTPUT\n", never a
// comparison that silently leaves the tool out.
[[noreturn]] void tool_failed(const std::string& tool, const std::string& why, const std::filesystem::path& output);

// A file of the scratch directory written whole, and read whole ("" when absent).
void write_scratch_file(const std::filesystem::path& path, const std::string& bytes);
std::string read_scratch_file(const std::filesystem::path& path);

// A directory made afresh under the system's temporary directory (TMPDIR), its
// name unpredictable (mkdtemp), removed with everything in it at the end. Throws
// FatalError "cannot make a scratch directory in DIR: reason\n".
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    ScratchDir(const ScratchDir&) = delete;
    ScratchDir& operator=(const ScratchDir&) = delete;
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

}  // namespace opforge::workbench
