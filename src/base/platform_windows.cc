// The platform layer on Windows: the same promises as on POSIX systems, made with
// the Win32 calls. Names are taken as UTF-8 and passed to the wide-character calls.
#ifdef _WIN32

#include <windows.h>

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

}  // namespace

const int NO_MEMORY_ERROR = ERROR_NOT_ENOUGH_MEMORY;

std::string system_error_text(int error_number) {
    char* buffer = nullptr;
    DWORD size = FormatMessageA(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM |
                                    FORMAT_MESSAGE_IGNORE_INSERTS,
                                nullptr, static_cast<DWORD>(error_number), 0, reinterpret_cast<char*>(&buffer), 0,
                                nullptr);
    std::string text = size != 0 && buffer ? std::string(buffer, size) : "Unknown error " + std::to_string(error_number);
    LocalFree(buffer);
    // The system's texts end in a line end of their own.
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ')) text.pop_back();
    return text;
}

// Binary reads: the DOS text rules are applied to the bytes afterwards (dos_text),
// the same on every platform.
int read_file_bytes(const char* path, std::string& bytes) {
    Handle file{CreateFileW(wide(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                            nullptr, OPEN_EXISTING, FILE_FLAG_SEQUENTIAL_SCAN, nullptr)};
    if (file.handle == INVALID_HANDLE_VALUE) return last_error();
    bytes.clear();
    char buf[65536];
    for (;;) {
        DWORD got = 0;
        if (!ReadFile(file.handle, buf, sizeof buf, &got, nullptr)) return last_error();
        if (got == 0) return 0;
        bytes.append(buf, got);
    }
}

int read_standard_input(std::string& bytes) {
    // In text mode the C runtime would end the bytes at the first 1Ah and drop CRs.
    _setmode(_fileno(stdin), _O_BINARY);
    bytes.clear();
    char buf[65536];
    _doserrno = 0;
    for (size_t got; (got = std::fread(buf, 1, sizeof buf, stdin)) > 0;) bytes.append(buf, got);
    if (std::ferror(stdin)) return _doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_READ_FAULT;
    return 0;
}

// Without MOVEFILE_REPLACE_EXISTING the move fails when the target name exists.
int rename_noreplace(const char* from, const char* to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_WRITE_THROUGH) ? 0 : last_error();
}

int rename_replace(const char* from, const char* to) {
    return MoveFileExW(wide(from).c_str(), wide(to).c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)
               ? 0
               : last_error();
}

bool is_symlink_to(const char* link, const char* target) {
    std::wstring link_name = wide(link), target_name = wide(target);
    DWORD attributes = GetFileAttributesW(link_name.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return false;
    Handle a{open_for_identity(link_name.c_str())}, b{open_for_identity(target_name.c_str())};
    BY_HANDLE_FILE_INFORMATION ia, ib;
    return a.handle != INVALID_HANDLE_VALUE && b.handle != INVALID_HANDLE_VALUE &&
           GetFileInformationByHandle(a.handle, &ia) && GetFileInformationByHandle(b.handle, &ib) &&
           ia.dwVolumeSerialNumber == ib.dwVolumeSerialNumber && ia.nFileIndexHigh == ib.nFileIndexHigh &&
           ia.nFileIndexLow == ib.nFileIndexLow;
}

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

int finish_output(std::FILE* out, std::string_view bytes) {
    // The C runtime keeps the system's code of a failed write in _doserrno; a write
    // that stops short without one is a full disk.
    int err = 0;
    auto note = [&err](bool failed) {
        if (failed && err == 0) err = _doserrno != 0 ? static_cast<int>(_doserrno) : ERROR_DISK_FULL;
    };
    _doserrno = 0;
    note(!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size());
    note(std::fflush(out) != 0);
    note(std::fclose(out) != 0);
    return err;
}

}  // namespace opforge

#endif
