// The platform layer on Windows: the same promises as on POSIX systems, made with
// the Win32 calls. Names are taken as UTF-8 and passed to the wide-character calls;
// error numbers are GetLastError codes.
#ifdef _WIN32

#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <io.h>

#include "base/platform.h"

namespace opforge {
namespace {

std::wstring wide(const char* path) {
    int size = MultiByteToWideChar(CP_UTF8, 0, path, -1, nullptr, 0);
    if (size <= 1) return std::wstring();
    std::wstring name(static_cast<size_t>(size - 1), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, path, -1, name.data(), size);
    return name;
}

int last_error() {
    DWORD error = GetLastError();
    return error != 0 ? static_cast<int>(error) : ERROR_GEN_FAILURE;
}

// The system's code of the last failed call of the C runtime on a stream, or
// fallback when the runtime set none (a short write without an error is a full disk).
int runtime_error(int fallback) { return _doserrno != 0 ? static_cast<int>(_doserrno) : fallback; }

struct Handle {
    HANDLE handle;
    ~Handle() {
        if (handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
    }
};

// Opens a name for its identity only, following links.
HANDLE open_for_identity(const wchar_t* name) {
    return CreateFileW(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_EXISTING,
                       FILE_FLAG_BACKUP_SEMANTICS, nullptr);
}

bool identity(const wchar_t* name, BY_HANDLE_FILE_INFORMATION& info) {
    Handle file{open_for_identity(name)};
    return file.handle != INVALID_HANDLE_VALUE && GetFileInformationByHandle(file.handle, &info);
}

}  // namespace

const int NO_MEMORY_ERROR = ERROR_NOT_ENOUGH_MEMORY;

const char* system_description(int error_number) {
    // One text at a time is ever in use: it is copied into the message at once.
    static char text[512];
    DWORD size = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                                static_cast<DWORD>(error_number), 0, text, sizeof text, nullptr);
    if (size == 0) {
        std::snprintf(text, sizeof text, "Unknown error %d", error_number);
        return text;
    }
    // The system's texts end in a line end of their own.
    while (size > 0 && (text[size - 1] == '\n' || text[size - 1] == '\r' || text[size - 1] == ' ')) text[--size] = '\0';
    return text;
}

// Binary reads: the DOS text rules are applied to the bytes afterwards, the same on
// every platform. The file is held as a C runtime descriptor of its handle.
int open_input_file(const char* path, InputHandle& file, bool pipes) {
    HANDLE handle = CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr);
    if (handle == INVALID_HANDLE_VALUE) return last_error();
    // A named pipe could keep the run waiting for a writer, or never end.
    if (!pipes && GetFileType(handle) == FILE_TYPE_PIPE) {
        CloseHandle(handle);
        return NOT_A_FILE;
    }
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(handle), _O_RDONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(handle);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    file.fd = fd;
    return 0;
}

int read_input_block(InputHandle file, char* bytes, size_t size, size_t& got) {
    DWORD read = 0;
    DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
    got = 0;
    if (!ReadFile(reinterpret_cast<HANDLE>(_get_osfhandle(file.fd)), bytes, want, &read, nullptr)) {
        int error = last_error();
        return error == ERROR_HANDLE_EOF || error == ERROR_BROKEN_PIPE ? 0 : error;
    }
    got = read;
    return 0;
}

void close_input_file(InputHandle& file) {
    if (file.fd >= 0) _close(file.fd);
    file.fd = -1;
}

InputHandle standard_input() {
    // In text mode the C runtime would end the bytes at the first 1Ah and drop CRs.
    _setmode(_fileno(stdin), _O_BINARY);
    return InputHandle{_fileno(stdin)};
}

int read_standard_input(std::string& bytes) {
    // In text mode the C runtime would end the bytes at the first 1Ah and drop CRs.
    _setmode(_fileno(stdin), _O_BINARY);
    bytes.clear();
    char buf[65536];
    _doserrno = 0;
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, stdin)) > 0;) bytes.append(buf, got);
    return std::ferror(stdin) ? runtime_error(ERROR_READ_FAULT) : 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target name exists.
int rename_noreplace(const char* from, const char* to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : last_error();
}

// A read-only target is not replaced but kept, as Windows does (Wine would replace
// it, so the attribute is asked here).
int rename_replace(const char* from, const char* to) {
    std::wstring target = wide(to);
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_READONLY)) return ERROR_ACCESS_DENIED;
    return MoveFileExW(wide(from).c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_error();
}

int hard_link(const char* existing, const char* link) {
    if (CreateHardLinkW(wide(link).c_str(), wide(existing).c_str(), nullptr)) return 0;
    int error = last_error();
    switch (error) {
    case ERROR_ACCESS_DENIED:  // a directory
    case ERROR_INVALID_FUNCTION:
    case ERROR_NOT_SUPPORTED:
    case ERROR_NOT_SAME_DEVICE:
    case ERROR_TOO_MANY_LINKS:
        return NO_HARD_LINKS;
    default:
        return error;
    }
}

