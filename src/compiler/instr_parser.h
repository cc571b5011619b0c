// instr.set: one line per mnemonic or mnemonic pair with all its variants.
#pragma once

#include "base/input_lines.h"
#include "compiler/tables.h"

namespace opforge {

// Seeds the fixed entries, then parses every line into the tables.
void read_instr_set(Generator& gen, InputFile& in);

// Parses the line that linebuf holds (the fixed entries must be seeded).
void parse_instr_line(Generator& gen);

}  // namespace opforge
