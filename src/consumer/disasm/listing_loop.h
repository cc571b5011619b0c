// The disassembly listing: the decoder's instructions written as the listing rows
// that opforge-disasm shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/disasm/decoder.h"
#include "consumer/listing.h"

namespace opforge::consumer {

// Where a long listing goes while it is written: handed the text of out so far,
// which is then emptied.
using ListingSpill = void (*)(std::string_view text);

// What opforge-disasm's options change in a listing: the columns of its rows, and the
// newest processor whose instructions are listed as such. An instruction of a newer
// one is a db row of its bytes, noted with what it would be ("; 386: movzx ...").
struct ListingOptions {
    ListingLayout layout;
    int cpu_level = CPU_686;
};

// Disassembles size bytes from address on, one line each, into out. Given a spill,
// hands it out's text whenever out fills 64 KiB, so that a long input streams. The
// address counts on past ffff for ListingLayout's segments; the instructions are
// decoded at its 16-bit offset.
void append_listing(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    const ListingOptions& options = {}, ListingSpill spill = nullptr);

// The same for the bytes of an input read in blocks, of which more may follow (more):
// lists the instructions that no following byte can change and stops before the
// first one that more bytes could (one cut short by the end of the bytes, or a WAIT
// that may join the next instruction). Returns how many bytes it listed; address
// moves past them. Without more it lists all, as append_listing.
size_t append_listing_part(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size,
                           uint32_t& address, bool more, const ListingOptions& options = {},
                           ListingSpill spill = nullptr);

// The size bytes from address on as data: db rows of up to seven bytes each
// ("db 48h,65h,6ch"), for the ranges that opforge-disasm is told hold no code.
void append_data_listing(std::string& out, const uint8_t* bytes, size_t size, uint32_t address,
                         const ListingLayout& layout = {});

}  // namespace opforge::consumer