// The attributes of a link are its own, so a link is not followed.
int entry_status(const char* path) {
    return GetFileAttributesW(wide(path).c_str()) != INVALID_FILE_ATTRIBUTES ? 0 : last_error();
}

bool is_symlink_to(const char* link, const char* target) {
    std::wstring link_name = wide(link), target_name = wide(target);
    DWORD attributes = GetFileAttributesW(link_name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    BY_HANDLE_FILE_INFORMATION a, b;
    return identity(link_name.c_str(), a) && identity(target_name.c_str(), b) &&
           a.dwVolumeSerialNumber == b.dwVolumeSerialNumber && a.nFileIndexHigh == b.nFileIndexHigh &&
           a.nFileIndexLow == b.nFileIndexLow;
}

void remove_file(const char* path) { DeleteFileW(wide(path).c_str()); }

int create_output(const char* path, std::FILE*& out) {
    // As on POSIX systems: whatever has the name goes first (a link or junction is
    // removed itself, never what it leads to), and the file is made only where the
    // name is free (CREATE_NEW) and never through a reparse point. When the name
    // cannot be freed, that is the error to tell.
    std::wstring name = wide(path);
    int delete_error = 0;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES) {
        bool link_to_directory = (attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
        if (!(link_to_directory ? RemoveDirectoryW(name.c_str()) : DeleteFileW(name.c_str()))) delete_error = last_error();
    }
    HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        int error = last_error();
        return (error == ERROR_FILE_EXISTS || error == ERROR_ALREADY_EXISTS) && delete_error != 0 ? delete_error : error;
    }
    // Binary: the include file has LF line ends on every platform.
    int fd = _open_osfhandle(reinterpret_cast<intptr_t>(file), _O_WRONLY | _O_BINARY);
    if (fd < 0) {
        CloseHandle(file);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    out = _fdopen(fd, "wb");
    if (!out) {
        _close(fd);
        return ERROR_TOO_MANY_OPEN_FILES;
    }
    return 0;
}

namespace {

std::string narrow(const std::wstring& name) {
    int size = WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, nullptr, 0, nullptr, nullptr);
    if (size <= 1) return std::string();
    std::string text(static_cast<size_t>(size - 1), '\0');
    WideCharToMultiByte(CP_UTF8, 0, name.c_str(), -1, text.data(), size, nullptr, nullptr);
    return text;
}

int write_all(HANDLE file, std::string_view bytes) {
    while (!bytes.empty()) {
        DWORD wrote = 0;
        DWORD want = static_cast<DWORD>(std::min<size_t>(bytes.size(), 1u << 30));
        if (!WriteFile(file, bytes.data(), want, &wrote, nullptr)) return last_error();
        if (wrote == 0) return ERROR_DISK_FULL;
        bytes.remove_prefix(wrote);
    }
    return 0;
}

// The name a symbolic link leads to, as the system resolves it; the name itself when
// it is no link.
int final_name(const std::wstring& name, std::wstring& target) {
    target = name;
    DWORD attributes = GetFileAttributesW(name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return 0;
    Handle file{open_for_identity(name.c_str())};
    if (file.handle == INVALID_HANDLE_VALUE) return last_error();
    std::wstring resolved(32768, L'\0');
    DWORD size = GetFinalPathNameByHandleW(file.handle, resolved.data(), static_cast<DWORD>(resolved.size()), 0);
    if (size == 0 || size >= resolved.size()) return last_error();
    resolved.resize(size);
    target = resolved;
    return 0;
}

// A name for a new file beside target that no other file has, created only where
// the name is free; cut so that it stays within the longest name Windows takes.
std::wstring temporary_name(const std::wstring& target) {
    static unsigned counter = 0;
    constexpr size_t LONGEST_NAME = 255;
    size_t slash = target.find_last_of(L"\\/:");
    std::wstring directory = target.substr(0, slash == std::wstring::npos ? 0 : slash + 1);
    std::wstring base = target.substr(slash == std::wstring::npos ? 0 : slash + 1);
    std::wstring tail = L"." + std::to_wstring(GetCurrentProcessId()) + L"-" + std::to_wstring(++counter) + L"-" +
                        std::to_wstring(GetTickCount64() % 1000000007u) + L".tmp";
    if (base.size() + tail.size() + 1 > LONGEST_NAME) base.resize(LONGEST_NAME - tail.size() - 1);
    return directory + L"." + base + tail;
}

}  // namespace

int OutputFile::stream_error() { return runtime_error(ERROR_WRITE_FAULT); }

int OutputFile::open(const char* path) {
    drop();
    std::wstring target;
    if (int err = final_name(wide(path), target)) return err;
    // A device (NUL, CON) or a pipe takes the bytes as it is.
    {
        Handle existing{CreateFileW(target.c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                    OPEN_EXISTING, 0, nullptr)};
        if (existing.handle != INVALID_HANDLE_VALUE && GetFileType(existing.handle) != FILE_TYPE_DISK) {
            path_ = narrow(target);
            target_ = Target::in_place;
            return 0;
        }
    }
    DWORD attributes = GetFileAttributesW(target.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ERROR_ACCESS_DENIED;
    // Never through a reparse point.
    HANDLE file = INVALID_HANDLE_VALUE;
    std::wstring temporary;
    for (int attempt = 0; attempt < 100 && file == INVALID_HANDLE_VALUE; ++attempt) {
        temporary = temporary_name(target);
        file = CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                           FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
        if (file == INVALID_HANDLE_VALUE && GetLastError() != ERROR_FILE_EXISTS &&
            GetLastError() != ERROR_ALREADY_EXISTS)
            return last_error();
    }
    if (file == INVALID_HANDLE_VALUE) return ERROR_FILE_EXISTS;
    file_ = reinterpret_cast<intptr_t>(file);
    temporary_ = narrow(temporary);
    path_ = narrow(target);
    target_ = Target::replaced;
    return 0;
}

int OutputFile::write_target(std::string_view bytes) {
    if (target_ == Target::standard) return binary_ ? write_standard_output_bytes(bytes) : write_standard_output(bytes);
    return write_all(reinterpret_cast<HANDLE>(file_), bytes);
}

int OutputFile::open_in_place() {
    HANDLE file = CreateFileW(wide(path_.c_str()).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                              OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return last_error();
    file_ = reinterpret_cast<intptr_t>(file);
    return 0;
}

int OutputFile::commit_replacement() {
    HANDLE file = reinterpret_cast<HANDLE>(file_);
    int err = FlushFileBuffers(file) ? 0 : last_error();
    if (!CloseHandle(file) && err == 0) err = last_error();
    file_ = -1;
    if (err == 0) err = rename_replace(temporary_.c_str(), path_.c_str());
    if (err == 0) temporary_.clear();
    return err;
}

void OutputFile::discard_file() {
    if (file_ != -1) CloseHandle(reinterpret_cast<HANDLE>(file_));
    if (!temporary_.empty()) DeleteFileW(wide(temporary_.c_str()).c_str());
}

int finish_output(std::FILE* out, std::string_view bytes) {
    int err = 0;
    _doserrno = 0;
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size()) err = runtime_error(ERROR_DISK_FULL);
    if (std::fflush(out) != 0 && err == 0) err = runtime_error(ERROR_DISK_FULL);
    if (!FlushFileBuffers(reinterpret_cast<HANDLE>(_get_osfhandle(_fileno(out)))) && err == 0) err = last_error();
    if (std::fclose(out) != 0 && err == 0) err = runtime_error(ERROR_WRITE_FAULT);
    return err;
}

// A directory cannot be locked itself on Windows. A named mutex of the directory's
// identity (volume and file index, so every spelling of its path meets the same one)
// does the same for every process of the machine, and the system releases it when
// its holder ends, killed or not (the next one gets it as abandoned).
DirectoryLock::DirectoryLock(const std::function<void()>& on_long_wait) {
    BY_HANDLE_FILE_INFORMATION info;
    if (!identity(L".", info)) return;
    std::wstring name = L"opforge-" + std::to_wstring(info.dwVolumeSerialNumber) + L"-" +
                        std::to_wstring(info.nFileIndexHigh) + L"-" + std::to_wstring(info.nFileIndexLow);
    HANDLE mutex = CreateMutexW(nullptr, FALSE, (L"Global\\" + name).c_str());
    if (!mutex) mutex = CreateMutexW(nullptr, FALSE, (L"Local\\" + name).c_str());
    if (!mutex) return;  // the run goes on without the lock, as where flock is missing
    DWORD waited = WaitForSingleObject(mutex, LONG_WAIT_MS);
    if (waited == WAIT_TIMEOUT) {
        on_long_wait();
        waited = WaitForSingleObject(mutex, INFINITE);
    }
    if (waited == WAIT_OBJECT_0 || waited == WAIT_ABANDONED) {
        mutex_ = mutex;
    } else {
        CloseHandle(mutex);
    }
}

DirectoryLock::~DirectoryLock() {
    if (!mutex_) return;
    ReleaseMutex(static_cast<HANDLE>(mutex_));
    CloseHandle(static_cast<HANDLE>(mutex_));
}

// The renames were made with MOVEFILE_WRITE_THROUGH; a directory has no buffers of
// its own to flush on Windows.
void DirectoryLock::sync() const {}

int write_standard_output(std::string_view text) {
    _doserrno = 0;
    bool failed = std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
    failed = std::fflush(stdout) != 0 || failed;
    return failed ? runtime_error(ERROR_WRITE_FAULT) : 0;
}

int write_standard_output_bytes(std::string_view bytes) {
    std::fflush(stdout);
    _setmode(_fileno(stdout), _O_BINARY);
    return write_standard_output(bytes);
}

std::string executable_path() {
    std::wstring name(MAX_PATH, L'\0');
    for (;;) {
        DWORD size = GetModuleFileNameW(nullptr, name.data(), static_cast<DWORD>(name.size()));
        if (size == 0) return "";
        if (size < name.size()) {
            name.resize(size);
            return narrow(name);
        }
        name.resize(name.size() * 2);
    }
}

}  // namespace opforge

#endif
