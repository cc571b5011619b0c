// The lines of a disassembly listing, like a debugger's unassemble command: the
// address, the instruction's bytes and its text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "consumer/decoder.h"

namespace opforge::consumer {

// Room for seven bytes; longer instructions push their text to the right.
constexpr size_t LISTING_BYTES_WIDTH = 14;

// "0100 0FB607         movzx ax,byte ptr [bx]\n": the address in at least four
// upper-case hex digits, a blank, the bytes in upper-case hex padded to
// LISTING_BYTES_WIDTH, a blank and the text.
void append_listing_line(std::string& out, uint32_t address, const uint8_t* bytes, const Instruction& ins);

// Disassembles size bytes from address on, one line each, into out.
void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address);

}  // namespace opforge::consumer
