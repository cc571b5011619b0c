// The sections of the include file, written through one TextBuffer. The public
// functions of include_writer.h wrap these for callers that hold a plain string.
#pragma once

#include "base/text_buffer.h"
#include "compiler/tables.h"

namespace opforge {

void write_mnlist(Generator& gen, TextBuffer& out);
void write_disasm_tables(const Generator& gen, TextBuffer& out);
void write_alt_tables(const Generator& gen, TextBuffer& out);
void put_word_rows(TextBuffer& out, const char* label, const uint16_t* values, int count);

}  // namespace opforge
