// The floor of a whole run: what any program must do to turn the three input files
// into an installed include file of a given size, and nothing more. It reads
// instr.key, instr.ord and instr.set, writes as many bytes as opforge's output holds
// (the first argument) to quorvane.tmp and rotates it into quorvane.inc the same way:
// under the directory's lock, flushed to the disk, quorvane.old a second name of the
// previous quorvane.inc, one rename over it, the directory flushed.
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <sys/file.h>
#include <unistd.h>

namespace {

std::string read_all(const char* path) {
    std::string bytes;
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        std::exit(1);
    }
    char buf[65536];
    for (ssize_t got; (got = ::read(fd, buf, sizeof buf)) > 0;) bytes.append(buf, static_cast<size_t>(got));
    ::close(fd);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: opforge_floor <output bytes>\n");
        return 2;
    }
    const size_t size = std::strtoul(argv[1], nullptr, 10);
    std::string input = read_all("instr.key") + read_all("instr.ord") + read_all("instr.set");
    if (input.empty()) input = "\n";
    std::string output;
    output.reserve(size);
    while (output.size() < size) output.append(input, 0, std::min(input.size(), size - output.size()));

    int dir = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dir < 0 || ::flock(dir, LOCK_EX) != 0) {
        std::perror(".");
        return 1;
    }
    std::FILE* out = std::fopen("quorvane.tmp", "w");
    if (!out) {
        std::perror("quorvane.tmp");
        return 1;
    }
    std::fwrite(output.data(), 1, output.size(), out);
    std::fflush(out);
    ::fsync(::fileno(out));
    std::fclose(out);
    std::remove("quorvane.old");
    ::link("quorvane.inc", "quorvane.old");
    if (std::rename("quorvane.tmp", "quorvane.inc") != 0) {
        std::perror("rename quorvane.tmp -> quorvane.inc");
        return 1;
    }
    ::fsync(dir);
    ::close(dir);
    std::puts("Done.");
    return 0;
}
