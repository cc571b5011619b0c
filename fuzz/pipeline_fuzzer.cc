// The whole pipeline in memory: one input split into instr.key, instr.ord and
// instr.set, the three readers and the writer, each run twice on a fresh generator.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>

#include "base/diagnostics.h"
#include "base/input_lines.h"
#include "consumer/include/reader.h"
#include "consumer/syntax.h"
#include "driver/run.h"
#include "fuzz_checks.h"
#include "grammar_mutator.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

// Names and operand lists the consumer's assembler can take as they are; for these
// the include file must read back through the consumer's reader line by line.
bool tame(const Generator& gen) {
    auto plain = [](const char* text, bool allow_empty, const char* extra) {
        if (!text || (!allow_empty && !*text)) return false;
        for (const char* p = text; *p; ++p)
            if (!((*p >= 'A' && *p <= 'Z') || (*p >= 'a' && *p <= 'z') || (*p >= '0' && *p <= '9') || *p == '_' ||
                  std::strchr(extra, *p)))
                return false;
        return true;
    };
    for (int i = 0; i < gen.n_mnemonics; ++i) {
        const MnEntry& m = gen.mntab[i];
        if (!plain(m.name, false, "")) return false;
        // The reader refuses an instruction named as a word of the syntax (db, ax ...).
        if (consumer::reserved_word_kind(m.name)) return false;
        // A special head without special_with_variants hides the variants (form 4).
        if (m.asmofs < gen.asmtab_len && gen.asmtab[m.asmofs] == ASM_SPECIAL &&
            !(m.flags & (special_with_variants | special_opcode)))
            return false;
    }
    for (int i = 0; i < gen.n_opltypes; ++i)
        if (!plain(gen.opltab[i].name, true, ",")) return false;
    return true;
}

// A line without an encoded variant leaves a pair's second name or a head-marked
// name without data; what the include file then says is open, so the reader is not
// asked.
bool every_line_has_a_variant(const std::string& set_text) {
    LinePosition scratch;
    InputFile in = input_from_bytes(scratch, "instr.set", set_text);
    try {
        while (read_line(scratch, in)) {
            std::string line = scratch.linebuf;
            // A variant that the assembler gets: any but one marked 'D'.
            bool encoded = false;
            for (size_t space = line.find(' '); space != std::string::npos; space = line.find(' ', space + 1))
                encoded |= space + 1 < line.size() && line[space + 1] != ' ' && line[space + 1] != 'D';
            if (!encoded) return false;
        }
    } catch (const FatalError&) {
        return false;
    }
    return true;
}

struct Outcome {
    bool ok = false;
    bool tame = false;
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
    outcome.tame = tame(*gen);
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
    if (first.ok && first.tame && every_line_has_a_variant(in.set)) {
        try {
            consumer::read_include_text(first.text, "quorvane.inc");
        } catch (const FatalError& error) {
            finding("the consumer's reader rejects the include file: " + error.message, first.text);
        }
    }
    Outcome second = run_once(in);
    if (second.ok != first.ok || second.text != first.text || second.notices != first.notices)
        finding("a second run gives another result", first.text + "\n=== second run ===\n" + second.text);
    if (second.digest != first.digest) finding("a second run leaves other tables", first.digest + "\n===\n" + second.digest);
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order, FileKind::set)
