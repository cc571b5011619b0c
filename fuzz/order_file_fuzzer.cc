// read_order_file alone on instr.ord, after the keys of the input (or built-in keys).
#include <cstdint>

#include "driver/pipeline.h"
#include "grammar_mutator.h"
#include "reader_harness.h"

using namespace opforge;
using namespace opforge::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    // Without a separator the whole input is the order file and the built-in keys are used.
    auto [keys, order] = keys_and_file(data, size);
    Inputs in{keys, order, ""};
    check_reader(
        in,
        [&](Generator& gen) { read_input_texts(gen, {in.key, in.order}, SET_INPUT); },
        [](const Generator& gen) -> std::string {
            if (gen.n_ordrules > MAX_ORDRULES) return "too many rules kept";
            // Rules hold pointers, not indexes, so both ends must point into the filled part of
            // keytab; one just past the last key already fails.
            for (int i = 0; i < gen.n_ordrules; ++i)
                for (const KeyEntry* entry : {gen.ordtab[i].first, gen.ordtab[i].second})
                    if (entry < gen.keytab || entry >= gen.keytab + gen.n_keys) return "rule outside keytab";
            return "";
        });
    return 0;
}

// Order comes last because a lone section is mutated as the last kind.
OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order)
