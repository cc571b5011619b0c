// The decoded record: what the decoder found in the bytes of one instruction, before
// it becomes text. The listing makes the text from it (instruction_text.h); tests and
// checks may compare records.
#pragma once

#include <cstddef>
#include <cstdint>

#include "consumer/include/reader.h"

namespace opforge::consumer {


enum class Repeat { none, equal, not_equal };  // F3h, F2h

// A memory operand of the ModR/M byte.
struct Memory {
    bool present = false;
    bool address_32 = false;
    int rm = 0;          // 16-bit form: the r/m field
    bool direct = false;  // 16-bit [disp16] alone
    int base = -1;       // 32-bit forms: register numbers, -1 for none
    int index = -1;
    int scale = 0;  // index times 1 << scale
    bool has_displacement = false;
    int64_t displacement = 0;  // signed beside a register, unsigned alone
};

struct Decoded {
    bool valid = false;      // false: no instruction starts here; shown as a db of first_byte
    uint32_t address = 0;    // where the instruction starts, for the targets of jumps
    uint8_t first_byte = 0;
    size_t length = 0;       // in bytes: 1 for a db, 0 when no byte could be read
    int segment = -1;  // segment override: 0 ES .. 5 GS
    Repeat repeat = Repeat::none;
    bool lock = false;
    bool operand_32 = false;  // 66h
    bool address_32 = false;  // 67h
    bool after_wait = false;  // a WAIT precedes the instruction and is part of it
    bool prefixed = false;  // any of the six above differs from its default
    int cpu_level = 0;
    uint8_t last_opcode = 0;  // the byte after 0Fh for two-byte opcodes
    bool has_modrm = false;
    bool coprocessor = false;
    uint8_t modrm = 0;
    unsigned position_number = 0;  // of the instruction's position in the unsqueezed tables
    const Oplist* oplist = nullptr;  // the operand items: their kinds and sizes
    Memory memory;
    uint32_t values[MAX_OPERANDS] = {};  // immediates, offsets and displacements of jumps
    uint16_t segments[MAX_OPERANDS] = {};  // the segment word of a direct far pointer
};

// operand_bits_by for every size and case, so that the text and the decoder, which
// ask for nearly every operand, look the size up rather than branch on it.
struct OperandBitsTable {
    uint8_t bits[OPERAND_SIZE_COUNT][2][2][2];
};

inline constexpr OperandBitsTable OPERAND_BITS = [] {
    OperandBitsTable table{};
    for (size_t size = 0; size < OPERAND_SIZE_COUNT; ++size)
        for (int o = 0; o < 2; ++o)
            for (int w = 0; w < 2; ++w)
                for (int m = 0; m < 2; ++m)
                    table.bits[size][o][w][m] =
                        static_cast<uint8_t>(operand_bits_by(static_cast<OperandSize>(size), o, w, m));
    return table;
}();

inline unsigned operand_bits(const Decoded& d, OperandSize size) {
    return OPERAND_BITS.bits[static_cast<size_t>(size)][d.operand_32][d.last_opcode & 1][d.memory.present];
}

}  // namespace opforge::consumer
