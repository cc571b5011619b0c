// Temporary directories, running the program and the system's words on POSIX
// systems; process_windows.cc holds the same for Windows.
#ifndef _WIN32

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

#include "support/test_support.h"

namespace opforge::testing {

// mkdtemp writes the final name over the six X characters in the string's own buffer, so path can
// be set only after the call.
TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "opforge-test-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    path = pattern;
}

ProgramResult run_binary(const std::filesystem::path& binary, const std::filesystem::path& dir,
                         const std::string& args, const std::string& shell_setup, int seconds) {
    ProgramResult result;
    // The captures lie beside dir, not in it, so the program's working directory gains no extra
    // entries: /tmp/a gives /tmp/a.stdout.
    std::filesystem::path out = dir.string() + ".stdout", err = dir.string() + ".stderr";
    std::string limit = seconds > 0 ? "timeout -s KILL " + std::to_string(seconds) + " " : "";
    // The setup runs in the same shell as the program, because limits set by ulimit reach only
    // that shell and its children. The && chain skips the program when the setup or the cd fails.
    std::string command = (shell_setup.empty() ? "" : shell_setup + " && ") + "cd '" + dir.string() + "' && " + limit +
                          "'" + binary.string() + "' " + args + " >'" + out.string() + "' 2>'" + err.string() + "'";
    int raw = std::system(command.c_str());
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.out = read_file(out);
    result.err = read_file(err);
    std::filesystem::remove(out);
    std::filesystem::remove(err);
    return result;
}

StartGate::StartGate() {
    int fds[2];
    if (::pipe(fds) != 0) std::abort();
    wait_fd = fds[0];
    open_fd = fds[1];
}

// Closing the write end gives end of file to the children blocked in read. Setting both
// descriptors to -1 makes a second call harmless, which matters because the destructor calls open
// again.
void StartGate::open() {
    if (open_fd >= 0) ::close(open_fd);
    if (wait_fd >= 0) ::close(wait_fd);
    open_fd = wait_fd = -1;
}

RunningProgram start_program(const std::filesystem::path& dir, const std::string& tag, const StartGate* gate) {
    RunningProgram run;
    run.out = dir.string() + "." + tag + ".stdout";
    run.err = dir.string() + "." + tag + ".stderr";
    pid_t pid = ::fork();
    if (pid == 0) {
        // The output files are opened before chdir, so a relative dir still names the same files
        // that wait_program reads later.
        int out = ::open(run.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        int err = ::open(run.err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 || ::chdir(dir.c_str()) != 0) ::_exit(126);
        // The child must close its own inherited write end first. While it stayed open, the read
        // below could never see end of file, even after the parent opened the gate.
        if (gate) {
            ::close(gate->open_fd);
            char byte;
            while (::read(gate->wait_fd, &byte, 1) > 0) {
            }
            ::close(gate->wait_fd);
        }
        ::execl(OPFORGE_BINARY, OPFORGE_BINARY, static_cast<char*>(nullptr));
        ::_exit(127);
    }
    run.pid = pid;
    return run;
}

ProgramResult wait_program(const RunningProgram& run, double seconds) {
    ProgramResult result;
    int raw = 0;
    struct rusage usage {};
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    // wait4 returns 0 while the child still runs. Once it reaps the child it fills both the raw
    // status and the resource usage of that one process, so the loop must not be followed by
    // another wait.
    while (::wait4(run.pid, &raw, WNOHANG, &usage) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(run.pid, SIGKILL);
            ::wait4(run.pid, &raw, 0, &usage);
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
    result.maxrss_kib = usage.ru_maxrss;
    result.out = read_file(run.out);
    result.err = read_file(run.err);
    std::filesystem::remove(run.out);
    std::filesystem::remove(run.err);
    return result;
}

std::string in_system_words(const std::string& text) { return text; }

}  // namespace opforge::testing

#endif
