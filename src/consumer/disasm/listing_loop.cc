#include "consumer/disasm/listing_loop.h"

#include <algorithm>
#include <cstring>

#include "base/numbers.h"
#include "consumer/disasm/instruction_text.h"
#include "consumer/listing.h"

namespace opforge::consumer {
namespace {

// The listing written through one cursor straight into out: room is made once per
// row, and the row's start and its text are written there without a check of their
// own. The room starts at one page, so that a short listing does not clear 64 KiB, and
// grows; given a spill, out is handed to it whenever its 64 KiB are full, so that it
// stays that size however long the listing; without one it grows on.
class ListingCursor {
public:
    static constexpr size_t BLOCK = 1 << 16;
    static constexpr size_t FIRST_ROOM = 1 << 12;

    ListingCursor(std::string& out, ListingSpill spill) : out_(out), spill_(spill) {
        size_t used = out_.size();
        out_.resize(used + FIRST_ROOM);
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
        if (spill_ != nullptr && out_.size() >= BLOCK) {
            spill_(std::string_view(out_.data(), used()));
            at_ = out_.data();
            if (out_.size() >= size) return;
        }
        size_t used_now = used();
        size_t grown = 2 * out_.size();
        if (spill_ != nullptr) grown = std::min(grown, BLOCK);
        out_.resize(std::max(grown, used_now + size));
        at_ = out_.data() + used_now;
    }

    std::string& out_;
    ListingSpill spill_;
    char* at_;
};

// "db 0fh,0b6h,7": the bytes as data, written at p with room for data_text_room(length):
// five characters a byte, and the room write_number may use past the last one.
constexpr size_t data_text_room(size_t length) { return 3 + 5 * length + MAX_NUMBER_TEXT; }

char* write_data_text(char* p, const uint8_t* bytes, size_t length) {
    std::memcpy(p, "db ", 3);
    p += 3;
    for (size_t i = 0; i < length; ++i) {
        if (i != 0) *p++ = ',';
        p = write_number(p, bytes[i]);
    }
    return p;
}

// The row of an instruction that the processor of the listing does not have: its
// bytes as data, and beside them the processor it needs and what it would be.
char* write_newer_instruction(ListingCursor& cursor, const DisasmTables& t, const ListingLayout& layout,
                              uint32_t address, const uint8_t* bytes, const Decoded& d) {
    std::string note = std::string(" ; ") + cpu_name(d.cpu_level) + ": ";
    append_instruction_text(t, d, note);
    char* p = cursor.room(listing_row_room(d.length) + data_text_room(d.length) + note.size());
    p = write_listing_row_start(p, layout, address, bytes, d.length);
    p = write_data_text(p, bytes, d.length);
    std::memcpy(p, note.data(), note.size());
    return write_listing_row_end(p + note.size(), layout, bytes, d.length);
}

}  // namespace

size_t append_listing_part(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size,
                           uint32_t& address, bool more, const ListingOptions& options, ListingSpill spill) {
    ListingCursor cursor(out, spill);
    size_t text_room = instruction_text_room(t) + 1;
    Decoded d, next;
    size_t at = 0;
    for (; at < size; at += d.length, address += static_cast<uint32_t>(d.length)) {
        size_t avail = size - at;
        decode_record(t, bytes + at, avail, address & 0xFFFF, d);
        if (more && avail < MAX_INSTRUCTION_LENGTH) {
            // A valid instruction read no byte past its length; a db may be one cut
            // short, and a WAIT alone may join the instruction after it until that
            // one is whole.
            bool may_change = !d.valid;
            if (d.valid && bytes[at] == WAIT_OPCODE && d.length == 1) {
                decode_record(t, bytes + at + 1, avail - 1, address & 0xFFFF, next);
                may_change = !next.valid;
            }
            if (may_change) break;
        }
        if (d.cpu_level > options.cpu_level) {
            cursor.advance_to(write_newer_instruction(cursor, t, options.layout, address, bytes + at, d));
            continue;
        }
        char* p = cursor.room(listing_row_room(d.length) + text_room);
        p = write_listing_row_start(p, options.layout, address, bytes + at, d.length);
        p = write_instruction_text(p, t, d);
        cursor.advance_to(write_listing_row_end(p, options.layout, bytes + at, d.length));
    }
    return at;
}

void append_listing(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size, uint32_t address,
                    const ListingOptions& options, ListingSpill spill) {
    append_listing_part(out, t, bytes, size, address, false, options, spill);
}

void append_data_listing(std::string& out, const uint8_t* bytes, size_t size, uint32_t address,
                         const ListingLayout& layout) {
    for (size_t at = 0; at < size; at += LISTING_ROW_BYTES) {
        size_t length = std::min(size - at, LISTING_ROW_BYTES);
        size_t row = out.size();
        out.resize(row + listing_row_room(length) + data_text_room(length));
        char* p = write_listing_row_start(out.data() + row, layout, address + static_cast<uint32_t>(at), bytes + at, length);
        p = write_listing_row_end(write_data_text(p, bytes + at, length), layout, bytes + at, length);
        out.resize(static_cast<size_t>(p - out.data()));
    }
}

}  // namespace opforge::consumer
