// The text step: a decoded record written in the style docs/operands.md describes.
#pragma once

#include <cstdint>
#include <string>

#include "consumer/disasm/decoded.h"

namespace opforge::consumer {

// The text of a decoded record: the instruction's prefix words, mnemonic and
// operands, or "db " and the first byte for a byte that starts no instruction.
void append_instruction_text(const IncludeTables& t, const Decoded& d, std::string& out);

}  // namespace opforge::consumer
