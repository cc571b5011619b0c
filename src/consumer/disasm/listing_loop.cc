#include "consumer/disasm/listing_loop.h"

#include <algorithm>

#include "consumer/disasm/instruction_text.h"
#include "consumer/listing.h"

namespace opforge::consumer {
namespace {

// The listing written through one cursor straight into out: room is made once per
// row, and the row's start and its text are written there without a check of their
// own. Given a spill, out is handed to it whenever its 64 KiB are full, so that it
// stays that size however long the listing; without one it grows.
class ListingCursor {
public:
    static constexpr size_t BLOCK = 1 << 16;

    ListingCursor(std::string& out, ListingSpill spill) : out_(out), spill_(spill) {
        size_t used = out_.size();
        out_.resize(used + BLOCK);
        at_ = out_.data() + used;
    }
    ~ListingCursor() { out_.resize(used()); }
    ListingCursor(const ListingCursor&) = delete;
    ListingCursor& operator=(const ListingCursor&) = delete;

    char* room(size_t size) {
        if (static_cast<size_t>(out_.data() + out_.size() - at_) < size) make_room(size);
        return at_;
    }
    void advance_to(char* end) { at_ = end; }

private:
    size_t used() const { return static_cast<size_t>(at_ - out_.data()); }

    void make_room(size_t size) {
        if (spill_ != nullptr) {
            spill_(std::string_view(out_.data(), used()));
            at_ = out_.data();
            if (out_.size() >= size) return;
        }
        size_t used_now = used();
        out_.resize(std::max(2 * out_.size(), used_now + size));
        at_ = out_.data() + used_now;
    }

    std::string& out_;
    ListingSpill spill_;
    char* at_;
};

}  // namespace

size_t append_listing_part(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size,
                           uint32_t& address, bool more, ListingSpill spill) {
    ListingCursor cursor(out, spill);
    size_t text_room = instruction_text_room(t) + 1;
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
        char* p = cursor.room(listing_row_start_room(d.length) + text_room);
        p = write_listing_row_start(p, address, bytes + at, d.length);
        p = write_instruction_text(p, t, d);
        *p++ = '\n';
        cursor.advance_to(p);
    }
    return at;
}

void append_listing(std::string& out, const IncludeTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    ListingSpill spill) {
    append_listing_part(out, t, bytes, size, address, false, spill);
}

}  // namespace opforge::consumer
