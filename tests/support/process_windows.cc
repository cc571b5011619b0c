// Temporary directories, running the program and the system's words on Windows.
#ifdef _WIN32

#include <windows.h>

#include <atomic>
#include <cstdlib>
#include <utility>
#include <vector>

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

// A word of a Windows command line, quoted as the C runtime splits it again.
std::wstring quoted_word(const std::wstring& word) {
    if (!word.empty() && word.find_first_of(L" \t\"") == std::wstring::npos) return word;
    std::wstring out = L"\"";
    size_t backslashes = 0;
    for (wchar_t c : word) {
        if (c == L'\\') {
            ++backslashes;
            continue;
        }
        out.append(c == L'"' ? 2 * backslashes + 1 : backslashes, L'\\');
        backslashes = 0;
        out += c;
    }
    out.append(2 * backslashes, L'\\');
    return out + L"\"";
}

// The tests write arguments as for a POSIX shell: words apart by blanks, quoted with
// '...' or "...", and "< file" for standard input. An absolute POSIX path is taken
// as this process sees it (under Wine, on drive Z:), since the program runs in a
// directory on another drive.
std::wstring command_arguments(const std::string& args, const fs::path& dir, fs::path& in) {
    std::vector<std::string> words;
    bool in_word = false;
    for (size_t i = 0; i < args.size(); ++i) {
        char c = args[i];
        if (c == ' ' || c == '\t') {
            in_word = false;
            continue;
        }
        if (!in_word) words.emplace_back();
        in_word = true;
        if (c == '\'' || c == '"') {
            size_t end = args.find(c, i + 1);
            words.back() += args.substr(i + 1, end - i - 1);
            i = end == std::string::npos ? args.size() : end;
        } else if (c == '<') {
            words.back() += c;
            in_word = false;
        } else {
            words.back() += c;
        }
    }
    std::wstring line;
    for (size_t i = 0; i < words.size(); ++i) {
        std::string word = words[i];
        if (word == "<" && i + 1 < words.size()) {
            in = dir / words[++i];
            continue;
        }
        line += L" " + quoted_word(word.rfind('/', 0) == 0 ? fs::absolute(word).wstring() : widen(word));
    }
    return line;
}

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
    fs::path in = L"NUL";
    std::wstring arguments = command_arguments(args, dir, in);
    HANDLE in_handle = inheritable(in, GENERIC_READ, OPEN_EXISTING);
    HANDLE out_handle = inheritable(out, GENERIC_WRITE, CREATE_ALWAYS);
    HANDLE err_handle = inheritable(err, GENERIC_WRITE, CREATE_ALWAYS);
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = in_handle;
    startup.hStdOutput = out_handle;
    startup.hStdError = err_handle;
    std::wstring command = L"\"" + fs::absolute(binary).wstring() + L"\"" + arguments;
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
        std::string from = std::string(": ") + linux_text + "\n", to = std::string(": ") + system_description(code) + "\n";
        for (size_t at = result.find(from); at != std::string::npos; at = result.find(from, at + to.size()))
            result.replace(at, from.size(), to);
    }
    return result;
}

}  // namespace opforge::testing

#endif
