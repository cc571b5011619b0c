// A disassembler of 16-bit x86 code driven by the tables of an include file alone:
// optypes, opinfo and sqztab give each opcode position its operand list, mnemonic
// and CPU level; the alternate lists and locktab give the prefixed forms.
// docs/operands.md states the rules and the output style.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "consumer/disasm/decoded.h"
#include "consumer/disasm/decode_plan.h"

namespace opforge::consumer {

// Decodes the instruction at bytes, of which avail can be read, into its record;
// address is where it stands. Never reads past avail. An avail of 0 gives an invalid
// record of length 0.
void decode_record(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address, Decoded& out);

// A decoded instruction with its text, for those who want what a listing shows.
struct Instruction {
    size_t length = 0;  // 1..15
    bool valid = false;  // false: shown as a db line of the first byte
    int cpu_level = 0;   // 0 = 8086 .. 6 = 686
    std::string text;    // e.g. "movzx ax,byte ptr [bx]" (no address, no bytes)
};

// The record of decode_record and its text.
Instruction decode_instruction(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address);

// The same into an instruction whose text buffer is reused, for long runs.
void decode_instruction(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address,
                        Instruction& out);

}  // namespace opforge::consumer
