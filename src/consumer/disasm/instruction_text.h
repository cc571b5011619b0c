// The text of a decoded instruction in the style docs/operands.md describes.
#pragma once

#include <cstdint>
#include <string>

#include "consumer/disasm/decoded.h"

namespace opforge::consumer {

// "db " and the byte, the line of a byte that starts no instruction.
void append_db(std::string& out, uint8_t byte);

// The instruction's prefix words, mnemonic and operands; address is where it
// starts, for the targets of jumps.
void append_instruction(const IncludeTables& t, const Decoded& d, uint32_t address, std::string& out);

}  // namespace opforge::consumer
