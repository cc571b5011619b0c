// Readers of the opcode fields of an instr.set variant. Each takes the cursor by
// reference and leaves it after what it read.
#pragma once

#include "base/line_position.h"

namespace opforge {

int hex_digit(const LinePosition& line, char c);
int get_hex_byte(const LinePosition& line, const char*& cursor);
int get_slash_digit(const LinePosition& line, const char*& cursor);

}  // namespace opforge
