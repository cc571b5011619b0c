// The text of a decoded instruction in the style docs/operands.md describes.
#pragma once

#include <cstdint>
#include <string>

#include "consumer/decoded.h"

namespace opforge::consumer {

// A number as the listing writes it: 0 to 9 as a digit, larger ones in lower-case
// hexadecimal with an h, behind a 0 when they begin with a letter (0ffh, 12h).
void append_number(std::string& out, uint32_t value);

// "db " and the byte, the line of a byte that starts no instruction.
void append_db(std::string& out, uint8_t byte);

// The instruction's prefix words, mnemonic and operands; address is where it
// starts, for the targets of jumps.
void append_instruction(const IncludeTables& t, const Decoded& d, uint32_t address, std::string& out);

}  // namespace opforge::consumer
