// Runs programs many times, interleaved, in one directory and reports for each the
// median wall time, its median processor time (user and system) and its peak
// resident memory, and the ratios of the first program's figures to each other's.
// Usage:
//   opforge_measure DIR RUNS -- LABEL PROGRAM [ARGS...] [-- LABEL PROGRAM [ARGS...]]...
// Standard output and standard error of the programs are discarded; a run that does
// not end with status 0 stops the measurement.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace {

struct Program {
    std::string label;
    std::vector<char*> argv;
    std::vector<double> micros;      // wall time
    std::vector<double> cpu_micros;  // user and system time
    std::vector<long> maxrss_kib;
};

void run_once(const char* dir, Program& program) {
    auto start = std::chrono::steady_clock::now();
    pid_t pid = ::fork();
    if (pid < 0) {
        std::perror("fork");
        std::exit(1);
    }
    if (pid == 0) {
        int null = ::open("/dev/null", O_WRONLY);
        ::dup2(null, 1);
        ::dup2(null, 2);
        if (::chdir(dir) != 0) ::_exit(126);
        ::execv(program.argv[0], program.argv.data());
        ::_exit(127);
    }
    int status = 0;
    struct rusage usage {};
    ::wait4(pid, &status, 0, &usage);
    auto end = std::chrono::steady_clock::now();
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "%s failed with status %d\n", program.label.c_str(), status);
        std::exit(1);
    }
    program.micros.push_back(std::chrono::duration<double, std::micro>(end - start).count());
    program.maxrss_kib.push_back(usage.ru_maxrss);
    auto micros_of = [](const timeval& t) { return static_cast<double>(t.tv_sec) * 1e6 + static_cast<double>(t.tv_usec); };
    program.cpu_micros.push_back(micros_of(usage.ru_utime) + micros_of(usage.ru_stime));
}

template <typename T>
T median(std::vector<T> values) {
    std::sort(values.begin(), values.end());
    size_t n = values.size();
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

long peak_of(const Program& program) { return *std::max_element(program.maxrss_kib.begin(), program.maxrss_kib.end()); }

}  // namespace

int main(int argc, char** argv) {
    if (argc < 6 || std::strcmp(argv[3], "--") != 0) {
        std::fprintf(stderr, "usage: %s DIR RUNS -- LABEL PROGRAM [ARGS...] [-- LABEL PROGRAM ...]\n", argv[0]);
        return 2;
    }
    const char* dir = argv[1];
    const int runs = std::atoi(argv[2]);
    std::vector<Program> programs;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--") == 0) {
            if (i + 2 >= argc) {
                std::fprintf(stderr, "a program needs a label and a path\n");
                return 2;
            }
            programs.push_back({argv[i + 1], {}, {}, {}, {}});
            ++i;
            continue;
        }
        programs.back().argv.push_back(argv[i]);
    }
    for (Program& program : programs) program.argv.push_back(nullptr);

    const int warmup = std::max(3, runs / 20);
    for (int r = 0; r < warmup + runs; ++r)
        for (size_t k = 0; k < programs.size(); ++k) {
            // Alternate who goes first, so that neither profits from the other's cache.
            Program& program = programs[(k + static_cast<size_t>(r)) % programs.size()];
            run_once(dir, program);
            if (r < warmup) {
                program.micros.pop_back();
                program.cpu_micros.pop_back();
                program.maxrss_kib.pop_back();
            }
        }

    std::printf("%-14s %6s %12s %12s %12s %14s %14s\n", "program", "runs", "median_us", "min_us", "max_us",
                "median_cpu_us", "peak_rss_kib");
    for (const Program& program : programs)
        std::printf("%-14s %6zu %12.1f %12.1f %12.1f %14.1f %14ld\n", program.label.c_str(), program.micros.size(),
                    median(program.micros), *std::min_element(program.micros.begin(), program.micros.end()),
                    *std::max_element(program.micros.begin(), program.micros.end()), median(program.cpu_micros),
                    peak_of(program));
    // The first program against each of the others.
    for (size_t k = 1; k < programs.size(); ++k)
        std::printf("%s / %s median time: %.3f (processor time: %.3f); peak memory difference: %ld KiB\n",
                    programs[0].label.c_str(), programs[k].label.c_str(),
                    median(programs[0].micros) / median(programs[k].micros),
                    median(programs[0].cpu_micros) / median(programs[k].cpu_micros),
                    peak_of(programs[0]) - peak_of(programs[k]));
    return 0;
}
