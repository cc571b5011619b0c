// The opcode maps as one self-contained web page: no network and no other file.
// Cells are coloured by CPU level (with a legend), a filter dims the levels left
// out, and a cell's details (operand list, assembler forms with their bytes,
// alternates) show when it is clicked or reached with the keyboard.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "consumer/include/reader.h"
#include "consumer/workbench/opcode_map.h"

namespace opforge::workbench {

struct AssemblerForm {
    std::string line;   // "add byte ptr [bx+si],al"
    std::string bytes;  // "00 00"
};

// By map position: a few sample lines that the assembler turns into bytes of that
// position, the first of each set of prefixes.
using FormsByPosition = std::map<std::string, std::vector<AssemblerForm>>;
FormsByPosition assembler_forms(const consumer::IncludeTables& t);

// The page; include_name names the file in its title.
std::string map_html(const std::vector<OpcodeMap>& maps, const FormsByPosition& forms, const std::string& include_name);

}  // namespace opforge::workbench
