// Readers of the opcode fields of an instr.set variant. Each takes the cursor by
// reference and leaves it after what it read.
#pragma once

#include "compiler/tables.h"

namespace opforge {

int hex_digit(const Generator& gen, char c);
int get_hex_byte(const Generator& gen, const char*& cursor);
int get_slash_digit(const Generator& gen, const char*& cursor);

}  // namespace opforge
