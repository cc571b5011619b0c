// The opcode maps as text for a terminal: each map a grid with one cell per
// position, its lines the mnemonic, the operands, the CPU level and the alternates.
#pragma once

#include <string>
#include <vector>

#include "consumer/workbench/opcode_map.h"

namespace opforge::workbench {

// The lines of one cell, as both the text and the page show it.
std::vector<std::string> cell_lines(const MapCell& cell);

// Every map, a 16-column map in two halves of 8 columns so that it fits a terminal.
std::string map_text(const std::vector<OpcodeMap>& maps);

}  // namespace opforge::workbench
