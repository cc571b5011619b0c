/*
 * Turns a string instruction written with operands into its operand-free name plus the segment
 * override and address size those operands imply. The instruction's role string has one character
 * per operand and steers the check of each in turn. Operand size and address size build up across
 * the operands, and the mnemonic is set only once all have passed. A mismatch throws a Verdict,
 * which can leave the form partly filled.
 */
#include "consumer/asm/string_operands.h"

#include <cstring>

#include "consumer/asm/lookup.h"
#include "consumer/string_instructions.h"

namespace opforge::consumer {
namespace {

[[noreturn]] void refuse(const std::string& message) { throw Verdict{Refusal::no_variant, message}; }

int register_of(char role) { return role == 'd' ? REG_DI : role == 's' ? REG_SI : REG_BX; }

// One memory operand: the register alone in the brackets, of the address size.
void read_memory(const Argument& arg, char role, const StringInstruction& ins, StringForm& form, int& size) {
    const MemRef& mem = arg.mem;
    const char* want = role == 'd' ? "es:[di]" : role == 's' ? "[si]" : "[bx]";
    // True when exactly one of base and index is present, so [si] passes either way it was parsed,
    // while [bx+si] and a bare displacement do not.
    bool one_register = (mem.base < 0) != (mem.index < 0);
    int reg = mem.base >= 0 ? mem.base : mem.index;
    if (arg.kind != ArgKind::mem || !one_register || reg != register_of(role) || mem.has_disp || mem.scale != 1 ||
        mem.far || mem.near)
        refuse("`" + lower(ins.stem) + "' takes " + want + " (or its 32-bit register) there");
    // The first memory operand sets the address size and later ones must match it: es:[edi],[si]
    // is refused.
    if (form.address_size_bits != 0 && form.address_size_bits != mem.address_size_bits)
        refuse("the operands of `" + lower(ins.stem) + "' mix 16- and 32-bit registers");
    form.address_size_bits = mem.address_size_bits;
    if (role == 'd' && mem.segment >= 0 && mem.segment != SEGMENT_ES)
        refuse("the destination of `" + lower(ins.stem) + "' is es:[di]; no override applies to it");
    if (role != 'd') form.segment = mem.segment;
    if (mem.size_bytes != SIZE_NONE && size != SIZE_NONE && mem.size_bytes != size)
        refuse("the operands of `" + lower(ins.stem) + "' differ in size");
    // size is shared by the operands, so one size word is enough for both.
    if (mem.size_bytes != SIZE_NONE) size = mem.size_bytes;
}

}  // namespace

bool names_string_instruction(const std::string& mnemonic) { return string_instruction_named(mnemonic) != nullptr; }

bool read_string_operands(const ParsedLine& line, StringForm& form) {
    const StringInstruction* ins = string_instruction_named(line.mnemonic);
    if (ins == nullptr || line.operands.empty()) return false;
    if (line.operands.size() != std::strlen(ins->roles))
        refuse("`" + lower(ins->stem) + "' takes " + std::to_string(std::strlen(ins->roles)) + " operands");
    int size = SIZE_NONE;
    for (size_t i = 0; i < line.operands.size(); ++i) {
        const Argument& arg = line.operands[i];
        if (ins->roles[i] != 'x') {
            read_memory(arg, ins->roles[i], *ins, form, size);
        } else if (arg.kind != ArgKind::reg || arg.reg.cls != RegClass::gp16 || arg.reg.num != 2) {
            refuse("`" + lower(ins->stem) + "' takes the port in dx");
        }
    }
    // Comes before the unknown-size check, because here a missing size is acceptable.
    if (ins->byte_only) {
        if (size != SIZE_NONE && size != SIZE_BYTE) refuse("`" + lower(ins->stem) + "' reads a byte");
        form.mnemonic = "XLAT";
        return true;
    }
    if (size == SIZE_NONE)
        throw Verdict{Refusal::size_unknown,
                      "the operand size is unknown: write byte ptr, word ptr or dword ptr before an operand"};
    char letter = string_size_letter(size);
    if (letter == '\0') refuse("`" + lower(ins->stem) + "' moves a byte, a word or a doubleword");
    // Clearing bit 20h makes an ASCII letter upper case: 'b' (62h) becomes 'B' (42h), so MOVS
    // gives MOVSB.
    form.mnemonic = std::string(ins->stem) + static_cast<char>(letter & ~0x20);
    return true;
}

}  // namespace opforge::consumer
