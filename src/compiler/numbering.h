// Unsqueezed opcode numbering: the fixed entries, and how a variant's opcode fields
// become an opcode position and an assembler value.
#pragma once

#include <cstdint>

#include "compiler/tables.h"

namespace opforge {

struct NumberedVariant {
    int unsq = 0;              // index into optypes, opinfo and opmach
    uint32_t asm_value = 0;    // the variant's first argument in the mnemonic list
    uint8_t second_byte = 0;   // coprocessor register form's second byte, or 0
};

enum class Tail { with_operands, without_operands };  // ':' or '.'

struct VariantToStore {
    int unsq = 0;
    Tail tail = Tail::without_operands;
    const KeyEntry* key = nullptr;  // for with_operands
    int primary = 0;                // mnemonic index of the line's primary mnemonic
    int level = 0;                  // CPU level
    bool assembler_only = false;
    bool lockable = false;
};

void set_entry(Generator& gen, int number, int type, int info);
void seed_fixed_entries(Generator& gen);
// Number of the register-form slot that a fpgrouptab value names.
int fpgroup_number(uint16_t value);
NumberedVariant number_variant(Generator& gen, const char*& cursor);
void store_variant(Generator& gen, const VariantToStore& variant);

constexpr int N_SPARSE = N_UNSQUEEZED - SPARSE_BASE;

// The squeezed numbering of the sparse part: the taken numbers from SPARSE_BASE on,
// in increasing order, get the squeezed numbers 1, 2, 3 and so on; a free one has 0.
struct SqueezedNumbers {
    uint16_t squeezed[N_SPARSE];  // by unsqueezed number - SPARSE_BASE
    uint16_t taken[N_SPARSE];     // the unsqueezed number of squeezed number s at s - 1
    int count;
};

// The one place that decides which numbers are taken; the writer's squeezed rows,
// sqztab and the parser's limit all use it.
SqueezedNumbers squeeze_numbers(const Generator& gen);
int count_squeezed(const Generator& gen);

}  // namespace opforge
