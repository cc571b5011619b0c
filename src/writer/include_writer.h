// The include-file writer: turns the finished tables into quorvane.inc, one source
// per section. Output goes to a string; the driver puts it in the file.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/tables.h"

namespace opforge {

// The whole include file. On a fatal error, out keeps what was written before it.
void write_tables(Generator& gen, std::string& out);

// The mnemonic list, in four suffix groups. Links mntab in registration order and
// decodes each entry's variants from its own asmtab bytes only (up to the next
// entry's asmofs). Fails when the consumer's mnemonic table reaches 4096 bytes.
void write_mnlist(Generator& gen, std::string& out);
// optypes, the CPU equates, opinfo and sqztab.
void write_disasm_tables(const Generator& gen, std::string& out);
// The WAIT, 66h and 67h mnemonic lists, the lock list and the closing equates.
void write_alt_tables(const Generator& gen, std::string& out);
// The label, then the values as "0%xh" words, eight to a dw line.
void put_word_rows(std::string& out, const char* label, const uint16_t* values, int count);

}  // namespace opforge
