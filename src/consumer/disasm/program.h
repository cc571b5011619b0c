// The work of opforge-disasm apart from its files: the command line and its help.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/disasm/listing_range.h"
#include "consumer/include/program_start.h"
#include "consumer/listing.h"

namespace opforge::consumer {

// With the options of the start: -i, -v, --help and --version.
struct DisasmOptions : StartOptions {
    uint32_t org = LISTING_DEFAULT_ORIGIN;
    std::string input_path;  // empty or "-" for standard input
    bool hex = false;        // -x: the bytes are given as hexadecimal text
    std::string hex_text;    // the arguments after -x, joined by blanks; "-" for standard input
    ListingRange range;      // --skip, --start, --stop, --sync, --data
    bool ranged = false;     // one of those was given
    ListingOptions listing;  // --cpu, --no-addresses, --no-bytes, --segment
};

// Fills options from the arguments after the program name; on a mistake returns
// false with the message in error.
bool parse_disasm_arguments(const std::vector<std::string>& args, DisasmOptions& options, std::string& error);

// The text of --help.
std::string disasm_usage();

}  // namespace opforge::consumer
