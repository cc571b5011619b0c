// The instruction lines of a reference disassembler's listing.
#pragma once

#include <algorithm>
#include <cstddef>
#include <sstream>
#include <string>
#include <string_view>
#include <vector>

#include "base/numbers.h"

namespace opforge::workbench {

// A listing line as address and text.
struct ListingLine {
    size_t address;
    std::string text;
};

// One line of an objdump listing: "   1a:\t0f b6 07\tmovzx ..." gives its address
// and text; false for a line without the text column, which only continues the
// bytes of a long instruction, and for the headers.
inline bool objdump_listing_line(const std::string& line, ListingLine& out) {
    size_t colon = line.find(":\t");
    if (colon == std::string::npos) return false;
    std::string_view address = std::string_view(line).substr(0, colon);
    address.remove_prefix(std::min(address.find_first_not_of(' '), address.size()));
    NumberRead value = read_number(address, NumberSyntax{16, false}, SIZE_MAX);
    if (value.fault != NumberRead::Fault::none) return false;
    size_t text = line.find('\t', colon + 2);
    if (text == std::string::npos) return false;
    out.address = static_cast<size_t>(value.value);
    out.text.assign(line, text + 1);
    return true;
}

// The instruction lines of an objdump listing.
inline std::vector<ListingLine> objdump_listing_lines(const std::string& listing) {
    std::vector<ListingLine> lines;
    std::istringstream in(listing);
    ListingLine parsed;
    for (std::string line; std::getline(in, line);)
        if (objdump_listing_line(line, parsed)) lines.push_back(parsed);
    return lines;
}

}  // namespace opforge::workbench
