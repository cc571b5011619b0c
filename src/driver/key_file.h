// instr.key: one key per line with the text of its operand list.
#pragma once

#include "compiler/tables.h"
#include "driver/input_lines.h"

namespace opforge {

void read_key_file(Generator& gen, InputFile& in);

}  // namespace opforge
