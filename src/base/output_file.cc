#include "base/platform.h"

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

// The output file of the POSIX systems; platform_windows.cc holds that of Windows.
// The part that holds the bytes and hands them on is the same on both.
#ifndef _WIN32
#include <csignal>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace opforge {

namespace {

// The bytes an output gathers before they are written to its new file, and those a
// target written in place holds in memory before they go to a temporary file.
constexpr size_t OUTPUT_BLOCK = 1 << 16;
constexpr size_t HELD_IN_MEMORY = 1 << 18;

}  // namespace

OutputFile::~OutputFile() { drop(); }

void OutputFile::drop() {
    discard_file();
    if (held_) std::fclose(held_);
    file_ = -1;
    held_ = nullptr;
    temporary_.clear();
    buffer_.clear();
    path_.clear();
    mode_ = -1;
    target_ = Target::none;
}

void OutputFile::open_standard_output(bool binary) {
    drop();
    target_ = Target::standard;
    binary_ = binary;
}

int OutputFile::write(std::string_view bytes) {
    buffer_.append(bytes);
    return buffer_.size() >= (target_ == Target::replaced ? OUTPUT_BLOCK : HELD_IN_MEMORY) ? flush_buffer() : 0;
}

int OutputFile::flush_buffer() {
    if (buffer_.empty()) return 0;
    int err = 0;
    if (target_ == Target::replaced) {
        err = write_target(buffer_);
    } else {
        // A target written in place gets nothing before commit.
        if (!held_) held_ = std::tmpfile();
        if (!held_ || std::fwrite(buffer_.data(), 1, buffer_.size(), held_) != buffer_.size()) err = stream_error();
    }
    buffer_.clear();
    return err;
}

int OutputFile::deliver_held() {
    if (target_ == Target::in_place)
        if (int err = open_in_place()) return err;
    if (!held_) return write_target(buffer_);
    if (int err = flush_buffer()) return err;
    if (std::fflush(held_) != 0) return stream_error();
    std::rewind(held_);
    std::string block(OUTPUT_BLOCK, '\0');
    for (size_t got; (got = std::fread(block.data(), 1, block.size(), held_)) > 0;)
        if (int err = write_target(std::string_view(block.data(), got))) return err;
    return std::ferror(held_) ? stream_error() : 0;
}

int OutputFile::commit() {
    int err = 0;
    if (target_ == Target::replaced) {
        err = flush_buffer();
        if (err == 0) err = commit_replacement();
    } else if (target_ != Target::none) {
        err = deliver_held();
    }
    drop();
    return err;
}

int replace_file(const char* path, std::string_view bytes) {
    OutputFile out;
    int err = out.open(path);
    if (err == 0) err = out.write(bytes);
    return err == 0 ? out.commit() : err;
}

#ifndef _WIN32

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

// The name that the symbolic link path leads to, a relative one read against the
// directory of the link; path itself when it is no link.
int final_name_step(const std::string& path, std::string& next) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) {
        next = path;
        return 0;
    }
    std::string link(4096, '\0');
    ssize_t n = ::readlink(path.c_str(), link.data(), link.size());
    if (n < 0) return errno;
    if (static_cast<size_t>(n) == link.size()) return ENAMETOOLONG;
    link.resize(static_cast<size_t>(n));
    size_t slash = path.rfind('/');
    next = link[0] == '/' || slash == std::string::npos ? link : path.substr(0, slash + 1) + link;
    return 0;
}

std::string directory_of(const std::string& path) {
    size_t slash = path.rfind('/');
    return slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
}

// Flushes a directory's entries to the disk, so that a rename in it survives a power
// loss; a directory that cannot be opened or synced has nothing more to tell.
void sync_directory(const std::string& directory) {
    int fd = ::open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return;
    ::fsync(fd);
    ::close(fd);
}

// The name of a new file beside target that no other file has: made of the process,
// a counter and the clock, and cut so that it stays within the longest name that the
// directory takes. The file is created only where the name is free, so that neither
// a planted file or link nor a parallel run is ever written.
std::string temporary_name(const std::string& target) {
    static unsigned counter = 0;
    std::string directory = directory_of(target);
    size_t slash = target.rfind('/');
    std::string base = target.substr(slash == std::string::npos ? 0 : slash + 1);
    auto clock = std::chrono::steady_clock::now().time_since_epoch().count();
    // Appended piece by piece: GCC 12 warns wrongly of overlapping copies in the
    // chain of + on a literal.
    std::string tail = ".";
    tail += std::to_string(::getpid());
    tail += '-';
    tail += std::to_string(++counter);
    tail += '-';
    tail += std::to_string(static_cast<unsigned long long>(clock) % 1000000007u);
    tail += ".tmp";
    long longest = ::pathconf(directory.c_str(), _PC_NAME_MAX);
    size_t room = longest > 0 ? static_cast<size_t>(longest) : 255;
    if (base.size() + tail.size() + 1 > room) base.resize(room > tail.size() + 1 ? room - tail.size() - 1 : 0);
    return directory + "/." + base + tail;
}

