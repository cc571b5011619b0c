// The text of the include file as the writer builds it, and the digit writers
// beneath the formats of line_format.h. The writer makes tens of thousands of small
// appends, so they are inline.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstring>
#include <string>

namespace opforge {

// Appends to a string through a raw cursor. The string is grown in steps and, when
// the buffer goes away (also when a fatal error unwinds past it), cut back to the
// text written, so it never holds more than what was appended.
class TextBuffer {
public:
    explicit TextBuffer(std::string& target)
        : target_(target), pos_(target.data() + target.size()), end_(pos_) {}
    ~TextBuffer() { target_.resize(used()); }
    TextBuffer(const TextBuffer&) = delete;
    TextBuffer& operator=(const TextBuffer&) = delete;

    [[gnu::always_inline]] void append(const char* text, size_t len) {
        if (static_cast<size_t>(end_ - pos_) < len) grow(len);
        std::memcpy(pos_, text, len);
        pos_ += len;
    }
    // For a literal the length is known when this is inlined.
    [[gnu::always_inline]] TextBuffer& operator+=(const char* text) {
        append(text, std::strlen(text));
        return *this;
    }
    [[gnu::always_inline]] TextBuffer& operator+=(char c) {
        if (pos_ == end_) grow(1);
        *pos_++ = c;
        return *this;
    }

    // Makes room for up to len bytes at the cursor and returns it; the caller writes
    // there and then moves the cursor with advance_to.
    [[gnu::always_inline]] char* room(size_t len) {
        if (static_cast<size_t>(end_ - pos_) < len) grow(len);
        return pos_;
    }
    void advance_to(char* end) { pos_ = end; }

private:
    size_t used() const { return static_cast<size_t>(pos_ - target_.data()); }

    [[gnu::noinline]] void grow(size_t len) {
        size_t used_now = used();
        // The room the string already has comes first: filling it costs no copy.
        size_t size = std::max({target_.capacity(), target_.size() * 2, used_now + len, size_t{4096}});
        target_.resize(size);
        pos_ = target_.data() + used_now;
        end_ = target_.data() + size;
    }

    std::string& target_;
    char* pos_;
    char* end_;
};

// Writers for text placed inside room made by TextBuffer::room: each writes at p
// and returns the end of what it wrote.

// Two characters for each value of a byte in base 16 ("00" to "FF", "00" to "ff")
// and for 0 to 99 in base 10, so that numbers are written two digits at a time.
struct DigitPairs {
    char upper_hex[512];
    char lower_hex[512];
    char decimal[200];
};

inline constexpr DigitPairs DIGIT_PAIRS = [] {
    DigitPairs pairs{};
    const char* upper = "0123456789ABCDEF";
    const char* lower = "0123456789abcdef";
    for (int v = 0; v < 256; ++v) {
        pairs.upper_hex[2 * v] = upper[v >> 4];
        pairs.upper_hex[2 * v + 1] = upper[v & 0xF];
        pairs.lower_hex[2 * v] = lower[v >> 4];
        pairs.lower_hex[2 * v + 1] = lower[v & 0xF];
    }
    for (int v = 0; v < 100; ++v) {
        pairs.decimal[2 * v] = static_cast<char>('0' + v / 10);
        pairs.decimal[2 * v + 1] = static_cast<char>('0' + v % 10);
    }
    return pairs;
}();

// The digits of value in base 16, at least min_digits of them, written at p;
// returns the end.
inline char* write_hex(char* p, unsigned value, int min_digits, bool upper) {
    int count = (32 - __builtin_clz(value | 1) + 3) / 4;
    if (count < min_digits) count = min_digits;
    const char* pairs = upper ? DIGIT_PAIRS.upper_hex : DIGIT_PAIRS.lower_hex;
    char* q = p + count;
    for (; q - p >= 2; value >>= 8) {
        q -= 2;
        std::memcpy(q, pairs + 2 * (value & 0xFF), 2);
    }
    if (q != p) *--q = pairs[2 * (value & 0xF) + 1];
    return p + count;
}

// The decimal digits of value written at p; returns the end.
inline char* write_dec(char* p, unsigned long value) {
    int count = 1;
    for (unsigned long rest = value; rest >= 10; rest /= 10) ++count;
    char* q = p + count;
    for (; value >= 100; value /= 100) {
        q -= 2;
        std::memcpy(q, DIGIT_PAIRS.decimal + 2 * (value % 100), 2);
    }
    if (value >= 10)
        std::memcpy(q - 2, DIGIT_PAIRS.decimal + 2 * value, 2);
    else
        q[-1] = static_cast<char>('0' + value);
    return p + count;
}

}  // namespace opforge
