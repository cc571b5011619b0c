// Synthetic instruction sets that fill a given share of every capacity, for the
// growth benchmarks.
#pragma once

#include <string>

namespace opforge::bench {

struct InstructionSet {
    std::string key, order, set;
};

// The three files of a valid set that uses about percent % of the keys, ordering
// rules, mnemonics, assembler table, groups, lock and alternate lists. The rules form
// chains of chain_rules rules each (A before B, B before C, ...); the shipped set has
// chains of one to three, and one chain of all rules is the order check's worst case.
InstructionSet synthetic_set(int percent, int chain_rules);

}  // namespace opforge::bench
