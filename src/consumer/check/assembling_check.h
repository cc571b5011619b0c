// The assembling half of a set's tables against NASM and GNU as: the sample lines of
// every variant (consumer/workbench/sample_lines.h) assembled by our assembler at
// the level each needs, by NASM told that level and by GNU as, in batches, each
// batch compared and let go before the next. Beside the bytes: every line we take
// decodes back to the same instruction with the same tables, a variant of level N
// is refused under N-1 by ours and by NASM, NASM refusing a line at our level that
// it takes at the 686 is a level below its own, and a variant whose operands an
// earlier variant of the same name takes already is one no line reaches.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "consumer/check/difference_groups.h"
#include "consumer/compare/accepted_differences.h"
#include "consumer/compare/assembly_differences.h"
#include "consumer/disasm/decode_plan.h"

namespace opforge::workbench {

// One line on which the tables and a reference disagree, or the two halves of the
// tables disagree.
struct AssemblingDifference {
    std::string kind;      // "refused", "taken", "bytes", "level", "round trip", "shadowed"
    std::string tool;      // "nasm", "gas", or "ours" where the halves disagree
    std::string mnemonic;  // as typed
    std::string variant;   // which variant the line was made from
    std::string line;      // our line
    std::string ours, theirs;  // what each side made of it: bytes, "refused: ..." or a text
};

struct AssemblingFindings {
    std::vector<std::string> tools;    // "nasm", "gas": the ones that ran
    std::vector<std::string> missing;  // "nasm: not installed (Debian: nasm), skipped"
    size_t lines = 0, comparisons = 0;
    DifferenceGroups unexplained;  // by kind, tool and variant
};

// "nasm bytes adc: `adc [bx+si],al': ours 12 00, nasm 10 00 (adc a=010h opl=5)".
std::string describe(const AssemblingDifference& d);

// The summary line: "N lines, M comparisons with nasm, gas: K unexplained
// differences in G groups", a group being the kind, the tool and the variant.
std::string findings_summary(const AssemblingFindings& f);

// work_dir receives the sources, images and logs of the assemblers; each, when set,
// every unexplained difference as it is found. Throws FatalError when an installed
// assembler cannot do its work.
// set_rows, when given, are the set's accepted rows, of which those of the
// assembling side explain differences too.
AssemblingFindings check_assembling(const consumer::DisasmTables& tables, const std::filesystem::path& work_dir,
                                    const std::function<void(const std::string&)>& each = nullptr,
                                    const std::vector<AcceptedDecoding>* set_rows = nullptr);

// Whether a line we assemble to bytes at address comes back: the decoder reads them
// as one instruction of that length whose text is the line, or another spelling
// that assembles to the same bytes, or a row of decoded_aliases() (alias, when given,
// receives it). "" when it does, else what it decodes to.
std::string round_trip_fault(const consumer::DisasmTables& tables, const std::string& line,
                             const std::vector<uint8_t>& bytes, uint32_t address, const DecodedAlias** alias = nullptr);

// The variants that an earlier variant of the same name, with the same operand list
// and no later CPU level, stands before: the assembler, taking the first variant
// that fits, never reaches them. "adc a=012h opl=5: after a=010h".
std::vector<std::string> shadowed_variants(const consumer::DisasmTables& tables);

}  // namespace opforge::workbench
