// Bytes typed as hexadecimal text, as opforge-disasm takes them after -x or from
// standard input with -x -.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opforge::consumer {

// Appends the bytes of text to bytes: words apart by blanks, tabs, line ends or
// commas, each either pairs of hexadecimal digits run together ("0fb607") or one
// byte after 0x ("0x0f", "0xf"), as disassemblers and C arrays write them. On a
// word that is neither, returns false with that word in bad.
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad);

}  // namespace opforge::consumer
