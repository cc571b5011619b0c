// The differences between our disassembler and the reference tools that the
// differential check accepts, each with its reason: the table of the tools' habits
// and of the limits of the format, which holds for every set, and the rows of a
// set's own accept file, the opcodes it leaves out on purpose. Any other
// difference fails the check.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "consumer/compare/comparison.h"

namespace opforge::workbench {

constexpr unsigned OBJDUMP = 1u << static_cast<int>(Tool::objdump);
constexpr unsigned NDISASM = 1u << static_cast<int>(Tool::ndisasm);
constexpr unsigned ZYDIS = 1u << static_cast<int>(Tool::zydis);
constexpr unsigned CAPSTONE = 1u << static_cast<int>(Tool::capstone);
constexpr unsigned EVERY_TOOL = OBJDUMP | NDISASM | ZYDIS | CAPSTONE;

struct AcceptedDecoding {
    unsigned tools;
    DiffKind kind;
    // The opcode positions, as labels without the prefixes ("0F BA /4", "D9 E8"):
    // those between from and to, and those that begin with to, so "0F AE" takes
    // in "0F AE /0" to "0F AE /7".
    std::string from;
    std::string to;
    uint8_t prefix;      // a prefix byte the string must carry; 0 for any
    std::string theirs;  // text the tool's reading must hold; "" for any
    std::string reason;
    bool (*applies)(const Difference&) = nullptr;  // a further test, when the range says too little
    // A row of the assembling side: it explains the lines whose bytes (ours, or the
    // reference's where ours refuses) stand at these positions, and no decoding.
    bool assembling = false;
};

// The rows of a set's accept file. Each line names opcode positions that the set
// leaves out on purpose, where the tools show an instruction and the set none:
//   FROM[..TO] [register forms] [memory forms]: REASON  (both: every ModR/M form)
// with positions as labels without prefixes ("82", "C0 /6", "0F 01 /0", "D9 D8");
// '#' begins a comment; "assembling " before FROM makes a row of the assembling
// side. Throws FatalError "NAME:LINE: what" for a line it cannot read.
std::vector<AcceptedDecoding> read_accept_file(std::string_view text, const std::string& name);

// The row that explains d, the set's rows after the common ones, or nullptr.
const AcceptedDecoding* accepted_for(const Difference& d, const std::vector<AcceptedDecoding>& set_rows);

// The set's row of the assembling side whose positions hold the bytes, or nullptr.
const AcceptedDecoding* accepted_assembling(const std::vector<uint8_t>& bytes,
                                            const std::vector<AcceptedDecoding>& set_rows);

// The row that leaves a position out on purpose for the tool, found by the label
// alone (rows that need a prefix or a further test do not count), or nullptr.
const AcceptedDecoding* omission_for(Tool tool, const std::string& label, const std::vector<AcceptedDecoding>& set_rows);

// The common rows, to find the ones no difference needs.
const std::vector<AcceptedDecoding>& common_accepted();

}  // namespace opforge::workbench
