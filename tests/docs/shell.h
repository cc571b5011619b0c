// Running other programs (cmake, groff, an installed opforge) from the tests of the
// documentation and the installation.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "support/test_support.h"

namespace opforge::testing {

struct ShellResult {
    int status = -1;
    std::string output;  // standard output and standard error together
};

// Runs command with /bin/sh; its output is collected in a file beside scratch. The
// tests that use it are skipped in a Windows build, where the shell is cmd.exe.
inline ShellResult run_shell(const std::string& command, const std::filesystem::path& scratch) {
    std::filesystem::path log = scratch.string() + ".log";
    int raw = std::system(("(" + command + ") >'" + log.string() + "' 2>&1").c_str());
    ShellResult result;
#ifdef _WIN32
    result.status = raw;
#else
    result.status = WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
#endif
    result.output = read_file(log);
    std::filesystem::remove(log);
    return result;
}

inline std::string quoted(const std::filesystem::path& path) { return "'" + path.string() + "'"; }

// The directory the opforge binary was built in: the top of the build tree.
inline std::filesystem::path build_dir() { return std::filesystem::path(OPFORGE_BINARY).parent_path(); }

inline std::filesystem::path source_dir() { return OPFORGE_SOURCE_DIR; }

}  // namespace opforge::testing
