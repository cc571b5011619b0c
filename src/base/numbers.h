// Numbers as the programs read and write them: the one reader of a number's text,
// in the radixes that its prefix or suffix gives, with its faults, and the one
// writer of our spelling (0ffh) and of the C spelling that other tools use (0xff).
#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>

namespace opforge {

// The value of a hexadecimal digit of either case, or -1.
int hex_digit_value(char c);

// How the numbers of one place are written. Everywhere a 0x in front (0x7c00) or an
// h behind (7c00h) makes a number hexadecimal, in either case; plain digits are read
// in plain_radix (10 in a line of assembly, 16 in an address typed for a listing).
// With radix_letters a b behind is binary (1010b), an o or q octal (17o, 17q) and a
// d decimal (63d).
struct NumberSyntax {
    int plain_radix;
    bool radix_letters;
};

// What read_number found: the value and the digits it is read from, or the first
// fault, in the order of the digits (a digit out of place before a value too large).
struct NumberRead {
    enum class Fault {
        none,
        no_digits,           // nothing between the prefix and the suffix
        not_a_digit,         // a character that is no digit in any radix (1x)
        digit_beyond_radix,  // a digit too large for the radix (1a, 12b)
        too_large,           // the value passed the largest one allowed
    };
    Fault fault = Fault::no_digits;
    uint64_t value = 0;  // the digits read before a fault
    int radix = 10;
    size_t digit_count = 0;  // the digits without their prefix or suffix
};

// Reads all of text as one number of the syntax, no larger than max.
NumberRead read_number(std::string_view text, NumberSyntax syntax, uint64_t max);

// A number as the listing and the messages write it: 0 to 9 as a digit, larger ones
// in lower-case hexadecimal with an h, behind a 0 when they begin with a letter
// (0ffh, 12h); a negative value with a minus sign (-80h).
void append_number(std::string& out, uint64_t value);
std::string number_text(int64_t value);

// The most characters of a number's text: a 0, sixteen digits and the h.
constexpr size_t MAX_NUMBER_TEXT = 18;

// write_number's text one digit pair at a time: for numbers above 0FFFFFFFFh and for
// hosts that store the bytes of a word the other way round.
char* write_number_by_digits(char* p, uint64_t value);

// append_number's text written at p, which has room for MAX_NUMBER_TEXT characters;
// returns the end of it. For writers that fill a buffer through a cursor; inline, as
// the disassembler writes one for nearly every operand.
inline char* write_number(char* p, uint64_t value) {
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value > 0xFFFFFFFFu || std::endian::native != std::endian::little) return write_number_by_digits(p, value);
    // All eight digits at once, without a branch: each nibble spread into a byte of its
    // own and made a character, the bytes turned to put the most significant first,
    // the leading zeros shifted out, and the eight bytes stored together.
    auto word = static_cast<uint32_t>(value);
    int digits = (32 - __builtin_clz(word) + 3) / 4;
    *p = '0';
    p += word >> (4 * digits - 4) >= 10;
    uint64_t x = word;
    x = (x | x << 16) & 0x0000FFFF0000FFFFull;
    x = (x | x << 8) & 0x00FF00FF00FF00FFull;
    x = (x | x << 4) & 0x0F0F0F0F0F0F0F0Full;
    uint64_t letters = ((x + 0x0606060606060606ull) >> 4) & 0x0101010101010101ull;
    x += 0x3030303030303030ull + letters * ('a' - '0' - 10);
    x = __builtin_bswap64(x) >> (8 * (8 - digits));
    std::memcpy(p, &x, sizeof x);
    p[digits] = 'h';
    return p + digits + 1;
}

// A number in the C spelling that other tools read and write: 0x1f, 0x0; the
// signed one with a minus sign, -0x5.
std::string number_0x_text(uint64_t value);
std::string signed_number_0x_text(int64_t value);

}  // namespace opforge
