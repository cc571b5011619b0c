// The assembler table: the byte stream that carries every mnemonic's variants to
// the mnemonic-list writer, which decodes it again.
#pragma once

#include <cstdint>

#include "compiler/tables.h"

namespace opforge {

void put_asm_byte(Generator& gen, uint32_t value);
// Reads an optional ";n" CPU-level suffix; appends its marker when encoded.
int put_machine(Generator& gen, const char*& cursor, bool encoded);
// Registers the name in [start, end) and returns its mnemonic index.
int add_mnemonic(Generator& gen, const char* start, const char* end, uint16_t flags);
void put_variant(Generator& gen, uint32_t asm_value, uint16_t oplist_number, uint8_t second_byte);

}  // namespace opforge
