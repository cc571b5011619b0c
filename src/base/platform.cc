#include "base/platform.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace opforge {

constexpr char DOS_EOF = 0x1A;

std::string dos_text(std::string_view bytes) {
    bytes = bytes.substr(0, std::min(bytes.find(DOS_EOF), bytes.size()));
    std::string text;
    text.reserve(bytes.size());
    // Copies the runs between CR LF pairs whole; each pair becomes its LF.
    size_t start = 0;
    for (size_t cr = bytes.find("\r\n"); cr != std::string_view::npos; cr = bytes.find("\r\n", start)) {
        text.append(bytes.data() + start, cr - start);
        start = cr + 1;
    }
    text.append(bytes.data() + start, bytes.size() - start);
    return text;
}

int read_file_bytes(const char* path, std::string& bytes) {
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return errno;
    bytes.clear();
    char buf[65536];
    for (;;) {
        ssize_t got = ::read(fd, buf, sizeof buf);
        if (got == 0) break;
        if (got < 0) {
            if (errno == EINTR) continue;
            int err = errno;
            ::close(fd);
            return err;
        }
        bytes.append(buf, static_cast<size_t>(got));
    }
    ::close(fd);
    return 0;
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
    note(std::fclose(out) != 0);
    return err;
}

}  // namespace opforge
