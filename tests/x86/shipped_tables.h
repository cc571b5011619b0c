// The tables of data/x86/quorvane.inc and the set's accepted differences, read once
// per test program.
#pragma once

#include "consumer/compare/accepted_differences.h"
#include "consumer/disasm/decode_plan.h"
#include "support/test_support.h"

namespace opforge::testing {

inline const std::string SHIPPED_INCLUDE = OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc";

// The tables with the disassembler's plan; the assembler reads them as they are.
inline const consumer::DisasmTables& shipped_tables() {
    static const consumer::DisasmTables tables{consumer::read_include_file(SHIPPED_INCLUDE)};
    return tables;
}

inline const std::vector<workbench::AcceptedDecoding>& shipped_accepted() {
    static const std::vector<workbench::AcceptedDecoding> rows =
        workbench::read_accept_file(read_file(OPFORGE_SOURCE_DIR "/data/x86/accepted.txt"), "data/x86/accepted.txt");
    return rows;
}

}  // namespace opforge::testing
