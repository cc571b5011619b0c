// Synthetic instruction sets that fill a given share of every capacity, for the
// growth benchmarks.
#pragma once

#include <string>

namespace opforge::bench {

struct InstructionSet {
    std::string key, order, set;
};

// The three files of a valid set that uses about percent % of the keys, ordering
// rules, mnemonics, assembler table, groups, lock and alternate lists.
InstructionSet synthetic_set(int percent);

}  // namespace opforge::bench
