#include "consumer/listing.h"

#include <cstring>

#include "base/text_buffer.h"

namespace opforge::consumer {
namespace {

struct Blanks {
    char text[LISTING_BYTES_WIDTH + 2];
};

constexpr Blanks BLANKS = [] {
    Blanks blanks{};
    for (char& c : blanks.text) c = ' ';
    return blanks;
}();

}  // namespace

// Plain digits are hexadecimal, as a debugger reads an address.
constexpr NumberSyntax ADDRESS_NUMBERS{16, false};

bool parse_listing_address(std::string_view text, uint32_t& address) {
    NumberRead read = read_number(text, ADDRESS_NUMBERS, 0xFFFF);
    if (read.fault != NumberRead::Fault::none || read.digit_count > 8) return false;
    address = static_cast<uint32_t>(read.value);
    return true;
}

namespace {

char* write_address(char* p, const ListingLayout& layout, uint32_t address) {
    if (layout.segmented) {
        // Each 64 KiB that the offsets pass is the next 1000h of the segment.
        p = write_hex(p, (layout.segment + 0x1000 * (address >> 16)) & 0xFFFF, 4, true);
        *p++ = ':';
    }
    return write_hex(p, address & 0xFFFF, 4, true);
}

char* write_bytes(char* p, const uint8_t* bytes, size_t length) {
    for (size_t i = 0; i < length; ++i) {
        std::memcpy(p, DIGIT_PAIRS.upper_hex + 2 * bytes[i], 2);
        p += 2;
    }
    return p;
}

}  // namespace

char* write_listing_row_start(char* p, const ListingLayout& layout, uint32_t address, const uint8_t* bytes,
                              size_t length) {
    if (layout.addresses) {
        p = write_address(p, layout, address);
        *p++ = ' ';
    }
    if (!layout.bytes) return p;
    size_t shown = length < LISTING_ROW_BYTES ? length : LISTING_ROW_BYTES;
    p = write_bytes(p, bytes, shown);
    // The blanks that pad the bytes and the one before the text, copied as one block
    // that the room allows for; the text overwrites the rest.
    std::memcpy(p, BLANKS.text, sizeof BLANKS.text);
    return p + LISTING_BYTES_WIDTH - 2 * shown + 1;
}

char* write_listing_row_end(char* p, const ListingLayout& layout, const uint8_t* bytes, size_t length) {
    *p++ = '\n';
    if (!layout.bytes) return p;
    // Under the address: blanks as wide as it, then the '-' in the blank before the
    // bytes column. Without addresses the bytes stand alone under the bytes column.
    size_t indent = !layout.addresses ? 0 : layout.segmented ? 9 : 4;
    for (size_t at = LISTING_ROW_BYTES; at < length; at += LISTING_ROW_BYTES) {
        std::memcpy(p, BLANKS.text, indent);
        p += indent;
        if (layout.addresses) *p++ = '-';
        p = write_bytes(p, bytes + at, length - at < LISTING_ROW_BYTES ? length - at : LISTING_ROW_BYTES);
        *p++ = '\n';
    }
    return p;
}

void append_listing_row(std::string& out, uint32_t address, const uint8_t* bytes, size_t length,
                        std::string_view text, const ListingLayout& layout) {
    size_t at = out.size();
    out.resize(at + listing_row_room(length) + text.size());
    char* p = write_listing_row_start(out.data() + at, layout, address, bytes, length);
    std::memcpy(p, text.data(), text.size());
    p = write_listing_row_end(p + text.size(), layout, bytes, length);
    out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace opforge::consumer
