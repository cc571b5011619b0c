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

char* write_listing_row_start(char* p, uint32_t address, const uint8_t* bytes, size_t length) {
    p = write_hex(p, address, 4, true);
    *p++ = ' ';
    for (size_t i = 0; i < length; ++i) {
        std::memcpy(p, DIGIT_PAIRS.upper_hex + 2 * bytes[i], 2);
        p += 2;
    }
    // The blanks that pad the bytes and the one before the text, copied as one block
    // that the room allows for; the text overwrites the rest.
    std::memcpy(p, BLANKS.text, sizeof BLANKS.text);
    return p + (2 * length < LISTING_BYTES_WIDTH ? LISTING_BYTES_WIDTH - 2 * length : 0) + 1;
}

void append_listing_row(std::string& out, uint32_t address, const uint8_t* bytes, size_t length,
                        std::string_view text) {
    size_t at = out.size();
    out.resize(at + listing_row_start_room(length) + text.size() + 1);
    char* p = write_listing_row_start(out.data() + at, address, bytes, length);
    std::memcpy(p, text.data(), text.size());
    p += text.size();
    *p++ = '\n';
    out.resize(static_cast<size_t>(p - out.data()));
}

}  // namespace opforge::consumer
