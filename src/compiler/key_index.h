// Looking up the keys of instr.key by value.
#pragma once

#include <cstdint>

#include "compiler/tables.h"

namespace opforge {

// Makes the key of a filled keytab slot findable; a key defined before keeps its
// first slot.
void index_key(Generator& gen, int slot);
// The first keytab slot of the key; fails on the current line for a key never defined.
const KeyEntry* find_key(const Generator& gen, uint16_t key);

}  // namespace opforge
