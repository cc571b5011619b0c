// One common form for the instruction texts of our disassembler and of the four
// reference tools, so that they compare operand by operand. Every rule is listed
// at the top of normalizer.cc.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace opforge::workbench {

struct Operand {
    enum Kind { reg, mem, imm, far_ptr, other } kind = other;
    std::string name;     // reg: the register; other: the text
    int size = 0;         // mem: bytes of the size word (0 when none is written)
    std::string segment;  // mem: an override that is not the default one
    std::string base, index;
    int scale = 1;
    uint64_t value = 0;    // imm, far_ptr offset, mem displacement
    uint64_t segment_value = 0;  // far_ptr
};

struct Canonical {
    std::vector<std::string> prefixes;  // "lock", "rep", "repne", or a segment of a string instruction
    std::string mnemonic;
    std::vector<Operand> operands;
    // What 66h and 67h do where the operands do not show it: the text names a
    // 32-bit operand size (calld, leaved, call dword 206h, far fword seg:ofs), or a
    // string instruction addresses through ESI, EDI and EBX.
    bool operand32 = false;
    bool address32 = false;
};

// The operand and address sizes of an instruction (16 or 32), from its prefixes.
struct Sizes {
    int operand = 16;
    int address = 16;
};
Sizes sizes_of(const uint8_t* bytes, size_t length);

Canonical normalize(const std::string& text, Sizes sizes);

std::string to_string(const Operand& op);
std::string to_string(const Canonical& c);

// Whether two normalized instructions are the same; otherwise why not, as
// "operand 2: word ptr [bx] / [bx+0x2]".
bool same_instruction(const Canonical& a, const Canonical& b, std::string* why = nullptr);

}  // namespace opforge::workbench
