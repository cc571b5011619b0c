// The work of opforge-asm apart from its files: the command line and the
// assembly of a list of lines into a listing or raw bytes.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/include/reader.h"
#include "consumer/listing.h"

namespace opforge::consumer {

struct AsmOptions {
    std::string include_path = "quorvane.inc";
    uint32_t org = LISTING_DEFAULT_ORIGIN;
    int cpu = 6;
    std::string output_path;              // raw bytes go here; empty for a listing
    std::vector<std::string> expressions;  // -e LINE, in order
    std::string input_path;               // empty or "-" for standard input
    bool help = false;
    bool version = false;
};

// Fills options from the arguments after the program name; on a mistake returns
// false with the message in error.
bool parse_asm_arguments(const std::vector<std::string>& args, AsmOptions& options, std::string& error);

struct AsmRun {
    std::string listing;          // address, bytes and line, one row per instruction
    std::vector<uint8_t> bytes;   // all lines' bytes in order
    std::string errors;           // "<source>:<line>: <reason>\n" per refused line
    int refused = 0;
};

// Assembles lines from options.org on; source names the lines in messages.
AsmRun assemble_lines(const IncludeTables& t, const std::vector<std::string>& lines, const std::string& source,
                      const AsmOptions& options);

extern const char* const ASM_USAGE;

}  // namespace opforge::consumer
