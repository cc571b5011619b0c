// What changed between two versions of an include file's tables, in the terms a
// maintainer thinks in: the byte strings of the differential check decoded with both
// (validity, length, text and CPU level), grouped by opcode position, and the sample
// lines of both mnemonic lists assembled with both (bytes, acceptance, refusal
// reason), grouped by mnemonic.
#pragma once

#include <string>
#include <vector>

#include "consumer/disasm/decode_plan.h"

namespace opforge::workbench {

struct TableDiff {
    // One line a change, in a stable order: the positions in the order of their
    // labels, then the sample lines by mnemonic and text.
    std::vector<std::string> decoding, assembling;
    bool empty() const { return decoding.empty() && assembling.empty(); }
};

TableDiff diff_tables(const consumer::DisasmTables& old_tables, const consumer::DisasmTables& new_tables);

// The lines and, when something changed, the count at the end.
std::string diff_text(const TableDiff& diff);

}  // namespace opforge::workbench
