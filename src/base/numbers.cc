/*
 * Turns text into numbers and numbers into text. Reading settles the radix first, from a 0x in
 * front, a letter behind or the syntax's default, then gathers digits until the end or the first
 * fault. Writing has two spellings: the one ending in h goes through write_number, which falls
 * back to write_number_by_digits, and the 0x one goes through snprintf. Signed values are written
 * as a minus sign and an unsigned magnitude.
 */
#include "base/numbers.h"

#include <cstdio>

#include "base/text_buffer.h"

namespace opforge {
namespace {

// The radix a letter after the digits gives, or 0 for none.
int suffix_radix(char c, bool radix_letters) {
    // b and d are hexadecimal digits too: without radix_letters they stay in the number, so 1b in
    // plain radix 16 reads as 27.
    switch (c) {
    case 'h':
    case 'H': return 16;
    case 'b':
    case 'B': return radix_letters ? 2 : 0;
    case 'o':
    case 'O':
    case 'q':
    case 'Q': return radix_letters ? 8 : 0;
    case 'd':
    case 'D': return radix_letters ? 10 : 0;
    default: return 0;
    }
}

}  // namespace

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

NumberRead read_number(std::string_view text, NumberSyntax syntax, uint64_t max) {
    NumberRead read;
    read.radix = syntax.plain_radix;
    std::string_view digits = text;
    // The prefix is tried first and rules out a suffix: 0x1b keeps its b as a digit, and 0x10h
    // faults at the h.
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        read.radix = 16;
    } else if (digits.size() > 1) {
        if (int radix = suffix_radix(digits.back(), syntax.radix_letters); radix != 0) {
            digits.remove_suffix(1);
            read.radix = radix;
        }
    }
    read.digit_count = digits.size();
    if (digits.empty()) return read;
    const auto radix = static_cast<uint64_t>(read.radix);
    for (char c : digits) {
        int digit = hex_digit_value(c);
        if (digit < 0 || digit >= read.radix) {
            read.fault = digit < 0 ? NumberRead::Fault::not_a_digit : NumberRead::Fault::digit_beyond_radix;
            return read;
        }
        uint64_t next = 0;
        // The overflow checks come before the comparison with max, since a wrapped product could
        // look small enough.
        if (__builtin_mul_overflow(read.value, radix, &next) ||
            __builtin_add_overflow(next, static_cast<uint64_t>(digit), &next) || next > max) {
            read.fault = NumberRead::Fault::too_large;
            return read;
        }
        read.value = next;
    }
    read.fault = NumberRead::Fault::none;
    return read;
}

char* write_number_by_digits(char* p, uint64_t value) {
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value <= 0xFFFFFFFFu) {
        auto word = static_cast<uint32_t>(value);
        // Rounds the significant bits up to whole nibbles: 1Fh has 5 bits, (5 + 3) / 4 = 2 digits.
        // The value is at least 10 here, as __builtin_clz is undefined for 0.
        int digits = (32 - __builtin_clz(word) + 3) / 4;
        if (word >> (4 * digits - 4) >= 10) *p++ = '0';
        p = write_hex(p, word, digits, false);
    } else {
        int shift = 60;
        while ((value >> shift & 15) == 0) shift -= 4;
        if ((value >> shift & 15) >= 10) *p++ = '0';
        for (; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[value >> shift & 15];
    }
    *p++ = 'h';
    return p;
}

void append_number(std::string& out, uint64_t value) {
    // Needs the full size even for short numbers, as write_number can store eight bytes at once.
    char digits[MAX_NUMBER_TEXT];
    out.append(digits, static_cast<size_t>(write_number(digits, value) - digits));
}

std::string number_text(int64_t value) {
    std::string text = value < 0 ? "-" : "";
    // Negated as unsigned, because the lowest int64_t has no positive counterpart; it gives
    // -8000000000000000h.
    append_number(text, value < 0 ? 0ULL - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    return text;
}

std::string number_0x_text(uint64_t value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llx", static_cast<unsigned long long>(value));
    return text;
}

std::string signed_number_0x_text(int64_t value) {
    char text[24];
    auto magnitude = static_cast<unsigned long long>(value);
    if (value < 0) std::snprintf(text, sizeof text, "-0x%llx", 0ULL - magnitude);
    else std::snprintf(text, sizeof text, "0x%llx", magnitude);
    return text;
}

}  // namespace opforge
