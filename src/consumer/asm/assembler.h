// The debugger's line assembler on the tables of quorvane.inc: one line of
// Intel-syntax assembly becomes the bytes of one instruction, or a refusal that
// names the reason.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "consumer/asm/verdict.h"
#include "consumer/include/reader.h"
#include "consumer/syntax.h"

namespace opforge::consumer {

struct Assembled {
    std::vector<uint8_t> bytes;  // empty when refused
    Refusal refusal = Refusal::none;
    std::string message;         // the reason, for the user, when refused
    bool data = false;           // a db, dw or dd line: its bytes are data, no instruction
};

// Assembles one line at address (the offset of its first byte, which relative
// jumps count from) for the given CPU level. An empty line or a comment alone
// gives no bytes and no refusal.
Assembled assemble_line(const IncludeTables& t, std::string_view line, uint32_t address, int cpu_level);

// The same into out, whose room is kept from one line to the next, so that a program
// that assembles line after line allocates nothing for each.
void assemble_line(const IncludeTables& t, std::string_view line, uint32_t address, int cpu_level, Assembled& out);

}  // namespace opforge::consumer
