// The disassembly listing: the decoder's instructions written as the listing rows
// that opforge-disasm shows.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "consumer/disasm/decoder.h"

namespace opforge::consumer {

// Disassembles size bytes from address on, one line each, into out. Given a spill,
// hands it out whenever out reaches 64 KiB, so that a long input streams; the spill
// empties out.
void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    void (*spill)(std::string& out) = nullptr);

}  // namespace opforge::consumer
