// The whole pipeline in memory: one input split into instr.key, instr.ord and
// instr.set, the three readers and the writer, each run twice on a fresh generator.
#include <cstdint>
#include <memory>

#include "driver/diagnostics.h"
#include "driver/run.h"
#include "fuzz_checks.h"
#include "grammar_mutator.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

struct Outcome {
    bool ok = false;
    std::string text;  // the include file, or the message
    std::string notices;
    std::string digest;
};

Outcome run_once(const Inputs& in) {
    auto gen = std::make_unique<Generator>();
    if (std::string problem = check_clean(*gen); !problem.empty()) finding("fresh generator: " + problem, "");
    Outcome outcome;
    try {
        outcome.text = generate_in_memory(*gen, in.key, in.order, in.set);
        outcome.ok = true;
    } catch (const FatalError& error) {
        outcome.text = error.message;
    }
    outcome.notices = gen->notices;
    outcome.digest = table_digest(*gen);
    return outcome;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<std::string> parts = split_input({reinterpret_cast<const char*>(data), size});
    parts.resize(std::max<size_t>(parts.size(), 3));
    Inputs in{parts[0], parts[1], parts[2]};
    Outcome first = run_once(in);
    if (!first.ok)
        if (std::string problem = check_message(first.text, in); !problem.empty()) finding(problem, first.text);
    if (std::string problem = check_notices(first.notices); !problem.empty()) finding(problem, first.notices);
    if (first.ok && first.text.find('\0') != std::string::npos) finding("NUL byte in the include file", first.text);
    Outcome second = run_once(in);
    if (second.ok != first.ok || second.text != first.text || second.notices != first.notices)
        finding("a second run gives another result", first.text + "\n=== second run ===\n" + second.text);
    if (second.digest != first.digest) finding("a second run leaves other tables", first.digest + "\n===\n" + second.digest);
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order, FileKind::set)
