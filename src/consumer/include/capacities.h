// The most that opforge writes into each table of an include file: its capacities.
// The reader refuses a file beyond them, so that no program meets tables larger than
// any that opforge can make (a mnemonic of 52 000 variants made the map page take
// minutes), and says which line passes which capacity.
#pragma once

#include <cstddef>

#include "consumer/include/section_reading.h"

namespace opforge::consumer {

constexpr size_t MOST_OPERAND_LISTS = 100;   // besides the void list
constexpr size_t MOST_AGROUPS = 17;
constexpr size_t MOST_MNEMONIC_NAMES = 419;
constexpr size_t MOST_MNEMONIC_BYTES = 4095;  // each mne line's name and two bytes
constexpr size_t MOST_VARIANT_BYTES = 2148;   // of the assembler's table, all variants
constexpr size_t MOST_WTAB = 15;
constexpr size_t MOST_LTABO = 20;
constexpr size_t MOST_LTABA = 15;
constexpr size_t MOST_LOCKS = 50;

namespace reading {

// Fails at the first line that passes a capacity, naming the capacity.
void check_capacities(const LineCursor& cursor);

}  // namespace reading
}  // namespace opforge::consumer
