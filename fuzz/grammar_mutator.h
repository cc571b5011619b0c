// Mutations that know the line grammar of the three input files. Blind byte mutation
// rarely gets past a line's first field; these insert whole key lines, ordering rules,
// flag items, opcode fields and tails, and repeat lines to reach the table limits.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace opforge::fuzz {

enum class FileKind { key, order, set };

// Mutates data in place (at most max_size bytes) and returns the new size. The input
// is split at SEPARATOR lines; the sections are, from the last one backwards, the
// last kinds of sections (so a lone section is of the last kind).
size_t grammar_mutate(uint8_t* data, size_t size, size_t max_size, unsigned seed,
                      const std::vector<FileKind>& sections);

}  // namespace opforge::fuzz

// Every target's LLVMFuzzerCustomMutator: grammar mutations half of the time,
// libFuzzer's own byte mutations otherwise.
#define OPFORGE_GRAMMAR_MUTATOR(...)                                                                 \
    extern "C" size_t LLVMFuzzerMutate(uint8_t* data, size_t size, size_t max_size);               \
    extern "C" size_t LLVMFuzzerCustomMutator(uint8_t* data, size_t size, size_t max_size,          \
                                              unsigned seed) {                                      \
        if (seed % 2 == 0) return LLVMFuzzerMutate(data, size, max_size);                           \
        return opforge::fuzz::grammar_mutate(data, size, max_size, seed / 2, {__VA_ARGS__});        \
    }
