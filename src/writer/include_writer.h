// The include-file writer: turns the finished tables into quorvane.inc, one source
// per section. Output goes to a string; the driver puts it in the file.
#pragma once

#include <cstdint>
#include <string>

#include "compiler/tables.h"

namespace opforge {

// The whole include file. On a fatal error, out keeps what was written before it.
void write_tables(Generator& gen, std::string& out);

void write_mnlist(Generator& gen, std::string& out);
void write_disasm_tables(const Generator& gen, std::string& out);
void write_alt_tables(const Generator& gen, std::string& out);
void put_word_rows(std::string& out, const char* label, const uint16_t* values, int count);

}  // namespace opforge
