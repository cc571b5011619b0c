#include "consumer/listing.h"

#include <cstring>

#include "base/text_buffer.h"

namespace opforge::consumer {

// Plain digits are hexadecimal, as a debugger reads an address.
constexpr NumberSyntax ADDRESS_NUMBERS{16, false};

bool parse_listing_address(std::string_view text, uint32_t& address) {
    NumberRead read = read_number(text, ADDRESS_NUMBERS, 0xFFFF);
    if (read.fault != NumberRead::Fault::none || read.digit_count > 8) return false;
    address = static_cast<uint32_t>(read.value);
    return true;
}

void append_listing_row_start(std::string& out, uint32_t address, const uint8_t* bytes, size_t length) {
    // Written through a row buffer in a few appends, not a character at a time: a
    // listing has a row for every instruction. A data line may have more bytes than
    // the buffer holds; they go in pieces.
    constexpr size_t PIECE = 16;
    char row[2 * PIECE + LISTING_BYTES_WIDTH];
    char* p = write_hex(row, address, 4, true);
    *p++ = ' ';
    for (size_t i = 0; i < length; ++i) {
        if (p + 2 > row + sizeof row) {
            out.append(row, static_cast<size_t>(p - row));
            p = row;
        }
        std::memcpy(p, DIGIT_PAIRS.upper_hex + 2 * bytes[i], 2);
        p += 2;
    }
    out.append(row, static_cast<size_t>(p - row));
    size_t blanks = 2 * length < LISTING_BYTES_WIDTH ? LISTING_BYTES_WIDTH - 2 * length : 0;
    out.append(blanks + 1, ' ');
}

void append_listing_row(std::string& out, uint32_t address, const uint8_t* bytes, size_t length,
                        std::string_view text) {
    append_listing_row_start(out, address, bytes, length);
    out.append(text);
    out += '\n';
}

}  // namespace opforge::consumer