// The named temporaries of this process, deleted when a signal ends it. Only the
// signal handler and the calls below touch them.
constexpr int NAMED_SLOTS = 4;
char named_temporaries[NAMED_SLOTS][4096];
volatile std::sig_atomic_t named_in_use[NAMED_SLOTS];
constexpr int ENDING_SIGNALS[] = {SIGHUP, SIGINT, SIGQUIT, SIGTERM, SIGALRM, SIGUSR1, SIGUSR2};

extern "C" void remove_named_temporaries(int signal_number) {
    for (int slot = 0; slot < NAMED_SLOTS; ++slot)
        if (named_in_use[slot]) ::unlink(named_temporaries[slot]);
    ::signal(signal_number, SIG_DFL);
    ::raise(signal_number);
}

// Makes the signals that end a run delete the named temporaries first; a signal the
// caller ignores stays ignored.
void remove_temporaries_on_signals() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    for (int signal_number : ENDING_SIGNALS) {
        struct sigaction now;
        if (::sigaction(signal_number, nullptr, &now) != 0 || now.sa_handler != SIG_DFL) continue;
        struct sigaction action = {};
        action.sa_handler = remove_named_temporaries;
        sigemptyset(&action.sa_mask);
        ::sigaction(signal_number, &action, nullptr);
    }
}

// Keeps name for the signal handler; false when it cannot be kept (all slots taken,
// a name too long), and the name is then used without that care.
int keep_named(const std::string& name) {
    if (name.size() >= sizeof named_temporaries[0]) return -1;
    remove_temporaries_on_signals();
    for (int slot = 0; slot < NAMED_SLOTS; ++slot)
        if (!named_in_use[slot]) {
            std::memcpy(named_temporaries[slot], name.c_str(), name.size() + 1);
            named_in_use[slot] = 1;
            return slot;
        }
    return -1;
}

void forget_named(const std::string& name) {
    for (int slot = 0; slot < NAMED_SLOTS; ++slot)
        if (named_in_use[slot] && name == named_temporaries[slot]) named_in_use[slot] = 0;
}

// The signals that end a run wait while a temporary gets its name and is renamed, so
// that none is left between the two steps.
class SignalsHeld {
public:
    SignalsHeld() {
        sigset_t all;
        sigemptyset(&all);
        for (int signal_number : ENDING_SIGNALS) sigaddset(&all, signal_number);
        ::sigprocmask(SIG_BLOCK, &all, &before_);
    }
    ~SignalsHeld() { ::sigprocmask(SIG_SETMASK, &before_, nullptr); }
    SignalsHeld(const SignalsHeld&) = delete;
    SignalsHeld& operator=(const SignalsHeld&) = delete;

private:
    sigset_t before_;
};

// Creates a named temporary for target, exclusively and never through a link.
int create_named(const std::string& target, std::string& name, int& fd) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(target);
        {
            SignalsHeld held;
            fd = ::open(name.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                keep_named(name);
                return 0;
            }
        }
        if (errno != EEXIST) return errno;
    }
    return EEXIST;
}

// Whether a file without a name can be given one later: through its descriptor's
// name under /proc/self/fd, or (with the right to search any directory) the
// descriptor itself.
bool unnamed_files_can_be_linked() { return ::access("/proc/self/fd", X_OK) == 0; }

// Gives the unnamed file fd the name name, which must be free: through the
// descriptor itself where the right to search any directory allows it, else through
// its name under /proc/self/fd.
int link_unnamed(int fd, const std::string& name) {
#ifdef AT_EMPTY_PATH
    if (::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH) == 0) return 0;
    if (errno == EEXIST) return EEXIST;
    std::string self = "/proc/self/fd/" + std::to_string(fd);
    return ::linkat(AT_FDCWD, self.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW) == 0 ? 0 : errno;
#else
    (void)fd, (void)name;
    return ENOSYS;
#endif
}

// Gives the unnamed file fd a name of its own beside target.
int link_unnamed_beside(int fd, const std::string& target, std::string& name) {
    for (int attempt = 0; attempt < 100; ++attempt) {
        name = temporary_name(target);
        if (int err = link_unnamed(fd, name); err != EEXIST) return err;
    }
    return EEXIST;
}

// Copies the unnamed file into a named temporary, for when it cannot be linked.
int copy_to_named(int& fd, const std::string& target, std::string& name) {
    int copy = -1;
    if (int err = create_named(target, name, copy)) return err;
    std::string block(OUTPUT_BLOCK, '\0');
    int err = 0;
    for (off_t at = 0;;) {
        ssize_t got = ::pread(fd, block.data(), block.size(), at);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) {
            if (got < 0) err = errno;
            break;
        }
        if ((err = write_all(copy, std::string_view(block.data(), static_cast<size_t>(got)))) != 0) break;
        at += got;
    }
    if (err == 0 && ::fsync(copy) != 0 && errno != EINVAL) err = errno;
    ::close(fd);
    fd = copy;
    return err;
}

