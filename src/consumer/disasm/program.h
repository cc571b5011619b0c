// The work of opforge-disasm apart from its files: the command line and the bytes
// given on it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/listing.h"

namespace opforge::consumer {

struct DisasmOptions {
    std::string include_path = "quorvane.inc";
    uint32_t org = LISTING_DEFAULT_ORIGIN;
    std::string input_path;             // empty or "-" for standard input
    bool hex = false;                   // -x: the bytes are the arguments after it
    std::vector<std::string> hex_args;  // those arguments, in order
    bool help = false;
    bool version = false;
};

// Fills options from the arguments after the program name; on a mistake returns
// false with the message in error.
bool parse_disasm_arguments(const std::vector<std::string>& args, DisasmOptions& options, std::string& error);

// The bytes of -x, two hexadecimal digits each; on a mistake returns false with the
// message in error.
bool parse_hex_bytes(const std::vector<std::string>& args, std::vector<uint8_t>& bytes, std::string& error);

extern const char* const DISASM_USAGE;

}  // namespace opforge::consumer
