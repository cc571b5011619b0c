// The program's run in a directory, in process: the three input files are written
// next to what earlier runs left (a previous quorvane.inc and quorvane.old, a part of
// them, or a stale quorvane.tmp), and afterwards the output files must be as the
// run's outcome says, with the include file the in-memory one. The process stays in
// the user's directory except while the program runs, so relative paths of corpora,
// dictionaries and artifacts, and the logs of -jobs workers, stay where the user put them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string_view>
#include <unistd.h>
#include <vector>

#include "base/diagnostics.h"
#include "driver/pipeline.h"
#include "driver/run.h"
#include "fuzz_checks.h"
#include "grammar_mutator.h"
#include "writer/include_writer.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

const char PREVIOUS_INC[] = "previous include file\n";
const char PREVIOUS_OLD[] = "older include file\n";
const char MISSING[] = "<missing>";

struct Earlier {
    const char* inc;
    const char* old;
    const char* tmp;
};
const Earlier EARLIER[] = {
    {PREVIOUS_INC, PREVIOUS_OLD, MISSING},
    {PREVIOUS_INC, MISSING, MISSING},
    {MISSING, MISSING, MISSING},
    {PREVIOUS_INC, PREVIOUS_OLD, "partial tables of a failed run\n"},
};

std::filesystem::path work_dir;

void put(const char* name, const std::string& bytes) {
    std::ofstream out(work_dir / name, std::ios::binary | std::ios::trunc);
    out << bytes;
}

std::string get(const char* name) {
    std::ifstream in(work_dir / name, std::ios::binary);
    if (!in) return MISSING;
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void remove_work_dir() {
    std::error_code ignored;
    std::filesystem::remove_all(work_dir, ignored);
}

// The program's run in the work directory; back in the user's directory afterwards.
RunOutcome run_in_work_dir() {
    int home = ::open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (home < 0 || ::chdir(work_dir.c_str()) != 0) std::abort();
    RunOutcome run = run_opforge();
    if (::fchdir(home) != 0) std::abort();
    ::close(home);
    return run;
}

// A crash inside a run happens in the work directory: a relative artifact path of the
// command line is made absolute first, so that the finding lands where it was asked.
void make_artifact_paths_absolute(int argc, char** argv) {
    static std::vector<std::string> rewritten;
    rewritten.reserve(static_cast<size_t>(argc));
    for (int i = 1; i < argc; ++i) {
        for (const char* flag : {"-artifact_prefix=", "-exact_artifact_path="}) {
            size_t len = std::strlen(flag);
            if (std::strncmp(argv[i], flag, len) != 0 || argv[i][len] == '/' || argv[i][len] == '\0') continue;
            rewritten.push_back(flag + (std::filesystem::current_path() / "").string() + (argv[i] + len));
            argv[i] = rewritten.back().data();
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv) {
    make_artifact_paths_absolute(*argc, *argv);
    std::string pattern = (std::filesystem::temp_directory_path() / "opforge-run-fuzz-XXXXXX").string();
    if (!mkdtemp(pattern.data())) std::abort();
    work_dir = pattern;
    std::atexit(remove_work_dir);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = split_input({reinterpret_cast<const char*>(data), size});
    parts.resize(std::max<size_t>(parts.size(), 3));
    Inputs in{parts[0], parts[1], parts[2]};
    put("instr.key", in.key);
    put("instr.ord", in.order);
    put("instr.set", in.set);
    // What earlier runs left, chosen by the input so that a finding repeats.
    const Earlier& earlier = EARLIER[std::hash<std::string_view>{}({reinterpret_cast<const char*>(data), size}) %
                                     (sizeof EARLIER / sizeof EARLIER[0])];
    for (const char* name : {"quorvane.inc", "quorvane.old", "quorvane.tmp"}) std::filesystem::remove(work_dir / name);
    if (earlier.inc != MISSING) put("quorvane.inc", earlier.inc);
    if (earlier.old != MISSING) put("quorvane.old", earlier.old);
    if (earlier.tmp != MISSING) put("quorvane.tmp", earlier.tmp);

    // The same phases in memory tell what the run must have done and what the
    // writer had written when it failed.
    auto gen = std::make_unique<Generator>();
    std::string expected, written;
    bool ok = false, inputs_read = false;
    try {
        read_input_texts(*gen, {in.key, in.order, in.set});
        inputs_read = true;
        write_tables(*gen, written);
        ok = true;
    } catch (const FatalError& error) {
        expected = error.message;
    }

    RunOutcome run = run_in_work_dir();
    std::string detail = "status " + std::to_string(run.status) + "\nout: " + run.out + "err: " + run.err;
    std::string inc = get("quorvane.inc"), old = get("quorvane.old"), tmp = get("quorvane.tmp");
    if (ok) {
        // Without a quorvane.inc the rotation tells that it had none to move aside.
        std::string rotation =
            earlier.inc == MISSING ? "rename quorvane.inc -> quorvane.old: No such file or directory\n" : "";
        if (run.status != 0 || run.out != "Done.\n" || run.err != gen->notices + rotation)
            finding("run did not succeed", detail);
        if (inc != written) finding("quorvane.inc is not the include file", detail);
        if (old != earlier.inc) finding("quorvane.old is not the previous include file", detail);
        if (tmp != MISSING) finding("quorvane.tmp left after success", detail);
    } else {
        // The run's own message first: one of the program's, or the system-error form.
        std::string_view message(run.err);
        if (message.substr(0, gen->notices.size()) == gen->notices) message.remove_prefix(gen->notices.size());
        if (std::string problem = check_message(message, in, true); !problem.empty()) finding(problem, detail);
        if (run.status != 1 || !run.out.empty() || run.err != gen->notices + expected)
            finding("failed run with another outcome than in memory", detail + "\nexpected: " + expected);
        if (inc != earlier.inc || old != earlier.old) finding("a failed run touched quorvane.inc or quorvane.old", detail);
        if (!inputs_read && tmp != earlier.tmp) finding("an input error touched quorvane.tmp", detail);
        if (inputs_read && tmp != written) finding("quorvane.tmp does not hold what the writer wrote", detail);
    }
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order, FileKind::set)
