// The decoder's record against Zydis's decoded instruction, field by field: the
// length, and for each operand the register it names, the value of an immediate,
// the address a jump goes to, a far pointer, and the segment, base, index, scale,
// displacement and size of a memory operand. The texts pass through the common form of
// the normalizer, which forgives spellings; the records compare numbers and names
// exactly, without the instruction text or the normalizer in between.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "consumer/disasm/decode_plan.h"

namespace opforge::workbench {

struct RecordOperand {
    enum Kind { reg, mem, imm, target, pointer } kind = imm;
    std::string name;                  // reg: "ax", "es", "cr0", "st1"
    std::string segment, base, index;  // mem: the segment addressed, default or override; "" for none
    unsigned scale = 0;                // mem: the index's factor, 0 without index
    unsigned bits = 0;                 // mem: the size of what it addresses, 0 where the record names none
    uint64_t value = 0;                // imm, target, pointer offset, mem displacement
    uint16_t selector = 0;             // pointer: its segment word
};

struct Record {
    bool valid = false;
    size_t length = 0;
    std::vector<RecordOperand> operands;  // as the instruction is written, left to right
};

// Immediates are taken modulo their operand size, displacements modulo the address
// size, targets modulo the size of the instruction pointer (16 bits, 32 under 66h).
Record our_record(const consumer::DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address);
// The operands Zydis shows, in its 16-bit mode.
Record zydis_record(const uint8_t* bytes, size_t avail, uint32_t address);

std::string to_string(const RecordOperand& op);

// "" when the records agree; else the first field that differs, as
// "operand 2: imm 0x5 / imm 0x6" or "length 3 / 4".
std::string record_difference(const Record& ours, const Record& theirs);

}  // namespace opforge::workbench
