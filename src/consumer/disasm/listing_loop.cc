#include "consumer/disasm/listing_loop.h"

#include "consumer/listing.h"

namespace opforge::consumer {

void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    void (*spill)(std::string& out)) {
    Instruction ins;
    for (size_t at = 0; at < size; at += ins.length, address = listing_address_after(address, ins.length)) {
        decode_instruction(t, bytes + at, size - at, address, ins);
        append_listing_row(out, address, bytes + at, ins.length, ins.text);
        if (spill != nullptr && out.size() >= 1 << 16) spill(out);
    }
}

}  // namespace opforge::consumer
