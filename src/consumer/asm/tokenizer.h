// The tokens of one line of assembly: words, numbers, strings and punctuation,
// read once before the line parser walks them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/asm/inline_vector.h"

namespace opforge::consumer {

enum class TokenKind { word, number, string, punct, end };

// A view into the line read: a word, a number or a punctuation character in lower
// case, a string as written between its quotes (a quote inside it twice).
struct Token {
    TokenKind kind = TokenKind::end;
    std::string_view text;
    char quote = 0;     // for a string, the quote it is written in
    int64_t value = 0;  // for a number
};

// A line has rarely more tokens than this; a longer one takes them to the heap.
using Tokens = InlineVector<Token, 32>;

// A string's characters, each doubled quote read as one.
std::string string_characters(const Token& token);

// Throws the Verdict of Refusal::syntax with message.
[[noreturn]] void fail_syntax(const std::string& message);

// Written after a number that reads as hexadecimal without its h (7c00) or a word
// that would be one with a leading digit (ffh): only --org takes plain hex digits.
inline constexpr const char* HEX_NUMBER_HINT =
    " (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)";

// Whether a word is hexadecimal digits and an h, a number but for its first digit.
bool hex_without_leading_digit(std::string_view word);

// Reads the tokens of line into tokens, the end token last; lowered is the line in
// lower case, which the words, numbers and punctuation are views into.
void tokenize(std::string_view line, std::string_view lowered, Tokens& tokens);

}  // namespace opforge::consumer
