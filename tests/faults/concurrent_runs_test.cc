// Runs that meet in one directory: started together, killed at any moment, or made to
// wait. quorvane.inc must name a complete include file at every moment, and every run
// that says "Done." must have installed one.
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"

#ifdef _WIN32
// The runs are started, held and killed with fork, pipes, signals and flock.
TEST(ConcurrentRuns, NeedPosixProcesses) {
    OPFORGE_SKIP_ON_WINDOWS("runs started together and killed runs are made with fork and signals");
}
#else
#include <fcntl.h>
#include <sys/file.h>
#include <sys/wait.h>
#include <unistd.h>

namespace opforge {
namespace {

namespace fs = std::filesystem;
using testing::TempDir;

const char KEYS[] = "a OP_A\nr OP_R_ADD\n";
const char ORDER[] = "a r\n";
// Two instruction sets, so that the previous and the new include file differ.
const char* const SETS[] = {"nop 90.\nadd 00:a 40:r\n", "nop 90.\nhlt f4.\nadd 00:a 40:r\n"};

// The rounds of a stress loop: a few here, many when the benchmark script asks.
int rounds(const char* variable, int fallback) {
    const char* value = std::getenv(variable);
    return value && std::atoi(value) > 0 ? std::atoi(value) : fallback;
}

void write_inputs(const TempDir& dir, int set) {
    dir.write("instr.key", KEYS);
    dir.write("instr.ord", ORDER);
    dir.write("instr.set", SETS[set]);
}

// The include files of both sets, from clean runs.
std::vector<std::string> include_files() {
    std::vector<std::string> files;
    for (int set = 0; set < 2; ++set) {
        TempDir clean;
        write_inputs(clean, set);
        EXPECT_EQ(testing::run_program(clean.path).status, 0);
        files.push_back(clean.read("quorvane.inc"));
    }
    return files;
}

std::set<std::string> names_in(const fs::path& dir) {
    std::set<std::string> names;
    for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
    return names;
}

// Whether the run has ended; it stays to be reaped by wait_program.
bool has_ended(const testing::RunningProgram& run) {
    siginfo_t info{};
    return ::waitid(P_PID, static_cast<id_t>(run.pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 && info.si_pid != 0;
}

const std::set<std::string> AFTER_SUCCESS = {"instr.key", "instr.ord", "instr.set", "quorvane.inc", "quorvane.old"};

// A directory where both include files exist, the inputs of set 0 in place.
void prepare(const TempDir& dir) {
    write_inputs(dir, 0);
    ASSERT_EQ(testing::run_program(dir.path).status, 0);
    ASSERT_EQ(testing::run_program(dir.path).status, 0);
}

// Regression: two or more runs in one directory unlinked each other's quorvane.tmp and
// deleted what another had just moved to quorvane.old; quorvane.inc went missing for a
// while, or for good, some runs said "Done." over a missing file and others failed with
// "quorvane.tmp: File exists".
TEST(ConcurrentRuns, RunsStartedTogetherFollowEachOther) {
    const std::vector<std::string> include = include_files();
    for (int processes : {2, 8}) {
        SCOPED_TRACE(std::to_string(processes) + " runs at once");
        TempDir dir;
        prepare(dir);
        const int n_rounds = rounds("OPFORGE_PARALLEL_ROUNDS", processes == 2 ? 20 : 8);
        for (int round = 0; round < n_rounds; ++round) {
            SCOPED_TRACE("round " + std::to_string(round));
            int set = round % 2;
            write_inputs(dir, set ^ 1);
            write_inputs(dir, set);
            std::vector<testing::RunningProgram> runs;
            {
                testing::StartGate gate;
                for (int i = 0; i < processes; ++i) runs.push_back(testing::start_program(dir.path, std::to_string(i), &gate));
            }
            // While they run, quorvane.inc is always there and complete.
            std::vector<testing::ProgramResult> results;
            int looks = 0, missing = 0, partial = 0;
            auto all_ended = [&] {
                for (const auto& run : runs)
                    if (!has_ended(run)) return false;
                return true;
            };
            while (!all_ended()) {
                std::string now = dir.read("quorvane.inc");
                ++looks;
                if (now == "<missing>") ++missing;
                else if (now != include[0] && now != include[1]) ++partial;
            }
            EXPECT_EQ(missing, 0) << "quorvane.inc was missing in " << missing << " of " << looks << " looks";
            EXPECT_EQ(partial, 0) << "quorvane.inc was not a complete include file in " << partial << " looks";
            for (const auto& run : runs) results.push_back(testing::wait_program(run));
            for (const auto& result : results) {
                EXPECT_EQ(result.status, 0) << result.err;
                EXPECT_EQ(result.out, "Done.\n");
                EXPECT_EQ(result.err, "");
            }
            EXPECT_EQ(dir.read("quorvane.inc"), include[set]);
            // The last run kept the one before it, of the same round.
            EXPECT_EQ(dir.read("quorvane.old"), include[set]);
            EXPECT_EQ(names_in(dir.path), AFTER_SUCCESS);
            if (::testing::Test::HasFailure()) return;
        }
    }
}

// A run killed at any moment, between any two of its steps, leaves a complete
// quorvane.inc (the previous or the new one), and the next run succeeds.
TEST(ConcurrentRuns, AKilledRunLeavesACompleteIncludeFile) {
    const std::vector<std::string> include = include_files();
    TempDir dir;
    prepare(dir);
    // The kills fall anywhere from the start to a little after the usual end, half of
    // them near the end, where the rotation is.
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(testing::run_program(dir.path).status, 0);
    double run_micros = std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count() / 3;
    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_real_distribution<double> anywhere(0, 1.2 * run_micros), near_end(0.7 * run_micros, 1.1 * run_micros);

    const int n_rounds = rounds("OPFORGE_KILL_ROUNDS", 12);
    for (int round = 0; round < n_rounds; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        int set = round % 2;
        write_inputs(dir, set);
        testing::RunningProgram run = testing::start_program(dir.path, "killed");
        double moment = round % 2 ? anywhere(random) : near_end(random);
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(moment));
        ::kill(run.pid, SIGKILL);
        testing::wait_program(run);
        std::string inc = dir.read("quorvane.inc");
        EXPECT_TRUE(inc == include[0] || inc == include[1]) << "quorvane.inc: " << inc.substr(0, 200);

        testing::ProgramResult next = testing::run_program(dir.path);
        EXPECT_EQ(next.status, 0) << next.err;
        EXPECT_EQ(next.err, "");
        EXPECT_EQ(dir.read("quorvane.inc"), include[set]);
        EXPECT_EQ(dir.read("quorvane.old"), inc);
        EXPECT_EQ(names_in(dir.path), AFTER_SUCCESS);
        if (::testing::Test::HasFailure()) return;
    }
}

// The lock that runs in one directory take in turn is the directory's own, so another
// process can hold it the same way.
struct HeldLock {
    explicit HeldLock(const fs::path& dir) : fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC)) {
        EXPECT_EQ(::flock(fd, LOCK_EX), 0);
    }
    ~HeldLock() { ::close(fd); }
    int fd;
};

// A run that waits for another says nothing, unless it waits long: then it tells why,
// once, while it waits.
TEST(ConcurrentRuns, AWaitingRunSaysSoOnlyWhenItWaitsLong) {
    const std::vector<std::string> include = include_files();
    const char notice[] = "opforge: waiting for another run in this directory to finish\n";
    for (bool long_wait : {false, true}) {
        SCOPED_TRACE(long_wait ? "a long wait" : "a short wait");
        TempDir dir;
        prepare(dir);
        testing::RunningProgram run;
        std::string told_while_waiting;
        {
            HeldLock held(dir.path);
            run = testing::start_program(dir.path, "waiting");
            auto start = std::chrono::steady_clock::now();
            // Held for 0.3 s, or until the notice comes (or surely should have come).
            auto held_for = std::chrono::milliseconds(long_wait ? 20000 : 300);
            while (std::chrono::steady_clock::now() - start < held_for) {
                told_while_waiting = testing::read_file(run.err);
                if (told_while_waiting == "<missing>") told_while_waiting.clear();  // not started yet
                if (!told_while_waiting.empty()) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(20));
            }
            if (long_wait) {
                EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1900)) << "told too early";
            }
            EXPECT_FALSE(has_ended(run)) << "the run did not wait";
            EXPECT_FALSE(fs::exists(dir.path / "quorvane.tmp")) << "written while the lock was held";
        }
        testing::ProgramResult result = testing::wait_program(run);
        EXPECT_EQ(result.status, 0);
        EXPECT_EQ(result.out, "Done.\n");
        std::string expected = long_wait ? notice : "";
        EXPECT_EQ(told_while_waiting, expected);
        EXPECT_EQ(result.err, expected);
        EXPECT_EQ(dir.read("quorvane.inc"), include[0]);
    }
}

}  // namespace
}  // namespace opforge

#endif
