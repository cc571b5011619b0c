/*
 * Runs an outside program as a child process and turns its end into text: an empty string for
 * success, else a phrase saying why not. Starting sends the output to a file and hands back a pid
 * or a start failure, which the waiting step passes on, so both halves report through the same
 * string. A caller can turn that string into a FatalError that quotes the output's first line.
 * Scratch files and a temporary directory, removed on destruction, complete the set.
 */
#include "consumer/check/tool_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include "base/diagnostics.h"

extern char** environ;

namespace opforge::workbench {

bool on_path(const std::string& program) {
    const char* path = std::getenv("PATH");
    if (!path) return false;
    std::string dirs = path;
    // The bound is <= so that an empty last entry is still tried: for "/bin:" the second round
    // starts at 5, the string's size, and yields "", searched as the current directory.
    for (size_t pos = 0; pos <= dirs.size();) {
        size_t end = dirs.find(':', pos);
        if (end == std::string::npos) end = dirs.size();
        std::string dir = dirs.substr(pos, end - pos);
        std::string file = (dir.empty() ? std::string(".") : dir) + "/" + program;
        struct stat st {};
        if (::stat(file.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(file.c_str(), X_OK) == 0) return true;
        pos = end + 1;
    }
    return false;
}

ToolRun start_program(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    std::vector<char*> args;
    // These pointers borrow argv's strings, so argv must stay alive and unchanged until the spawn
    // call returns.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    // Must follow the opening of descriptor 1, as the actions run in order: earlier, standard
    // error would go to the parent's standard output.
    posix_spawn_file_actions_adddup2(&actions, 1, 2);
    pid_t pid = 0;
    int error = posix_spawnp(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (error) return {-1, std::string("could not be started: ") + std::strerror(error)};
    return {pid, ""};
}

std::string finish_program(const ToolRun& started) {
    if (started.pid < 0) return started.failure;
    int status = 0;
    // A wait interrupted by a signal is repeated. A successful wait reaps the child, so each
    // started run is to be finished once.
    while (::waitpid(static_cast<pid_t>(started.pid), &status, 0) < 0)
        if (errno != EINTR) return std::string("could not be waited for: ") + std::strerror(errno);
    if (WIFEXITED(status))
        return WEXITSTATUS(status) == 0 ? "" : "exited with status " + std::to_string(WEXITSTATUS(status));
    return "was killed by signal " + std::to_string(WTERMSIG(status));
}

std::string run_program(const std::vector<std::string>& argv, const std::filesystem::path& output) {
    return finish_program(start_program(argv, output));
}

void tool_failed(const std::string& tool, const std::string& why, const std::filesystem::path& output) {
    std::string first;
    std::ifstream in(output);
    std::getline(in, first);
    if (first.size() > 200) first = first.substr(0, 200) + "...";
    throw FatalError(tool + " " + why + (first.empty() ? "" : ": " + first) + "\n");
}

void write_scratch_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary) << bytes;
}

std::string read_scratch_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

ScratchDir::ScratchDir() {
    std::error_code ec;
    std::filesystem::path base = std::filesystem::temp_directory_path(ec);
    if (ec) throw FatalError("cannot find a directory for scratch files: " + ec.message() + "\n");
    std::string pattern = (base / "opforge-check-XXXXXX").string();
    // mkdtemp replaces the X's in place, so pattern holds the real name afterwards.
    if (!::mkdtemp(pattern.data()))
        throw FatalError("cannot make a scratch directory in " + base.string() + ": " + std::strerror(errno) + "\n");
    path_ = pattern;
}

ScratchDir::~ScratchDir() {
    std::error_code ec;
    // With ec a failed removal is reported there, not thrown out of the destructor.
    std::filesystem::remove_all(path_, ec);
}

}  // namespace opforge::workbench
