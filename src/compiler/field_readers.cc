#include "compiler/field_readers.h"

#include "base/diagnostics.h"

namespace opforge {

int hex_digit(const LinePosition& line, char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    fatal_at_line<message::hex_digit_expected>(line, c);
}

int get_hex_byte(const LinePosition& line, const char*& cursor) {
    // The first digit is converted first, so an error names the first bad character;
    // the second is not looked at past the end of the line.
    int high = hex_digit(line, cursor[0]);
    int low = hex_digit(line, cursor[1]);
    cursor += 2;
    return high * 16 + low;
}

int get_slash_digit(const LinePosition& line, const char*& cursor) {
    if (cursor[0] != '/') fatal_at_line<message::slash_expected>(line);
    if (cursor[1] < '0' || cursor[1] > '7') fatal_at_line<message::octal_digit_expected>(line);
    int digit = cursor[1] - '0';
    cursor += 2;
    return digit;
}

}  // namespace opforge
