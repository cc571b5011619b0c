// Temporary directories, running the program and the system's words on Windows.
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <utility>

#include "base/platform.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

HANDLE inheritable(const fs::path& path, DWORD access, DWORD disposition) {
    SECURITY_ATTRIBUTES attributes{sizeof attributes, nullptr, TRUE};
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE, &attributes, disposition,
                       FILE_ATTRIBUTE_NORMAL, nullptr);
}

std::wstring widen(const std::string& text) { return fs::path(text).wstring(); }

// Standard output and standard error are text streams, whose lines end in CR LF on
// Windows; the tests compare them with LF line ends.
std::string text_stream(std::string bytes) {
    size_t to = 0;
    for (size_t from = 0; from < bytes.size(); ++from)
        if (!(bytes[from] == '\r' && from + 1 < bytes.size() && bytes[from + 1] == '\n')) bytes[to++] = bytes[from];
    bytes.resize(to);
    return bytes;
}

}  // namespace

TempDir::TempDir() {
    static std::atomic<unsigned> count{0};
    for (;;) {
        std::string name = "opforge-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(count++);
        path = fs::temp_directory_path() / name;
        std::error_code ec;
        if (fs::create_directory(path, ec)) return;
        if (ec) std::abort();
    }
}

ProgramResult run_binary(const fs::path& binary, const fs::path& dir, const std::string& args,
                         const std::string& shell_setup, int seconds) {
    ProgramResult result;
    if (!shell_setup.empty()) std::abort();  // a POSIX shell's limits; such tests are skipped
    fs::path out = dir.wstring() + L".stdout", err = dir.wstring() + L".stderr";
    HANDLE in_handle = inheritable(L"NUL", GENERIC_READ, OPEN_EXISTING);
    HANDLE out_handle = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err_handle = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_handle;
    startup.hStdOutput = out_handle;
    startup.hStdError = err_handle;
    std::wstring command = L"\"" + fs::absolute(binary).wstring() + L"\" " + widen(args);
    PROCESS_INFORMATION process{};
    if (CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr, dir.c_str(), &startup, &process)) {
        DWORD limit = seconds > 0 ? static_cast<DWORD>(seconds) * 1000 : INFINITE;
        if (WaitForSingleObject(process.hProcess, limit) == WAIT_TIMEOUT) {
            TerminateProcess(process.hProcess, 0xC000013Au);  // counted as a crash below
            WaitForSingleObject(process.hProcess, INFINITE);
        }
        DWORD code = 0;
        GetExitCodeProcess(process.hProcess, &code);
        // An exception that ended the program (0xC0000005 and the like) is a crash.
        result.status = code >= 0xC0000000u ? -1 : static_cast<int>(code);
        CloseHandle(process.hThread);
        CloseHandle(process.hProcess);
    }
    for (HANDLE handle : {in_handle, out_handle, err_handle}) CloseHandle(handle);
    result.out = text_stream(read_file(out));
    result.err = text_stream(read_file(err));
    fs::remove(out);
    fs::remove(err);
    return result;
}

// Runs started together and killed runs are tested on POSIX systems only; their
// tests skip on Windows before they get here.
StartGate::StartGate() {}
void StartGate::open() {}
RunningProgram start_program(const fs::path&, const std::string&, const StartGate*) { std::abort(); }
ProgramResult wait_program(const RunningProgram&, double) { std::abort(); }

std::string in_system_words(const std::string& text) {
    static const std::pair<const char*, int> words[] = {
        {"No such file or directory", ERROR_FILE_NOT_FOUND},
        {"File exists", ERROR_ALREADY_EXISTS},
        {"Is a directory", ERROR_ACCESS_DENIED},  // a directory opened or deleted as a file
        {"Cannot allocate memory", ERROR_NOT_ENOUGH_MEMORY},
        {"Permission denied", ERROR_ACCESS_DENIED},
    };
    std::string result = text;
    for (const auto& [linux_text, code] : words) {
        std::string from = std::string(": ") + linux_text + "\n", to = ": " + system_error_text(code) + "\n";
        for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
            result.replace(at, from.size(), to);
    }
    return result;
}

}  // namespace opforge::testing

#endif
