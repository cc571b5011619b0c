// The ModR/M, SIB and displacement bytes of an operand, for 16- and 32-bit
// addresses.
#pragma once

#include <cstdint>
#include <string>

#include "consumer/asm/inline_vector.h"
#include "consumer/asm/operands.h"

namespace opforge::consumer {

// The bytes of one instruction as it is encoded: in place, as an instruction has at
// most 15, so that encoding a line allocates nothing.
using InstructionBytes = InlineVector<uint8_t, 16>;

// The segment override prefixes by segment register number: ES, CS, SS, DS, FS, GS.
constexpr uint8_t SEGMENT_PREFIX[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};

// 16 or 32: the registers decide; an offset alone is 16-bit when it fits in a
// word (an offset above 0FFFFh needs the 67h prefix). 0 for a displacement or an
// offset that the address cannot hold, which displacement_fault tells.
int address_size_bits(const MemRef& mem);
const char* displacement_fault(const MemRef& mem);

// Appends ModR/M (mod 0 to 2), SIB and displacement for a memory operand.
void append_memory_modrm(InstructionBytes& out, const MemRef& mem, int reg_field);

// Appends a ModR/M byte with mod 3.
void append_register_modrm(InstructionBytes& out, int rm, int reg_field);

// Appends value as size_bytes bytes, least significant first, to an InstructionBytes
// or a std::vector<uint8_t>.
template <typename Bytes>
void append_le(Bytes& out, uint64_t value, int size_bytes) {
    for (int i = 0; i < size_bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

}  // namespace opforge::consumer
