// What a disassembler made of a byte string, and which one it was.
#pragma once

#include <cstddef>
#include <string>

namespace opforge::workbench {

enum class Tool { objdump, ndisasm, zydis, capstone };
const char* tool_name(Tool tool);

// What one tool made of the bytes at the start of a string: the instruction's
// length and its text as the tool writes it. valid is false where the tool shows
// no instruction ("(bad)", "db", a decoding error); length is then what it skips.
struct Reading {
    size_t length = 0;
    bool valid = false;
    std::string text;
    int level = -1;  // the CPU level, 0 (8086) to 6 (Pentium Pro), where the tool says it
};

}  // namespace opforge::workbench
