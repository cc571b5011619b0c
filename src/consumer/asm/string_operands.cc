#include "consumer/asm/string_operands.h"

#include <cstring>

#include "consumer/asm/lookup.h"

namespace opforge::consumer {
namespace {

constexpr int SEGMENT_ES = 0;

// What each operand of a string instruction is: d the destination es:[di], s the
// source [si], t the table [bx] of xlat (both may take an override), x the port dx.
struct StringInstruction {
    std::string_view stem;  // a view, so that a mnemonic of another length is told apart at once
    const char* roles;
    bool byte_only;
};

constexpr StringInstruction STRING_INSTRUCTIONS[] = {
    {"MOVS", "ds", false}, {"CMPS", "sd", false}, {"LODS", "s", false}, {"STOS", "d", false},
    {"SCAS", "d", false},  {"INS", "dx", false},  {"OUTS", "xs", false}, {"XLAT", "t", true},
    {"XLATB", "t", true},
};

[[noreturn]] void refuse(const std::string& message) { throw Verdict{Refusal::no_variant, message}; }

int register_of(char role) { return role == 'd' ? REG_DI : role == 's' ? REG_SI : REG_BX; }

// One memory operand: the register alone in the brackets, of the address size.
void read_memory(const Argument& arg, char role, const StringInstruction& ins, StringForm& form, int& size) {
    const MemRef& mem = arg.mem;
    const char* want = role == 'd' ? "es:[di]" : role == 's' ? "[si]" : "[bx]";
    bool one_register = (mem.base < 0) != (mem.index < 0);
    int reg = mem.base >= 0 ? mem.base : mem.index;
    if (arg.kind != ArgKind::mem || !one_register || reg != register_of(role) || mem.has_disp || mem.scale != 1 ||
        mem.far || mem.near)
        refuse("`" + lower(ins.stem) + "' takes " + want + " (or its 32-bit register) there");
    if (form.address_size_bits != 0 && form.address_size_bits != mem.address_size_bits)
        refuse("the operands of `" + lower(ins.stem) + "' mix 16- and 32-bit registers");
    form.address_size_bits = mem.address_size_bits;
    if (role == 'd' && mem.segment >= 0 && mem.segment != SEGMENT_ES)
        refuse("the destination of `" + lower(ins.stem) + "' is es:[di]; no override applies to it");
    if (role != 'd') form.segment = mem.segment;
    if (mem.size_bytes != SIZE_NONE && size != SIZE_NONE && mem.size_bytes != size)
        refuse("the operands of `" + lower(ins.stem) + "' differ in size");
    if (mem.size_bytes != SIZE_NONE) size = mem.size_bytes;
}

}  // namespace

bool names_string_instruction(const std::string& mnemonic) {
    for (const StringInstruction& s : STRING_INSTRUCTIONS)
        if (mnemonic == s.stem) return true;
    return false;
}

bool read_string_operands(const ParsedLine& line, StringForm& form) {
    const StringInstruction* ins = nullptr;
    for (const StringInstruction& s : STRING_INSTRUCTIONS)
        if (line.mnemonic == s.stem) ins = &s;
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
    if (ins->byte_only) {
        if (size != SIZE_NONE && size != SIZE_BYTE) refuse("`" + lower(ins->stem) + "' reads a byte");
        form.mnemonic = "XLAT";
        return true;
    }
    if (size == SIZE_NONE)
        throw Verdict{Refusal::size_unknown,
                      "the operand size is unknown: write byte ptr, word ptr or dword ptr before an operand"};
    if (size != SIZE_BYTE && size != SIZE_WORD && size != SIZE_DWORD)
        refuse("`" + lower(ins->stem) + "' moves a byte, a word or a doubleword");
    form.mnemonic = std::string(ins->stem) + (size == SIZE_BYTE ? "B" : size == SIZE_WORD ? "W" : "D");
    return true;
}

}  // namespace opforge::consumer
