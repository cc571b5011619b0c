#include "consumer/disasm/listing_loop.h"

#include "consumer/disasm/instruction_text.h"
#include "consumer/listing.h"

namespace opforge::consumer {

size_t append_listing_part(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size,
                           uint32_t& address, bool more, void (*spill)(std::string& out)) {
    Decoded d, next;
    size_t at = 0;
    for (; at < size; at += d.length, address = listing_address_after(address, d.length)) {
        size_t avail = size - at;
        decode_record(t, bytes + at, avail, address, d);
        if (more && avail < MAX_INSTRUCTION_LENGTH) {
            // A valid instruction read no byte past its length; a db may be one cut
            // short, and a WAIT alone may join the instruction after it until that
            // one is whole.
            bool may_change = !d.valid;
            if (d.valid && bytes[at] == WAIT_OPCODE && d.length == 1) {
                decode_record(t, bytes + at + 1, avail - 1, address, next);
                may_change = !next.valid;
            }
            if (may_change) break;
        }
        // The text goes straight into the row: no copy of it per instruction.
        append_listing_row_start(out, address, bytes + at, d.length);
        append_instruction_text(t, d, out);
        out += '\n';
        if (spill != nullptr && out.size() >= 1 << 16) spill(out);
    }
    return at;
}

void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    void (*spill)(std::string& out)) {
    append_listing_part(out, t, bytes, size, address, false, spill);
}

}  // namespace opforge::consumer
