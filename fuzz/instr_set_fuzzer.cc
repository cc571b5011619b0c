// read_instr_set alone on instr.set, after the keys of the input (or built-in keys)
// and no ordering rules.
#include <cstdint>

#include "driver/pipeline.h"
#include "grammar_mutator.h"
#include "reader_harness.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

// Returns the first broken rule, or "" when the tables hold together. The counters must be checked
// first, since the later loops use them as bounds for reading the tables.
std::string set_invariants(const Generator& gen) {
    struct Count {
        int n, capacity;
    } counts[] = {{gen.n_mnemonics, MAX_MNEMONICS}, {gen.asmtab_len, ASMTAB_SIZE}, {gen.n_saved, MAX_SAVED},
                  {gen.n_agroups, MAX_AGROUPS},     {gen.n_wtab, MAX_WTAB},       {gen.n_ltabo, MAX_LTABO},
                  {gen.n_ltaba, MAX_LTABA},         {gen.n_lock, MAX_LOCK}};
    for (const Count& c : counts)
        if (c.n < 0 || c.n > c.capacity) return "a counter beyond its table";
    // An offset equal to asmtab_len is allowed: it is the end of the table, not a byte in it.
    for (int i = 0; i < gen.n_mnemonics; ++i)
        if (gen.mntab[i].asmofs < 0 || gen.mntab[i].asmofs > gen.asmtab_len || !gen.mntab[i].name)
            return "mnemonic entry outside asmtab";
    // Equal neighbours pass; only a step backwards is a problem.
    for (int i = 0; i + 1 < gen.n_mnemonics; ++i)
        if (gen.mntab[i].asmofs > gen.mntab[i + 1].asmofs) return "asmofs not rising";
    struct Alternates {
        const uint16_t* mnemonics;
        int n;
    } alternates[] = {{gen.wtab2, gen.n_wtab}, {gen.ltabo2, gen.n_ltabo}, {gen.ltaba2, gen.n_ltaba}};
    for (const Alternates& list : alternates)
        for (int i = 0; i < list.n; ++i)
            if (list.mnemonics[i] >= gen.n_mnemonics) return "alternate mnemonic index outside mntab";
    for (int i = 0; i < gen.n_lock; ++i)
        if (gen.locktab[i] >= N_UNSQUEEZED) return "lock entry outside the numbering";
    // An opinfo value is held to the mnemonic count only where optypes is at least OPTYPES_BASE;
    // elsewhere it is not checked.
    for (int n = 0; n < N_UNSQUEEZED; ++n)
        if (gen.optypes[n] >= OPTYPES_BASE && gen.opinfo[n] >= gen.n_mnemonics) return "opinfo names no mnemonic";
    return "";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [keys, set] = keys_and_file(data, size);
    Inputs in{keys, "", set};
    check_reader(
        in,
        [&](Generator& gen) {
            // The keys go first into the same generator, so that the set file is read with them in
            // place.
            read_input_text(gen, KEY_INPUT, in.key);
            read_input_text(gen, SET_INPUT, in.set);
        },
        set_invariants);
    return 0;
}

// The order of kinds matches keys_and_file: an input without a separator is a set file there, and
// the mutator also takes a lone section for the last kind.
OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::set)
