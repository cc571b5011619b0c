// The disassembly listing: the decoder's instructions written as the listing rows
// that opforge-disasm shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/disasm/decoder.h"

namespace opforge::consumer {

// Where a long listing goes while it is written: handed the text of out so far,
// which is then emptied.
using ListingSpill = void (*)(std::string_view text);

// Disassembles size bytes from address on, one line each, into out. Given a spill,
// hands it out's text whenever out fills 64 KiB, so that a long input streams.
void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    ListingSpill spill = nullptr);

// The same for the bytes of an input read in blocks, of which more may follow (more):
// lists the instructions that no following byte can change and stops before the
// first one that more bytes could (one cut short by the end of the bytes, or a WAIT
// that may join the next instruction). Returns how many bytes it listed; address
// moves past them. Without more it lists all, as append_listing.
size_t append_listing_part(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size,
                           uint32_t& address, bool more, ListingSpill spill = nullptr);

}  // namespace opforge::consumer
