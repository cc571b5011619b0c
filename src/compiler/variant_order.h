// The check that keeps the variants of one instr.set line in the order that the
// rules of instr.ord ask for. The parser calls it; the rules are read before.
#pragma once

#include "compiler/tables.h"

namespace opforge {

// Flags the entry and every key that must come before it.
void mark_order(Generator& gen, const KeyEntry* entry);
void reset_variant_order(Generator& gen);
// Fails with "Variants out of order." when the key may no longer follow on this line.
void check_variant_order(Generator& gen, const KeyEntry* entry);

}  // namespace opforge
