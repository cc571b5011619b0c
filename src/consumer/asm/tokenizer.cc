#include "consumer/asm/tokenizer.h"

#include <cctype>

#include "base/numbers.h"
#include "consumer/asm/verdict.h"

namespace opforge::consumer {
namespace {

// Numbers on a line are decimal unless a radix letter or 0x says otherwise.
constexpr NumberSyntax LINE_NUMBERS{10, true};

int64_t number_value(std::string_view text) {
    NumberRead read = read_number(text, LINE_NUMBERS, 0xFFFFFFFF);
    switch (read.fault) {
    case NumberRead::Fault::none: break;
    case NumberRead::Fault::too_large: fail_syntax("number `" + std::string(text) + "' is larger than 32 bits");
    case NumberRead::Fault::digit_beyond_radix:
        if (read.radix == 10) fail_syntax("bad number `" + std::string(text) + "'" + HEX_NUMBER_HINT);
        [[fallthrough]];
    case NumberRead::Fault::no_digits:
    case NumberRead::Fault::not_a_digit: fail_syntax("bad number `" + std::string(text) + "'");
    }
    return static_cast<int64_t>(read.value);
}

// The characters of a name or a number (letters and digits as the C locale has
// them, and _ . $ @ ?, which MASM takes in names), and the punctuation of a line,
// by a table made when compiled: the tokenizer asks for every character of a line.
struct CharacterTable {
    bool name[256] = {};
    bool punct[256] = {};
    constexpr CharacterTable() {
        for (int c = 0; c < 256; ++c) name[c] = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
        for (const char* p = "_.$@?"; *p != 0; ++p) name[static_cast<unsigned char>(*p)] = true;
        for (const char* p = "[]+-*/:,()"; *p != 0; ++p) punct[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr CharacterTable character_table;

bool is_name_character(unsigned char c) { return character_table.name[c]; }

}  // namespace

void fail_syntax(const std::string& message) { throw Verdict{Refusal::syntax, message}; }

std::string string_characters(const Token& token) {
    std::string characters;
    for (size_t i = 0; i < token.text.size(); ++i) {
        characters += token.text[i];
        if (token.text[i] == token.quote) ++i;
    }
    return characters;
}

bool hex_without_leading_digit(std::string_view word) {
    if (word.size() < 2 || word.back() != 'h') return false;
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (hex_digit_value(word[i]) < 0) return false;
    return true;
}

void tokenize(std::string_view line, std::string_view lowered, Tokens& tokens) {
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ';') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token& token = tokens.emplace_back();  // made in place, not moved in
        if (c == '\'' || c == '"') {
            // A quote inside the string is written twice: 'it''s'.
            token.kind = TokenKind::string;
            token.quote = static_cast<char>(c);
            size_t start = ++i;
            for (;; ++i) {
                if (i >= line.size()) fail_syntax("a string is not closed");
                if (line[i] == token.quote) {
                    if (i + 1 >= line.size() || line[i + 1] != token.quote) break;
                    ++i;
                }
            }
            token.text = line.substr(start, i - start);
            ++i;
        } else if (is_name_character(c)) {
            size_t start = i;
            while (i < line.size() && is_name_character(static_cast<unsigned char>(line[i]))) ++i;
            token.text = lowered.substr(start, i - start);
            token.kind = c >= '0' && c <= '9' ? TokenKind::number : TokenKind::word;
            if (token.kind == TokenKind::number) token.value = number_value(token.text);
        } else if (character_table.punct[c]) {
            token.kind = TokenKind::punct;
            token.text = lowered.substr(i, 1);
            ++i;
        } else {
            fail_syntax(std::isprint(c) ? "unexpected character `" + std::string(1, static_cast<char>(c)) + "'"
                                        : "unexpected character");
        }
    }
    tokens.emplace_back();
}

}  // namespace opforge::consumer