// Follows path through its symbolic links as final_name does, but refuses a link
// that the system would not follow when it is asked to: one in a world-writable
// sticky directory whose owner is neither the one who follows it nor the
// directory's owner.
int checked_final_name(const std::string& path, std::string& target) {
    std::string at = path;
    for (int hops = 0; hops < 40; ++hops) {
        struct stat link, directory;
        if (::lstat(at.c_str(), &link) == 0 && S_ISLNK(link.st_mode) && ::stat(directory_of(at).c_str(), &directory) == 0 &&
            (directory.st_mode & (S_ISVTX | S_IWOTH)) == (S_ISVTX | S_IWOTH) && link.st_uid != ::geteuid() &&
            link.st_uid != directory.st_uid)
            return LINK_NOT_FOLLOWED;
        std::string next;
        if (int err = final_name_step(at, next)) return err;
        if (next == at) {
            target = at;
            return 0;
        }
        at = next;
    }
    return ELOOP;
}

}  // namespace

int OutputFile::stream_error() { return errno != 0 ? errno : EIO; }

int OutputFile::open(const char* path) {
    drop();
    // Past a file size limit a write fails with EFBIG rather than ending the run with
    // its temporary left.
    std::signal(SIGXFSZ, SIG_IGN);
    struct stat st;
    // A device, a pipe or a socket as the system reaches it (also /dev/stdout, whose
    // link names no file) is written in place.
    if (::stat(path, &st) == 0 && !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode)) {
        path_ = path;
        target_ = Target::in_place;
        return 0;
    }
    std::string final;
    if (int err = checked_final_name(path, final)) return err;
    if (::stat(final.c_str(), &st) == 0) {
        if (S_ISDIR(st.st_mode)) return EISDIR;
        if (!S_ISREG(st.st_mode)) {
            path_ = final;
            target_ = Target::in_place;
            return 0;
        }
        mode_ = static_cast<int>(st.st_mode & 0777);
    } else if (errno != ENOENT) {
        return errno;
    }
    int fd = -1;
#ifdef O_TMPFILE
    if (unnamed_files_can_be_linked()) {
        fd = ::open(directory_of(final).c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0666);
        // Where the file system has no unnamed files, a named one does.
        if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return errno;
    }
#endif
    if (fd < 0)
        if (int err = create_named(final, temporary_, fd)) return err;
    file_ = fd;
    path_ = final;
    target_ = Target::replaced;
    if (mode_ >= 0 && ::fchmod(fd, static_cast<mode_t>(mode_)) != 0) {
        int err = errno;
        drop();
        return err;
    }
    return 0;
}

int OutputFile::write_target(std::string_view bytes) {
    if (target_ == Target::standard) return binary_ ? write_standard_output_bytes(bytes) : write_standard_output(bytes);
    return write_all(static_cast<int>(file_), bytes);
}

int OutputFile::open_in_place() {
    int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) return errno;
    file_ = fd;
    return 0;
}

int OutputFile::commit_replacement() {
    int fd = static_cast<int>(file_);
    // A file system that cannot sync (EINVAL) has nothing more to tell.
    int err = ::fsync(fd) != 0 && errno != EINVAL ? errno : 0;
    bool installed = false;
    {
        SignalsHeld held;
        if (err == 0 && temporary_.empty()) {
            // A target that is not there yet gets its name in one step; one that is
            // gets a name beside it for the rename, right before it, so that no kill
            // finds the new file named for long. A SIGKILL between the two calls still
            // leaves it under that name: no later run deletes such a file, since its
            // name proves neither that a run of ours made it nor that the run has ended.
            err = link_unnamed(fd, path_);
            installed = err == 0;
            if (err == EEXIST) err = link_unnamed_beside(fd, path_, temporary_);
            if (err != 0 && err != EACCES && err != ENOENT && err != EPERM && err != ENOSYS) return err;
            if (err != 0) {
                err = copy_to_named(fd, path_, temporary_);
                file_ = fd;
            }
        }
        if (err == 0 && !installed && ::rename(temporary_.c_str(), path_.c_str()) != 0) err = errno;
        if (err == 0) {
            forget_named(temporary_);
            temporary_.clear();
        }
    }
    if (::close(static_cast<int>(file_)) != 0 && err == 0) err = errno;
    file_ = -1;
    if (err == 0) sync_directory(directory_of(path_));
    return err;
}

void OutputFile::discard_file() {
    if (file_ >= 0) ::close(static_cast<int>(file_));
    if (!temporary_.empty()) {
        ::unlink(temporary_.c_str());
        forget_named(temporary_);
    }
}

#endif

}  // namespace opforge
