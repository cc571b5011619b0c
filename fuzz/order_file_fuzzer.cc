// read_order_file alone on instr.ord, after the keys of the input (or built-in keys).
#include <cstdint>

#include "base/input_lines.h"
#include "driver/key_file.h"
#include "driver/order_rules.h"
#include "grammar_mutator.h"
#include "reader_harness.h"

using namespace opforge;
using namespace opforge::fuzz;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    auto [keys, order] = keys_and_file(data, size);
    Inputs in{keys, order, ""};
    check_reader(
        in,
        [&](Generator& gen) {
            InputFile key_file = input_from_bytes(gen.line, "instr.key", in.key);
            read_key_file(gen, key_file);
            InputFile order_file = input_from_bytes(gen.line, "instr.ord", in.order);
            read_order_file(gen, order_file);
        },
        [](const Generator& gen) -> std::string {
            if (gen.n_ordrules > MAX_ORDRULES) return "too many rules kept";
            for (int i = 0; i < gen.n_ordrules; ++i)
                for (const KeyEntry* entry : {gen.ordtab[i].first, gen.ordtab[i].second})
                    if (entry < gen.keytab || entry >= gen.keytab + gen.n_keys) return "rule outside keytab";
            return "";
        });
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order)
