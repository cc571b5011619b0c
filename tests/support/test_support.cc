/*
 * Turns outcomes that would otherwise end a test into values it can compare: a raised fatal error
 * or an unreadable file becomes a marker string, and a device or program that cannot be had
 * becomes false. Tests build on these values to check messages, compare files or skip themselves.
 */
#include "support/test_support.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#endif

#include "base/diagnostics.h"
#include "driver/pipeline.h"

namespace opforge::testing {

std::string fatal_message(const std::function<void()>& fn) {
    try {
        fn();
    } catch (const FatalError& error) {
        // Other exception types are not caught and go on to the caller.
        return error.message;
    }
    return "<no error>";
}

std::unique_ptr<Generator> generator_with(const std::string& key_text, const std::string& order_text) {
    auto gen = std::make_unique<Generator>();
    // Only two texts are read here; compiled() reads the set text afterwards into the same
    // generator.
    read_input_texts(*gen, {key_text, order_text}, SET_INPUT);
    return gen;
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return "<missing>";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void write_file(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << bytes;
}

TempDir::~TempDir() {
    // The error_code overloads do not throw, as a destructor requires. Rights come back first,
    // since a directory without them could not be emptied.
    std::error_code ignored;
    std::filesystem::permissions(path, std::filesystem::perms::owner_all, ignored);
    std::filesystem::remove_all(path, ignored);
}

bool have_program(const std::string& name) {
#ifdef _WIN32
    static_cast<void>(name);
    return false;
#else
    return std::system(("command -v '" + name + "' >/dev/null 2>&1").c_str()) == 0;
#endif
}

bool make_device(const std::filesystem::path& path, const std::string& kind) {
#ifdef _WIN32
    static_cast<void>(path);
    static_cast<void>(kind);
    return false;
#else
    // The numbers Linux gives these devices (major 1: the memory devices).
    unsigned minor = kind == "null" ? 3 : kind == "zero" ? 5 : kind == "full" ? 7 : 0;
    // An unknown kind leaves minor at 0, so mknod is not tried; "zero" makes device 1:5.
    return minor != 0 && ::mknod(path.c_str(), S_IFCHR | 0666, makedev(1, minor)) == 0;
#endif
}

ProgramResult run_program(const std::filesystem::path& dir, const std::string& args, const std::string& shell_setup,
                          int seconds) {
    return run_binary(OPFORGE_BINARY, dir, args, shell_setup, seconds);
}

}  // namespace opforge::testing
