#include "consumer/compare/assembly_differences.h"

#include <regex>

namespace opforge::workbench {

namespace {

bool matches(const char* pattern, const std::string& line) { return std::regex_search(line, std::regex(pattern)); }

}  // namespace

const AcceptedDifference* accepted_bytes(const char* assembler, const std::string& line, const std::vector<uint8_t>& ours,
                                         const std::vector<uint8_t>& theirs) {
    for (const AcceptedDifference& row : accepted_differences()) {
        if (std::string(row.assembler) != assembler) continue;
        if (*row.line && !matches(row.line, line)) continue;
        bool fits = row.rule == Rule::prefix_order        ? only_prefix_order(ours, theirs)
                    : row.rule == Rule::default_segment   ? only_default_segment(ours, theirs)
                    : row.rule == Rule::zero_displacement ? only_zero_displacement(ours, theirs)
                                                          : (!*row.ours || opcode_of(ours) == row.ours) &&
                                                                (!*row.theirs || opcode_of(theirs) == row.theirs);
        if (fits) return &row;
    }
    return nullptr;
}

const AcceptedRefusal* accepted_refusal(const char* assembler, const std::string& line, bool ours_refused) {
    for (const AcceptedRefusal& row : accepted_refusals())
        if (std::string(row.assembler) == assembler && row.ours_refuses == ours_refused && matches(row.line, line))
            return &row;
    return nullptr;
}

const AcceptedLevel* accepted_level(const std::string& line) {
    for (const AcceptedLevel& row : accepted_levels())
        if (matches(row.line, line)) return &row;
    return nullptr;
}

const DecodedAlias* decoded_alias(const std::string& line, const std::string& decoded) {
    for (const DecodedAlias& row : decoded_aliases())
        if (decoded == row.decoded && matches(row.line, line)) return &row;
    return nullptr;
}

}  // namespace opforge::workbench
