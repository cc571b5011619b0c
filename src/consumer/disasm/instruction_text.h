// The text step: a decoded record written in the style docs/operands.md describes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "consumer/disasm/decode_plan.h"
#include "consumer/disasm/decoded.h"

namespace opforge::consumer {

// The text of a decoded record: the instruction's prefix words, mnemonic and
// operands, or "db " and the first byte for a byte that starts no instruction.
void append_instruction_text(const DisasmTables& t, const Decoded& d, std::string& out);

// The same written at p, which has room for instruction_text_room(t) characters
// (the longest mnemonic of the tables and a few hundred); returns the end of the
// text. For a caller that writes a long listing through one cursor.
size_t instruction_text_room(const DisasmTables& t);
char* write_instruction_text(char* p, const DisasmTables& t, const Decoded& d);

}  // namespace opforge::consumer
