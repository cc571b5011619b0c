// Appenders for the few number formats the include file uses. The writer formats
// thousands of table items; these give exactly the text of the printf format named
// beside each, without a format string to interpret every time.
#pragma once

#include <string>

namespace opforge {

// %X, %x and with min_digits > 1 the zero-padded %0NX and %0Nx.
inline void put_hex(std::string& out, unsigned value, int min_digits = 1, bool upper = true) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char buf[16];
    int pos = sizeof buf;
    do {
        buf[--pos] = digits[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (static_cast<int>(sizeof buf) - pos < min_digits) buf[--pos] = '0';
    out.append(buf + pos, sizeof buf - static_cast<size_t>(pos));
}

// %u and %lu.
inline void put_dec(std::string& out, unsigned long value) {
    char buf[24];
    int pos = sizeof buf;
    do {
        buf[--pos] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    out.append(buf + pos, sizeof buf - static_cast<size_t>(pos));
}

// %Nd for a value that is not negative: right-aligned in width characters.
inline void put_dec_right(std::string& out, unsigned value, int width) {
    std::string digits;
    put_dec(digits, value);
    if (static_cast<int>(digits.size()) < width) out.append(static_cast<size_t>(width) - digits.size(), ' ');
    out += digits;
}

}  // namespace opforge
