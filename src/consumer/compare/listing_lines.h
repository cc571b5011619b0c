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

// The instruction lines of an objdump listing. They read "   1a:\t0f b6 07\tmovzx ...";
// a line without the text column only continues the bytes of a long instruction and
// is left out, as are the headers.
inline std::vector<ListingLine> objdump_listing_lines(const std::string& listing) {
    std::vector<ListingLine> lines;
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        size_t colon = line.find(":\t");
        if (colon == std::string::npos) continue;
        std::string_view address = std::string_view(line).substr(0, colon);
        address.remove_prefix(std::min(address.find_first_not_of(' '), address.size()));
        NumberRead value = read_number(address, NumberSyntax{16, false}, SIZE_MAX);
        if (value.fault != NumberRead::Fault::none) continue;
        size_t text = line.find('\t', colon + 2);
        if (text == std::string::npos) continue;
        lines.push_back({static_cast<size_t>(value.value), line.substr(text + 1)});
    }
    return lines;
}

}  // namespace opforge::workbench
