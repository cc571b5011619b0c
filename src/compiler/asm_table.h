// The assembler table: the byte stream that carries every mnemonic's variants to
// the mnemonic-list writer, which decodes it again.
#pragma once

#include <cstdint>

#include "compiler/tables.h"

namespace opforge {

// Ends the run with the message of a put_asm_byte that cannot store the value.
[[noreturn]] void asm_byte_failure(const Generator& gen);

// Appends one byte to asmtab; the table's end and the byte range are checked, in
// that order.
inline void put_asm_byte(Generator& gen, uint32_t value) {
    if (gen.asmtab_len >= ASMTAB_SIZE || value > 0xFF) asm_byte_failure(gen);
    gen.asmtab[gen.asmtab_len++] = static_cast<uint8_t>(value);
}
// Reads an optional ";n" CPU-level suffix; appends its marker when encoded.
int put_machine(Generator& gen, const char*& cursor, bool encoded);
// Registers the name in [start, end) and returns its mnemonic index.
int add_mnemonic(Generator& gen, const char* start, const char* end, uint16_t flags);
void put_variant(Generator& gen, uint32_t asm_value, uint16_t oplist_number, uint8_t second_byte);

}  // namespace opforge
