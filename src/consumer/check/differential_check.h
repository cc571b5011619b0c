// The differential check on any include file: our disassembler on the file's tables
// against the reference disassemblers that are installed, every difference either a
// row of the accepted differences (the common ones and the set's own) or reported.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "consumer/check/difference_groups.h"
#include "consumer/compare/accepted_differences.h"
#include "consumer/disasm/decode_plan.h"

namespace opforge::workbench {

struct CheckFindings {
    std::vector<Tool> tools;                           // the tools that ran
    std::vector<std::string> missing;                  // "ndisasm: not installed (Debian: nasm)"
    size_t strings = 0, comparisons = 0;
    DifferenceGroups unexplained;  // by "tool kind position"
    std::set<const AcceptedDecoding*> rows_used;
};

struct CheckSetup {
    const consumer::DisasmTables* tables = nullptr;
    const std::vector<AcceptedDecoding>* set_rows = nullptr;
    std::filesystem::path work_dir;  // for the files of objdump and ndisasm
    std::function<void(const std::string&)> each;  // when set, every unexplained difference as found
};

// Every byte string of the positions (with their ModR/M, prefix and immediate
// forms), every SIB byte and the special strings, read by our decoder and by each
// installed tool at the same address.
CheckFindings check_positions(const CheckSetup& setup);

// A seeded random stream of count instructions, read from its start by our decoder
// and by Zydis at every instruction (texts and records), and compared with objdump's
// listing of the whole stream wherever it starts an instruction at the same offset.
CheckFindings check_random_stream(const CheckSetup& setup, size_t count);

// Every string of check_positions, read by our decoder into its record and by
// Zydis into its decoded instruction, the two compared field by field.
CheckFindings check_records(const CheckSetup& setup);

// The summary line: strings, comparisons, tools, unexplained differences.
std::string findings_summary(const CheckFindings& f);

}  // namespace opforge::workbench
