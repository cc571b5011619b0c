// Matches the operands of a line against a variant's operand list: the operand size
// they agree on, and what each operand gives the encoding.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/asm/operands.h"
#include "consumer/asm/variant.h"
#include "consumer/include/operand_items.h"

namespace opforge::consumer {

// What the operands give the encoding; memory points into the line's arguments.
struct MatchedOperands {
    int operation_size_bytes = 0;  // 1, 2 or 4
    bool has_all = false;
    int reg_field = -1;
    int rm_register = -1;
    const MemRef* memory = nullptr;
    int register_add = 0;
    int fpu_add = 0;
    int implied_memory_size_bytes = 0;
    struct Immediate {
        int64_t value = 0;
        int size_bytes = 0;
    };
    InlineVector<Immediate, 2 * MAX_OPERANDS> immediates;  // a far pointer gives two
    int64_t jump_target = 0;
    int jump_size_bytes = 0;  // 0 for no relative jump
    int address_size_bits = 16;
};

struct OperandMatch {
    Verdict verdict{Refusal::no_variant};  // none when the list takes the operands
    MatchedOperands operands;
};

// The verdict is none when the list takes the operands; operands is then filled in.
OperandMatch match_operands(const LineContext& line, const std::vector<OperandItem>& items);

// Whether value fits in size_bytes bytes, signed or unsigned, or as a pattern of
// bits whose bits above them are all ones (see Constant).
bool value_fits(int64_t value, int size_bytes, bool bit_pattern);

}  // namespace opforge::consumer
