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
    for (size_t got; (err = read_input_block(file, block, sizeof block, got)) == 0 && got > 0;) {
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

int open_input_file(const char* path, InputHandle& file) {
    // O_NONBLOCK: the open of a named pipe waits for a writer otherwise.
    int fd = ::open(path, O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) {
        // A socket cannot be opened at all; it is told like a named pipe.
        struct stat st;
        return errno == ENXIO && ::stat(path, &st) == 0 && S_ISSOCK(st.st_mode) ? NOT_A_FILE : errno;
    }
    struct stat st;
    int err = ::fstat(fd, &st) != 0 ? errno : S_ISDIR(st.st_mode) ? EISDIR : S_ISFIFO(st.st_mode) || S_ISSOCK(st.st_mode) ? NOT_A_FILE : 0;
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

namespace {

// Writes all of bytes to the descriptor. Returns 0 or the errno of the failed write.
int write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return n < 0 ? errno : EIO;
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return 0;
}

// The name that path leads to through its symbolic links, each relative one read
// against the directory of its link; path itself when it is no link.
int final_name(std::string path, std::string& target) {
    for (int hops = 0; hops < 40; ++hops) {
        struct stat st;
        if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
            target = path;
            return 0;
        }
        std::string link(4096, '\0');
        ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
        if (n < 0) return errno;
        if (static_cast<size_t>(n) == link.size()) return ENAMETOOLONG;
        link.resize(static_cast<size_t>(n));
        size_t slash = path.rfind('/');
        path = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    }
    return ELOOP;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// A device or a pipe takes the bytes as it is; it cannot be replaced.
int write_in_place(const std::string& path, std::string_view bytes) {
    int fd = ::open(path.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    int err = write_all(fd, bytes);
    if (::close(fd) != 0 && err == 0) err = errno;
    return err;
}

// Creates a file of a name no other file has, beside target: the name is made of the
// process, a counter and the clock, and the file is created only where the name is
// free, so that neither a planted file or link nor a parallel run is ever written.
int create_unique_beside(const std::string& target, std::string& name, int& fd) {
    static unsigned counter = 0;
    size_t slash = target.rfind('/');
    std::string lead = directory_of(target) + "/." + target.substr(slash == std::string::npos ? 0 : slash + 1);
    for (int attempt = 0; attempt < 100; ++attempt) {
        auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
        name = lead + "." + std::to_string(::getpid()) + "-" + std::to_string(++counter) + "-" +
               std::to_string(static_cast<unsigned long long>(clock) % 1000000007u) + ".tmp";
        fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
        if (fd >= 0) return 0;
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Flushes a directory's entries to the disk, so that a rename in it survives a power
// loss; a directory that cannot be opened or synced has nothing more to tell.
void sync_directory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

}  // namespace

int replace_file(const char* path, std::string_view bytes) {
    std::string target;
    if (int err = final_name(path, target)) return err;
    struct stat st;
    if (::stat(target.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) return write_in_place(target, bytes);
    } else if (errno != ENOENT) {
        return errno;
    }
    std::string temporary;
    int fd = -1;
    if (int err = create_unique_beside(target, temporary, fd)) return err;
    int err = write_all(fd, bytes);
    // A file system that cannot sync (EINVAL) has nothing more to tell.
    if (err == 0 && ::fsync(fd) != 0 && errno != EINVAL) err = errno;
    if (::close(fd) != 0 && err == 0) err = errno;
    if (err == 0 && ::rename(temporary.c_str(), target.c_str()) != 0) err = errno;
    if (err != 0) {
        ::unlink(temporary.c_str());
        return err;
    }
    sync_directory(directory_of(target));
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
