// The tables of an include file as opcode maps, the way the processor manuals draw
// them: the one-byte map and the 0Fh map of 16 x 16 cells, each group by the reg
// field of its ModR/M byte, and each coprocessor escape by reg for its memory forms
// and by the whole ModR/M byte for its register forms. Everything comes from the
// dispatch tables, as the disassembler walks them.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "consumer/include/reader.h"

namespace opforge::workbench {

enum class CellKind {
    free,         // no instruction at this position
    instruction,  // an operand list, a mnemonic and a CPU level
    prefix,       // a prefix byte
    escape,       // 0Fh: the two-byte map
    group,        // the reg field chooses the instruction
    coprocessor,  // an escape to the coprocessor (D8h to DFh)
};
const char* cell_kind_name(CellKind kind);

struct MapCell {
    std::string position;  // "0F BA /4", "D9 /7" (memory form), "D9 E8" (register form)
    CellKind kind = CellKind::free;
    std::string mnemonic;  // lower case; a prefix's name ("es:", "lock", "rep")
    std::vector<std::string> operands;  // in the map's notation: "r/m16/32", "imm8", "st(1)"
    int level = 0;                      // 0 (8086) to 6 (686)
    bool lockable = false;
    bool coprocessor = false;       // an instruction of an escape to the coprocessor
    std::string wait_form;          // the alternate after WAIT (9Bh), or ""
    std::string operand_size_form;  // the alternate under 66h, or ""
    std::string address_size_form;  // the alternate under 67h, or ""
    std::string leads_to;           // escape, group, coprocessor: the id of the map it opens
};

struct OpcodeMap {
    std::string id;     // "one-byte", "0F", "80", "0F BA", "D9 m", "D9 r"
    std::string title;  // "One-byte opcodes", "Group 80 /r" ...
    std::vector<std::string> row_labels, column_labels;
    std::vector<MapCell> cells;  // row by row
};

// Every map of the tables: the one-byte map, the 0Fh map, the groups in the order of
// their opcodes, then the coprocessor escapes, each with its memory and register forms.
std::vector<OpcodeMap> opcode_maps(const consumer::IncludeTables& t);

// The label of the map cell that an instruction's bytes reach ("0F BA /4", "D9 E8"),
// its prefixes and a WAIT before it skipped, following the tables' dispatch as the
// decoder does; "" where the bytes end too early or the tables loop.
std::string map_position(const consumer::IncludeTables& t, const uint8_t* bytes, size_t size);

// The operands of a cell as one text: "r/m8,r8".
std::string operand_text(const MapCell& cell);

}  // namespace opforge::workbench
