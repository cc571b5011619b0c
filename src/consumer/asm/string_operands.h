// The string instructions and xlat written with their memory operands, as MASM
// takes them and as the disassembler shows them under 67h:
// movs byte ptr es:[edi],byte ptr cs:[esi]. The operands name the size, the
// address size and a source segment; the instruction itself has none.
#pragma once

#include "consumer/asm/operands.h"

namespace opforge::consumer {

struct StringForm {
    std::string mnemonic;  // the name without operands, upper case: MOVSB, MOVSW, MOVSD, XLAT
    int segment = -1;      // the source operand's override, -1 for none
    int address_size_bits = 0;  // 16 or 32, as the registers say
};

// Whether the mnemonic is one that takes such operands (MOVS, XLAT ...).
bool names_string_instruction(const std::string& mnemonic);

// Whether the line is such an instruction with operands; form is then filled in.
// Throws the Verdict that refuses operands no string instruction takes.
bool read_string_operands(const ParsedLine& line, StringForm& form);

}  // namespace opforge::consumer
