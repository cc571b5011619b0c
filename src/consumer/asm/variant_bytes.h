// The bytes of a variant whose operand list took the line's operands: prefixes,
// opcode, ModR/M and the bytes of the operands themselves.
#pragma once

#include <vector>

#include "consumer/asm/operand_match.h"
#include "consumer/asm/variant.h"

namespace opforge::consumer {

// Fills result, whose bytes and message are empty, with the instruction or the refusal of its jump.
void variant_bytes(const LineContext& line, const Variant& variant, const std::vector<OperandItem>& items,
                   const MatchedOperands& enc, VariantResult& result);

}  // namespace opforge::consumer
