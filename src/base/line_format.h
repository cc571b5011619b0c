// Text written from a printf format that is read when the program is compiled:
// put<"\tdw %03Xh\t;%u\n">(out, value, index) appends exactly what printf would
// give, with the literal pieces copied as constants and each number converted by
// the inline writers of text_buffer.h. No format string is looked at while the
// program runs. Conversions: %u, %lu, %d, %x and %X with an optional 0 flag and
// width, %s for text (anything a std::string_view can be made from) and %c.
#pragma once

#include <cstddef>
#include <cstring>
#include <string_view>
#include <type_traits>

#include "base/text_buffer.h"

namespace opforge {

template <size_t N>
struct LineFormat {
    char text[N] = {};
    consteval LineFormat(const char (&format)[N]) {
        for (size_t i = 0; i < N; ++i) text[i] = format[i];
    }
    static constexpr size_t size = N - 1;
};

// The literal text from literal_begin to literal_end, then one conversion that
// ends at next; kind 0 means the format ends after the literal.
struct FormatPiece {
    size_t literal_begin = 0;
    size_t literal_end = 0;
    size_t next = 0;
    char kind = 0;
    bool zero_pad = false;
    int width = 0;
};

// The widest number a conversion may be given room for.
constexpr int MAX_FORMAT_WIDTH = 20;

template <LineFormat F>
consteval FormatPiece format_piece_at(size_t at) {
    FormatPiece piece{at, at, at};
    size_t i = at;
    while (i < F.size && F.text[i] != '%') ++i;
    piece.literal_end = i;
    piece.next = i;
    if (i == F.size) return piece;
    ++i;
    if (F.text[i] == '0') {
        piece.zero_pad = true;
        ++i;
    }
    while (F.text[i] >= '0' && F.text[i] <= '9') piece.width = piece.width * 10 + (F.text[i++] - '0');
    if (F.text[i] == 'l') ++i;
    piece.kind = F.text[i];
    // A throw here stops the compilation: the format asks for what is not written.
    if (std::string_view("udxXsc").find(piece.kind) == std::string_view::npos) throw "unsupported conversion";
    if (piece.width > MAX_FORMAT_WIDTH) throw "width too large";
    if ((piece.kind == 's' || piece.kind == 'c') && (piece.width != 0 || piece.zero_pad))
        throw "%s and %c take no width";
    piece.next = i + 1;
    return piece;
}

template <LineFormat F, size_t Begin, size_t End>
[[gnu::always_inline]] inline char* put_literal(char* p) {
    if constexpr (End > Begin) std::memcpy(p, F.text + Begin, End - Begin);
    return p + (End - Begin);
}

// The digits in digits..end, right-aligned in the piece's width.
template <FormatPiece Piece>
[[gnu::always_inline]] inline char* put_padded(char* p, const char* digits, size_t len, bool negative) {
    size_t used = len + (negative ? 1 : 0);
    size_t pad = used < static_cast<size_t>(Piece.width) ? static_cast<size_t>(Piece.width) - used : 0;
    if (!Piece.zero_pad)
        for (; pad > 0; --pad) *p++ = ' ';
    if (negative) *p++ = '-';
    for (; pad > 0; --pad) *p++ = '0';
    std::memcpy(p, digits, len);
    return p + len;
}

template <FormatPiece Piece, class Arg>
[[gnu::always_inline]] inline char* put_conversion(char* p, const Arg& arg) {
    if constexpr (Piece.kind == 's') {
        static_assert(std::is_convertible_v<const Arg&, std::string_view>, "%s takes text");
        std::string_view text = arg;
        std::memcpy(p, text.data(), text.size());
        return p + text.size();
    } else if constexpr (Piece.kind == 'c') {
        static_assert(std::is_same_v<Arg, char>, "%c takes a char");
        *p = arg;
        return p + 1;
    } else {
        static_assert(std::is_integral_v<Arg> && !std::is_same_v<Arg, bool> && !std::is_same_v<Arg, char>,
                      "a number conversion takes an integer");
        // As printf reads its argument: %d signed, %u and %x as unsigned of the
        // argument's width.
        constexpr bool hex = Piece.kind == 'x' || Piece.kind == 'X';
        static_assert(!hex || sizeof(Arg) <= sizeof(unsigned), "%x takes at most an unsigned int");
        bool negative = false;
        unsigned long value;
        if constexpr (Piece.kind == 'd') {
            long number = sizeof(Arg) <= sizeof(int) ? static_cast<int>(arg) : static_cast<long>(arg);
            negative = number < 0;
            value = negative ? 0ul - static_cast<unsigned long>(number) : static_cast<unsigned long>(number);
        } else if constexpr (sizeof(Arg) <= sizeof(unsigned)) {
            value = static_cast<unsigned>(arg);
        } else {
            value = static_cast<unsigned long>(arg);
        }
        // Without padding to do, the digits go straight to their place.
        if constexpr (Piece.width == 0) {
            if (negative) *p++ = '-';
            return hex ? write_hex(p, static_cast<unsigned>(value), 1, Piece.kind == 'X') : write_dec(p, value);
        } else if constexpr (Piece.zero_pad && Piece.kind != 'd') {
            if (hex) return write_hex(p, static_cast<unsigned>(value), Piece.width, Piece.kind == 'X');
            char digits[MAX_FORMAT_WIDTH];
            return put_padded<Piece>(p, digits, static_cast<size_t>(write_dec(digits, value) - digits), false);
        } else {
            char digits[MAX_FORMAT_WIDTH];
            char* end = hex ? write_hex(digits, static_cast<unsigned>(value), 1, Piece.kind == 'X')
                            : write_dec(digits, value);
            return put_padded<Piece>(p, digits, static_cast<size_t>(end - digits), negative);
        }
    }
}

// Writes the format from At on, with one argument for each conversion, at p, into
// room made before; returns the end.
template <LineFormat F, size_t At = 0>
[[gnu::always_inline]] inline char* put_at(char* p) {
    constexpr FormatPiece piece = format_piece_at<F>(At);
    static_assert(piece.kind == 0, "the format has more conversions than arguments");
    return put_literal<F, piece.literal_begin, piece.literal_end>(p);
}

template <LineFormat F, size_t At = 0, class Arg, class... Rest>
[[gnu::always_inline]] inline char* put_at(char* p, const Arg& arg, const Rest&... rest) {
    constexpr FormatPiece piece = format_piece_at<F>(At);
    static_assert(piece.kind != 0, "the format has fewer conversions than arguments");
    p = put_literal<F, piece.literal_begin, piece.literal_end>(p);
    p = put_conversion<piece>(p, arg);
    return put_at<F, piece.next>(p, rest...);
}

// Text arguments become string views once, so their length is taken only once.
template <class Arg>
[[gnu::always_inline]] inline auto format_argument(const Arg& arg) {
    if constexpr (std::is_convertible_v<const Arg&, std::string_view>)
        return std::string_view(arg);
    else
        return arg;
}

// The room that one argument may take.
template <class Arg>
[[gnu::always_inline]] inline size_t argument_room(const Arg& arg) {
    if constexpr (std::is_same_v<Arg, std::string_view>)
        return arg.size();
    else
        return MAX_FORMAT_WIDTH + 1;
}

template <LineFormat F, class... Args>
[[gnu::always_inline]] inline void put_arguments(TextBuffer& out, const Args&... args) {
    size_t most = F.size + (size_t{0} + ... + argument_room(args));
    out.advance_to(put_at<F>(out.room(most), args...));
}

// Appends the format with one argument for each conversion.
template <LineFormat F, class... Args>
[[gnu::always_inline]] inline void put(TextBuffer& out, const Args&... args) {
    put_arguments<F>(out, format_argument(args)...);
}

}  // namespace opforge
