// instr.ord and the check that keeps the variants of one instr.set line in order.
#pragma once

#include "compiler/tables.h"
#include "driver/input_lines.h"

namespace opforge {

void read_order_file(Generator& gen, InputFile& in);

// Flags the entry and every key that must come before it.
void mark_order(Generator& gen, const KeyEntry* entry);
void reset_variant_order(Generator& gen);
// Fails with "Variants out of order." when the key may no longer follow on this line.
void check_variant_order(Generator& gen, const KeyEntry* entry);

}  // namespace opforge
