#include "consumer/asm/tokenizer.h"

#include <cctype>
#include <iterator>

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
// them, and _ . $ @ ?, which MASM takes in names), each in lower case and 0 for any
// other character, and the punctuation of a line, by a table made when compiled: the
// tokenizer asks for every character of a line.
struct CharacterTable {
    char name[256] = {};
    bool punct[256] = {};
    constexpr CharacterTable() {
        for (int c = '0'; c <= '9'; ++c) name[c] = static_cast<char>(c);
        for (int c = 'a'; c <= 'z'; ++c) name[c] = name[c - 'a' + 'A'] = static_cast<char>(c);
        for (const char* p = "_.$@?"; *p != 0; ++p) name[static_cast<unsigned char>(*p)] = *p;
        for (const char* p = "[]+-*/:,()"; *p != 0; ++p) punct[static_cast<unsigned char>(*p)] = true;
    }
};
constexpr CharacterTable character_table;

// A name's character in lower case, or 0 for a character that ends a name.
char name_character(char c) { return character_table.name[static_cast<unsigned char>(c)]; }

// The names of two lower-case letters, and those of three that start with e, by
// their last two letters: 1 + the index into REGISTER_NAMES, or 0. Built when
// compiled, so that finding a register, which runs for every word of an operand,
// is one look-up.
struct RegisterIndex {
    int8_t two[26][26] = {};
    int8_t e_three[26][26] = {};
    constexpr RegisterIndex() {
        for (size_t i = 0; i < std::size(REGISTER_NAMES); ++i) {
            const char* name = REGISTER_NAMES[i].name;
            if (name[2] == '\0') two[name[0] - 'a'][name[1] - 'a'] = static_cast<int8_t>(i + 1);
            else if (name[0] == 'e') e_three[name[1] - 'a'][name[2] - 'a'] = static_cast<int8_t>(i + 1);
        }
    }
};
constexpr RegisterIndex register_index;

bool is_letter(char c) { return c >= 'a' && c <= 'z'; }

// cr0..cr7, dr0..dr7, tr0..tr7 and st0..st7 are a prefix and one digit.
bool find_register(std::string_view word, Register& reg) {
    if (word.size() < 2 || word.size() > 3) return false;
    const char a = word[word.size() - 2], b = word[word.size() - 1];
    if (is_letter(a) && is_letter(b) && (word.size() == 2 || word[0] == 'e')) {
        int8_t i = (word.size() == 2 ? register_index.two : register_index.e_three)[a - 'a'][b - 'a'];
        if (i == 0) return false;
        reg = Register{REGISTER_NAMES[i - 1].cls, REGISTER_NAMES[i - 1].number};
        return true;
    }
    if (word.size() != 3 || b < '0' || b > '7') return false;
    std::string_view stem = word.substr(0, 2);
    RegClass cls;
    if (stem == "cr") cls = RegClass::cr;
    else if (stem == "dr") cls = RegClass::dr;
    else if (stem == "tr") cls = RegClass::tr;
    else if (stem == "st") cls = RegClass::st;
    else return false;
    reg = Register{cls, b - '0', cls == RegClass::st};
    return true;
}

// The words of a line that are neither registers nor size words and mean something
// to the parser, by their word_key.
Keyword keyword_named(uint64_t number) {
    switch (number) {
    case word_key("short"): return Keyword::short_jump;
    case word_key("near"): return Keyword::near_jump;
    case word_key("far"): return Keyword::far_jump;
    case word_key("ptr"): return Keyword::ptr;
    case word_key("not"): return Keyword::op_not;
    case word_key("and"): return Keyword::op_and;
    case word_key("or"): return Keyword::op_or;
    case word_key("xor"): return Keyword::op_xor;
    case word_key("mod"): return Keyword::op_mod;
    case word_key("shl"): return Keyword::op_shl;
    case word_key("shr"): return Keyword::op_shr;
    case word_key("high"): return Keyword::op_high;
    case word_key("low"): return Keyword::op_low;
    case word_key("offset"): return Keyword::op_offset;
    case word_key("$"): return Keyword::dollar;
    case word_key("?"): return Keyword::question;
    default: return Keyword::none;
    }
}

// Whether a word may be a size word: each ends in "rd" or "te" (word, tbyte).
bool may_be_size_word(std::string_view word) {
    if (word.size() < 4 || word.size() > 5) return false;
    const char a = word[word.size() - 2], b = word[word.size() - 1];
    return (a == 'r' && b == 'd') || (a == 't' && b == 'e');
}

// Gives a word token its keyword, and its register or size.
void classify_word(Token& token) {
    const std::string_view word = token.text;
    if (find_register(word, token.reg)) {
        token.keyword = Keyword::reg;
        return;
    }
    if (may_be_size_word(word)) {
        token.value = size_word_bytes(word);
        if (token.value != SIZE_NONE) {
            token.keyword = Keyword::size;
            return;
        }
    }
    if (word.size() <= 6) token.keyword = keyword_named(word_key(word));  // none is longer than "offset"
}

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

void tokenize(std::string_view line, char* lowered, Tokens& tokens) {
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
        } else if (name_character(static_cast<char>(c)) != 0) {
            size_t start = i;
            for (char lower; i < line.size() && (lower = name_character(line[i])) != 0; ++i) lowered[i] = lower;
            token.text = std::string_view(lowered + start, i - start);
            token.kind = c >= '0' && c <= '9' ? TokenKind::number : TokenKind::word;
            if (token.kind == TokenKind::number) token.value = number_value(token.text);
            else classify_word(token);
        } else if (character_table.punct[c]) {
            token.kind = TokenKind::punct;
            lowered[i] = static_cast<char>(c);
            token.text = std::string_view(lowered + i, 1);
            ++i;
        } else {
            fail_syntax(std::isprint(c) ? "unexpected character `" + std::string(1, static_cast<char>(c)) + "'"
                                        : "unexpected character");
        }
    }
    tokens.emplace_back();
}

}  // namespace opforge::consumer
