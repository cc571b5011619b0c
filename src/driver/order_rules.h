// instr.ord: the rules on the order of the variants of one instr.set line.
#pragma once

#include "base/input_lines.h"
#include "compiler/tables.h"

namespace opforge {

void read_order_file(Generator& gen, InputFile& in);

}  // namespace opforge
