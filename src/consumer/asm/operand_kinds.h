// The cheap first test of a variant: whether the line has as many operands as the
// operand list and each is of the kind its item takes, before sizes and values.
#pragma once

#include <cstddef>
#include <span>
#include <vector>

#include "consumer/asm/operands.h"
#include "consumer/include/operand_items.h"

namespace opforge::consumer {

// Whether the list takes that many operands; aam and aad may leave out their base.
bool arity_fits(const std::vector<OperandItem>& items, size_t args);

// Whether the operand is a register the kind can name: any general register for a
// kind that takes one by number, else one of the kind's class (cl a byte register,
// es a segment register, st a coprocessor one).
bool register_fits(OperandKind kind, const Argument& arg);

// Whether the operand is the very register a kind names by itself: cl, dx, es ... gs,
// st (st(0)).
bool is_fixed_register(OperandKind kind, const Argument& arg);

// Whether the operand is of the kind the item takes at all (a register of the right
// class, memory, a number): most variants of a mnemonic fail here, cheaply.
bool kind_fits(const OperandItem& item, const Argument& arg);

// Whether the list takes as many operands as args, each of its item's kind: a variant
// whose list does not is no candidate for the line, and trying it tells no reason.
bool shape_fits(const std::vector<OperandItem>& items, std::span<const Argument> args);

}  // namespace opforge::consumer
