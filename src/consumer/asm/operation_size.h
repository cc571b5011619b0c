// The operation size of a line for a variant, 1, 2 or 4 bytes: the size the mnemonic
// fixes, the registers and the sizes written on the line must agree.
#pragma once

#include <vector>

#include "consumer/asm/operand_match.h"

namespace opforge::consumer {

// Whether the item takes the operation size rather than a size of its own.
bool variable_size(OperandSize size);

// Sets enc.operation_size_bytes (a word when nothing gives a size) and enc.has_all; false
// when the sizes disagree. needs_size tells that a memory operand needs a size that
// nothing gives.
bool choose_operation_size(const LineContext& line, const std::vector<OperandItem>& items, MatchedOperands& enc,
                           bool& needs_size);

}  // namespace opforge::consumer
