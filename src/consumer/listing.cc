#include "consumer/listing.h"

namespace opforge::consumer {
namespace {

constexpr char HEX_DIGITS[] = "0123456789ABCDEF";

void append_hex_byte(std::string& out, uint8_t byte) {
    out += HEX_DIGITS[byte >> 4];
    out += HEX_DIGITS[byte & 15];
}

void append_address(std::string& out, uint32_t address) {
    int digits = 4;
    while (digits < 8 && address >> (4 * digits)) ++digits;
    for (int i = digits - 1; i >= 0; --i) out += HEX_DIGITS[address >> (4 * i) & 15];
}

}  // namespace

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

bool parse_listing_address(std::string_view text, uint32_t& address) {
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
    } else if (!digits.empty() && (digits.back() == 'h' || digits.back() == 'H')) {
        digits.remove_suffix(1);
    }
    if (digits.empty() || digits.size() > 8) return false;
    uint32_t value = 0;
    for (char c : digits) {
        int d = hex_digit_value(c);
        if (d < 0) return false;
        value = value * 16 + static_cast<uint32_t>(d);
    }
    if (value > 0xFFFF) return false;
    address = value;
    return true;
}

void append_listing_row(std::string& out, uint32_t address, const uint8_t* bytes, size_t length,
                        std::string_view text) {
    append_address(out, address);
    out += ' ';
    for (size_t i = 0; i < length; ++i) append_hex_byte(out, bytes[i]);
    if (2 * length < LISTING_BYTES_WIDTH) out.append(LISTING_BYTES_WIDTH - 2 * length, ' ');
    out += ' ';
    out += text;
    out += '\n';
}

}  // namespace opforge::consumer
