// The one table of differences between our disassembler and the reference tools
// that the differential check accepts, each with its reason. Any other
// difference fails the check.
#pragma once

#include <cstdint>
#include <string>

#include "consumer/workbench/comparison.h"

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
    const char* from;
    const char* to;
    uint8_t prefix;      // a prefix byte the string must carry; 0 for any
    const char* theirs;  // text the tool's reading must hold; "" for any
    const char* reason;
    bool (*applies)(const Difference&) = nullptr;  // a further test, when the range says too little
};

// The row that explains d, or nullptr.
const AcceptedDecoding* accepted_for(const Difference& d);

// The row that leaves a position out on purpose for the tool, found by the label
// alone (rows that need a prefix or a further test do not count), or nullptr.
const AcceptedDecoding* omission_for(Tool tool, const std::string& label);

// All rows, to find the ones no difference needs.
const AcceptedDecoding* accepted_begin();
const AcceptedDecoding* accepted_end();

}  // namespace opforge::workbench
