#include "base/platform.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <string>

// The calls of the POSIX systems; platform_windows.cc holds those of Windows.
#ifndef _WIN32
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif
#endif

namespace opforge {

constexpr char DOS_EOF = 0x1A;

const char* error_text(int error_number) {
    switch (error_number) {
    case NOT_A_FILE:
        return "Is a named pipe or socket";
    case NO_HARD_LINKS:
        return "Hard links not supported";
    case TOO_LARGE:
        return "File too large";
    case LINK_NOT_FOLLOWED:
        return "Not following a symbolic link of another user in a world-writable sticky directory";
    default:
        return system_description(error_number);
    }
}

size_t dos_text_block(const char* raw, size_t size, char* out, bool& cr_held, bool& at_end) {
    if (const void* eof = std::memchr(raw, DOS_EOF, size)) {
        size = static_cast<size_t>(static_cast<const char*>(eof) - raw);
        at_end = true;
    }
    const char* p = raw;
    const char* stop = raw + size;
    char* o = out;
    if (cr_held) {
        // The CR that ended the previous block: dropped before its LF, else text.
        cr_held = p == stop && !at_end;
        if (!cr_held && (p == stop || *p != '\n')) *o++ = '\r';
    }
    // Copies the runs between CRs whole; a CR before an LF is dropped.
    while (p < stop) {
        const char* cr = static_cast<const char*>(std::memchr(p, '\r', static_cast<size_t>(stop - p)));
        const char* run_end = cr ? cr : stop;
        std::memmove(o, p, static_cast<size_t>(run_end - p));
        o += run_end - p;
        p = run_end;
        if (!cr) break;
        ++p;
        if (p < stop) {
            if (*p != '\n') *o++ = '\r';
        } else if (at_end) {
            *o++ = '\r';
        } else {
            cr_held = true;
        }
    }
    return static_cast<size_t>(o - out);
}

std::string dos_text(std::string_view bytes) {
    std::string text(bytes.size(), '\0');
    bool cr_held = false, at_end = true;
    text.resize(dos_text_block(bytes.data(), bytes.size(), text.data(), cr_held, at_end));
    return text;
}

namespace {

// Appends the bytes from file to its end, or TOO_LARGE once they pass limit. Returns
// 0 or the error number of the read.
int append_to_end(InputHandle file, std::string& bytes, size_t limit = SIZE_MAX) {
    char block[65536];
    int err = 0;
    for (size_t got = 0; (err = read_input_block(file, block, sizeof block, got)) == 0 && got > 0;) {
        if (got > limit - bytes.size()) return TOO_LARGE;
        // The string grows as it would, but never holds room beyond the limit.
        if (bytes.size() + got > bytes.capacity())
            bytes.reserve(std::min(limit, std::max(2 * bytes.capacity(), bytes.size() + got)));
        bytes.append(block, got);
    }
    return err;
}

}  // namespace

int read_file_bytes(const char* path, std::string& bytes, size_t limit) {
    InputHandle file;
    if (int err = open_input_file(path, file)) return err;
    bytes.clear();
    int err = append_to_end(file, bytes, limit);
    close_input_file(file);
    return err;
}

#ifndef _WIN32

const int NO_MEMORY_ERROR = ENOMEM;

const char* system_description(int error_number) { return std::strerror(error_number); }

int open_input_file(const char* path, InputHandle& file, bool pipes) {
    // O_NONBLOCK: the open of a named pipe waits for a writer otherwise.
    int fd = ::open(path, O_RDONLY | (pipes ? 0 : O_NONBLOCK) | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all; it is told like a named pipe.
        struct stat st;
        return errno == ENXIO && ::stat(path, &st) == 0 && S_ISSOCK(st.st_mode) ? NOT_A_FILE : errno;
    }
    struct stat st;
    int err = ::fstat(fd, &st) != 0                                    ? errno
              : S_ISDIR(st.st_mode)                                    ? EISDIR
              : !pipes && (S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode)) ? NOT_A_FILE
                                                                       : 0;
    if (err != 0) {
        ::close(fd);
        return err;
    }
    file.fd = fd;
    return 0;
}

int read_input_block(InputHandle file, char* bytes, size_t size, size_t& got) {
    for (;;) {
        ssize_t n = ::read(file.fd, bytes, size);
        if (n >= 0) {
            got = static_cast<size_t>(n);
            return 0;
        }
        if (errno != EINTR) return errno;
    }
}

void close_input_file(InputHandle& file) {
    if (file.fd >= 0) ::close(file.fd);
    file.fd = -1;
}

