// read_key_file alone on instr.key.
#include <algorithm>
#include <cstdint>
#include <cstring>

#include "driver/pipeline.h"
#include "grammar_mutator.h"
#include "reader_harness.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

std::string key_invariants(const Generator& gen) {
    // The number of operand lists may not exceed the number of keys. The bounds are checked before
    // the loops that index by these counters.
    if (gen.n_keys > MAX_KEYS || gen.n_opltypes > MAX_OPLTYPES || gen.n_opltypes > gen.n_keys) return "counters";
    for (int i = 0; i < gen.n_keys; ++i) {
        const KeyEntry& k = gen.keytab[i];
        if (k.key == 0) return "key 0 stored";
        if (k.oplist < 0 || k.oplist >= gen.n_opltypes) return "oplist outside opltab";
        if (k.width != 1 && k.width != 2 && k.width != 8) return "width not 1, 2 or 8";
    }
    // Recomputes each list's offset from the names before it. A list takes its commas plus two:
    // "A,B" takes 3, so the next one starts 3 later, and an empty name still takes 2.
    int offset = FIRST_OPLIST_OFFSET;
    for (int i = 0; i < gen.n_opltypes; ++i) {
        const OplType& t = gen.opltab[i];
        if (t.offset != offset) return "offsets do not follow the item counts";
        offset += static_cast<int>(std::count(t.name, t.name + std::strlen(t.name), ',')) + 2;
    }
    // By now offset is the end of the last list, not its start.
    if (offset - gen.n_keys >= 256) return "offset limit passed";
    return "";
}

}  // namespace

// The whole input is the key file; no separator is looked for.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    Inputs in{std::string(reinterpret_cast<const char*>(data), size), "", ""};
    check_reader(
        in,
        [&](Generator& gen) { read_input_text(gen, KEY_INPUT, in.key); },
        key_invariants);
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key)
