// instr.key: one key per line with the text of its operand list.
#pragma once

#include "base/input_lines.h"
#include "compiler/tables.h"

namespace opforge {

void read_key_file(Generator& gen, InputFile& in);

}  // namespace opforge
