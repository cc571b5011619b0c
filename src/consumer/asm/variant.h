// Tries one variant of a mnemonic on the operands of a line: whether its operand
// list takes them, and if so the bytes of the instruction.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "consumer/asm/encoding.h"
#include "consumer/asm/operands.h"
#include "consumer/include/reader.h"

namespace opforge::consumer {

struct LineContext {
    const IncludeTables& t;
    std::span<const Argument> args;
    int operand_size_bits = 0;  // 16 or 32 when the mnemonic fixes it, else 0
    int address_size_bits = 0;  // the same for the address size
    uint32_t address = 0;       // of the line's first byte
    size_t bytes_before = 0;    // the line's own prefixes, before this instruction
};

struct VariantResult {
    Verdict verdict{Refusal::no_variant};  // none when the variant takes the operands
    InstructionBytes bytes;             // segment, 67h and 66h prefixes, opcode, operands
    int level = 0;                      // the variant's CPU level, raised by the prefixes it needs
    int implied_memory_size_bytes = 0;  // a memory operand of no size took this size from the list
};

// Fills result for one variant; its byte buffer is kept from one variant to the
// next, so that the walk over a mnemonic's variants allocates it once.
void try_variant(const LineContext& line, const Variant& variant, VariantResult& result);

// The CPU level that the disassembler tables give a prefix byte (3 for 64h to 67h).
int prefix_level(const IncludeTables& t, uint8_t prefix);

}  // namespace opforge::consumer
