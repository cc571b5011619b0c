// The tokens of one line of assembly: words, numbers, strings and punctuation,
// read once before the line parser walks them.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/asm/inline_vector.h"
#include "consumer/asm/operands.h"

namespace opforge::consumer {

enum class TokenKind { word, number, string, punct, end };

// What a word means to the line parser, found once when the word is read, so that
// the parser asks for a register, a size or an operator without comparing text: a
// register, a size word (byte ... tbyte, tword), a distance, ptr, an operator of a
// constant expression, $ (the line's address) or ?.
enum class Keyword : uint8_t {
    none, reg, size, short_jump, near_jump, far_jump, ptr,
    op_not, op_and, op_or, op_xor, op_mod, op_shl, op_shr, op_high, op_low, op_offset,
    dollar, question,
};

// A view into the line read: a word, a number or a punctuation character in lower
// case, a string as written between its quotes (a quote inside it twice).
struct Token {
    TokenKind kind = TokenKind::end;
    Keyword keyword = Keyword::none;  // for a word
    char quote = 0;     // for a string, the quote it is written in
    std::string_view text;
    int64_t value = 0;  // for a number; for a size word, its size in bytes
    Register reg;       // for a register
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

// Reads the tokens of line into tokens, the end token last. The words, numbers and
// punctuation are written in lower case into lowered, room for as many characters as
// the line has, and their tokens are views into it.
void tokenize(std::string_view line, char* lowered, Tokens& tokens);

}  // namespace opforge::consumer
