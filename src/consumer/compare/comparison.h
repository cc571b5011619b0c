// One instruction as our decoder reads it against one reference tool's reading.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/compare/tool_reading.h"

namespace opforge::workbench {

enum class DiffKind {
    omitted,  // the tool shows an instruction where we show none
    extra,    // we show an instruction where the tool shows none
    length,   // both show one, of different lengths
    text,     // same length, different instruction after normalizing
    level,    // the same instruction, which we give an earlier CPU level than the tool
    record,   // the decoded records differ in a register, value or address (detail says which)
};
const char* kind_name(DiffKind kind);

struct Difference {
    Tool tool;
    DiffKind kind;
    std::vector<uint8_t> bytes;  // the string, from the instruction's first byte
    std::string label;           // its opcode position
    Reading ours, theirs;
    std::string detail;  // which part of the text differs
};

// false when they agree; otherwise d describes the difference.
bool differs(Tool tool, const std::vector<uint8_t>& bytes, const Reading& ours, const Reading& theirs,
             Difference& d);

std::string describe(const Difference& d);

}  // namespace opforge::workbench
