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

namespace opforge::consumer {

struct Assembled {
    std::vector<uint8_t> bytes;  // empty when refused
    Refusal refusal = Refusal::none;
    std::string message;         // the reason, for the user, when refused
};

// The CPU levels: 0 is the 8086, 1 to 6 the 186 to the 686.
constexpr int CPU_8086 = 0;
constexpr int CPU_686 = 6;

// Assembles one line at address (the offset of its first byte, which relative
// jumps count from) for the given CPU level. An empty line or a comment alone
// gives no bytes and no refusal.
Assembled assemble_line(const IncludeTables& t, std::string_view line, uint32_t address, int cpu_level);

// "8086", "186" ... "686" for the levels 0 to 6.
const char* cpu_name(int cpu_level);

}  // namespace opforge::consumer
