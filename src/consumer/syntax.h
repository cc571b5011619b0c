// The vocabulary of the x86 syntax that the disassembler writes and the line
// assembler reads, kept once for both.
#pragma once

namespace opforge::consumer {

// The classes of registers: general registers of 8, 16 and 32 bits, segment,
// control, debug and test registers, and the coprocessor stack.
enum class RegClass { gp8, gp16, gp32, seg, cr, dr, tr, st };

}  // namespace opforge::consumer
