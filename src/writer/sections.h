// The sections of the include file, each written through the one TextBuffer of
// write_tables, in this order after the oplists and agroups of the framing.
#pragma once

#include <cstdint>

#include "base/text_buffer.h"
#include "compiler/tables.h"

namespace opforge {

// The mnemonic list, in four suffix groups. Links mntab in registration order and
// decodes each entry's variants from its own asmtab bytes only (up to the next
// entry's asmofs). Fails when the consumer's mnemonic table reaches 4096 bytes.
void write_mnlist(Generator& gen, TextBuffer& out);
// optypes, the CPU equates, opinfo and sqztab.
void write_disasm_tables(const Generator& gen, TextBuffer& out);
// The WAIT, 66h and 67h mnemonic lists, the lock list and the closing equates.
void write_alt_tables(const Generator& gen, TextBuffer& out);
// The label, then the values as "0%xh" words, eight to a dw line.
void put_word_rows(TextBuffer& out, const char* label, const uint16_t* values, int count);

}  // namespace opforge