InputHandle standard_input() { return InputHandle{STDIN_FILENO}; }

int read_standard_input(std::string& bytes) {
    bytes.clear();
    return append_to_end(standard_input(), bytes);
}

int rename_noreplace(const char* from, const char* to) {
#ifdef SYS_renameat2
    if (::syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE) == 0) return 0;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return errno;
#endif
    // The file system does not know the flag: link refuses an existing target too.
    if (::link(from, to) != 0) return errno;
    if (::unlink(from) != 0) {
        int err = errno;
        ::unlink(to);
        return err;
    }
    return 0;
}

int rename_replace(const char* from, const char* to) { return ::rename(from, to) == 0 ? 0 : errno; }

int hard_link(const char* existing, const char* link) {
    if (::link(existing, link) == 0) return 0;
    switch (errno) {
    case EPERM:  // a directory, a file system without hard links, a protected file
    case EMLINK:
    case EOPNOTSUPP:
    case EXDEV:
    case ENOSYS:
        return NO_HARD_LINKS;
    default:
        return errno;
    }
}

int entry_status(const char* path) {
    struct stat st;
    return ::lstat(path, &st) == 0 ? 0 : errno;
}

bool is_symlink_to(const char* link, const char* target) {
    struct stat sl, sa, sb;
    return ::lstat(link, &sl) == 0 && S_ISLNK(sl.st_mode) && ::stat(link, &sa) == 0 && ::stat(target, &sb) == 0 &&
           sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

void remove_file(const char* path) { std::remove(path); }

int create_output(const char* path, std::FILE*& out) {
    // Whatever has the name goes first, so that a link left there (symbolic or hard)
    // cannot send the text into another file. The new file is made only if the name
    // is still free and never through a link, which also holds when a link is put
    // back in between. When the name cannot be freed (a directory, an immutable
    // file), that is the error to tell.
    int unlink_error = ::unlink(path) == 0 || errno == ENOENT ? 0 : errno;
    int fd = ::open(path, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
    if (fd < 0) return errno == EEXIST && unlink_error != 0 ? unlink_error : errno;
    out = ::fdopen(fd, "w");
    if (!out) {
        int err = errno;
        ::close(fd);
        return err;
    }
    return 0;
}

int finish_output(std::FILE* out, std::string_view bytes) {
    int err = 0;
    auto note = [&err](bool failed) {
        if (failed && err == 0) err = errno != 0 ? errno : EIO;
    };
    errno = 0;
    note(!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), out) != bytes.size());
    note(std::fflush(out) != 0);
    // A file system that cannot sync (EINVAL) has nothing more to tell.
    note(::fsync(::fileno(out)) != 0 && errno != EINVAL);
    note(std::fclose(out) != 0);
    return err;
}

DirectoryLock::DirectoryLock(const std::function<void()>& on_long_wait) {
    // The directory itself is locked, not a lock file, so that no file of the lock
    // is ever left in it.
    fd_ = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ < 0) return;
    // Polled for a while, so that the notice of a long wait can be given; then waited
    // for in the kernel.
    const auto give_notice = std::chrono::steady_clock::now() + std::chrono::milliseconds(LONG_WAIT_MS);
    const timespec pause = {0, 1000 * 1000};
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return;
        if (errno == EINTR) continue;
        if (errno != EWOULDBLOCK) return;  // no locks on this file system
        if (std::chrono::steady_clock::now() >= give_notice) break;
        ::nanosleep(&pause, nullptr);
    }
    on_long_wait();
    while (::flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
    }
}

DirectoryLock::~DirectoryLock() {
    if (fd_ >= 0) ::close(fd_);
}

void DirectoryLock::sync() const {
    // Renames are done; a failure here has nothing left to protect.
    if (fd_ >= 0) ::fsync(fd_);
}

int write_standard_output(std::string_view text) {
    // A reader that went away is told as EPIPE, not by ending the program.
    std::signal(SIGPIPE, SIG_IGN);
    errno = 0;
    bool failed = std::fwrite(text.data(), 1, text.size(), stdout) != text.size();
    failed = std::fflush(stdout) != 0 || failed;
    return failed ? (errno != 0 ? errno : EIO) : 0;
}

int write_standard_output_bytes(std::string_view bytes) { return write_standard_output(bytes); }

std::string executable_path() {
    std::string name(4096, '\0');
    ssize_t size = readlink("/proc/self/exe", name.data(), name.size());
    if (size <= 0 || static_cast<size_t>(size) >= name.size()) return "";
    name.resize(static_cast<size_t>(size));
    return name;
}

#endif

}  // namespace opforge
