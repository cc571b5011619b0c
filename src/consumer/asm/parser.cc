#include "consumer/asm/operands.h"

#include <cctype>
#include <cstring>

#include "consumer/listing.h"

namespace opforge::consumer {
namespace {

enum class TokenKind { word, number, punct, end };

struct Token {
    TokenKind kind = TokenKind::end;
    std::string text;   // lower case
    int64_t value = 0;  // for a number
};

[[noreturn]] void fail(const std::string& message) { throw SyntaxError{message}; }

// Written after a number that reads as hexadecimal without its h (7c00) or a word
// that would be one with a leading digit (ffh): only --org takes plain hex digits.
constexpr const char* HEX_NUMBER_HINT = " (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)";

// Whether a word is hexadecimal digits and an h, a number but for its first digit.
bool hex_without_leading_digit(const std::string& word) {
    if (word.size() < 2 || word.back() != 'h') return false;
    for (size_t i = 0; i + 1 < word.size(); ++i)
        if (hex_digit_value(word[i]) < 0) return false;
    return true;
}

// A number is hex with an h suffix (0ffh), hex after 0x, or decimal.
int64_t number_value(const std::string& text) {
    std::string digits = text;
    int base = 10;
    if (digits.size() > 1 && digits.back() == 'h') {
        digits.pop_back();
        base = 16;
    } else if (digits.size() > 2 && digits[0] == '0' && digits[1] == 'x') {
        digits.erase(0, 2);
        base = 16;
    }
    int64_t value = 0;
    for (char c : digits) {
        int digit = hex_digit_value(c);
        if (digit < 0 || digit >= base) fail("bad number `" + text + "'" + (digit >= 0 ? HEX_NUMBER_HINT : ""));
        value = value * base + digit;
        if (value > 0xFFFFFFFFLL) fail("number `" + text + "' is larger than 32 bits");
    }
    return value;
}

std::vector<Token> tokenize(std::string_view line) {
    std::vector<Token> tokens;
    size_t i = 0;
    while (i < line.size()) {
        unsigned char c = static_cast<unsigned char>(line[i]);
        if (c == ';') break;
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') {
            ++i;
            continue;
        }
        Token token;
        if (std::isalnum(c)) {
            size_t start = i;
            while (i < line.size() && std::isalnum(static_cast<unsigned char>(line[i]))) ++i;
            for (size_t k = start; k < i; ++k)
                token.text += static_cast<char>(std::tolower(static_cast<unsigned char>(line[k])));
            token.kind = std::isdigit(c) ? TokenKind::number : TokenKind::word;
            if (token.kind == TokenKind::number) token.value = number_value(token.text);
        } else if (std::strchr("[]+-*:,()", c) != nullptr && c != 0) {
            token.kind = TokenKind::punct;
            token.text = std::string(1, static_cast<char>(c));
            ++i;
        } else {
            fail(std::isprint(c) ? "unexpected character `" + std::string(1, static_cast<char>(c)) + "'"
                                 : "unexpected character");
        }
        tokens.push_back(std::move(token));
    }
    tokens.push_back(Token{});
    return tokens;
}

struct RegisterName {
    const char* name;
    RegClass cls;
    int num;
};

constexpr RegisterName register_names[] = {
    {"al", RegClass::gp8, 0},   {"cl", RegClass::gp8, 1},   {"dl", RegClass::gp8, 2},
    {"bl", RegClass::gp8, 3},   {"ah", RegClass::gp8, 4},   {"ch", RegClass::gp8, 5},
    {"dh", RegClass::gp8, 6},   {"bh", RegClass::gp8, 7},   {"ax", RegClass::gp16, 0},
    {"cx", RegClass::gp16, 1},  {"dx", RegClass::gp16, 2},  {"bx", RegClass::gp16, 3},
    {"sp", RegClass::gp16, 4},  {"bp", RegClass::gp16, 5},  {"si", RegClass::gp16, 6},
    {"di", RegClass::gp16, 7},  {"eax", RegClass::gp32, 0}, {"ecx", RegClass::gp32, 1},
    {"edx", RegClass::gp32, 2}, {"ebx", RegClass::gp32, 3}, {"esp", RegClass::gp32, 4},
    {"ebp", RegClass::gp32, 5}, {"esi", RegClass::gp32, 6}, {"edi", RegClass::gp32, 7},
    {"es", RegClass::seg, 0},   {"cs", RegClass::seg, 1},   {"ss", RegClass::seg, 2},
    {"ds", RegClass::seg, 3},   {"fs", RegClass::seg, 4},   {"gs", RegClass::seg, 5},
    {"st", RegClass::st, 0},
};

// cr0..cr7, dr0..dr7, tr0..tr7 and st0..st7 are a prefix and one digit.
bool find_register(const std::string& word, Register& reg) {
    for (const auto& r : register_names) {
        if (word == r.name) {
            reg = Register{r.cls, r.num};
            return true;
        }
    }
    if (word.size() == 3 && word[2] >= '0' && word[2] <= '7') {
        std::string stem = word.substr(0, 2);
        RegClass cls;
        if (stem == "cr") cls = RegClass::cr;
        else if (stem == "dr") cls = RegClass::dr;
        else if (stem == "tr") cls = RegClass::tr;
        else if (stem == "st") cls = RegClass::st;
        else return false;
        reg = Register{cls, word[2] - '0', cls == RegClass::st};
        return true;
    }
    return false;
}

int size_keyword(const std::string& word) {
    if (word == "byte") return SIZE_BYTE;
    if (word == "word") return SIZE_WORD;
    if (word == "dword") return SIZE_DWORD;
    if (word == "fword") return SIZE_FWORD;
    if (word == "qword") return SIZE_QWORD;
    if (word == "tbyte" || word == "tword") return SIZE_TBYTE;
    return SIZE_NONE;
}

class LineParser {
public:
    explicit LineParser(std::vector<Token> tokens) : tokens_(std::move(tokens)) {}

    ParsedLine parse(const std::function<bool(const std::string&)>& is_prefix) {
        ParsedLine line;
        if (peek().kind == TokenKind::end) {
            line.empty = true;
            return line;
        }
        while (peek().kind == TokenKind::word && is_prefix(upper(peek().text))) {
            line.prefixes.push_back(upper(next().text));
        }
        if (peek().kind == TokenKind::end) return line;
        if (peek().kind != TokenKind::word) fail("expected a mnemonic, found " + describe(peek()));
        line.mnemonic = upper(next().text);
        if (peek().kind == TokenKind::end) return line;
        line.operands.push_back(operand());
        while (accept(",")) line.operands.push_back(operand());
        if (peek().kind != TokenKind::end) fail("unexpected " + describe(peek()) + " after an operand");
        return line;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    bool is(const char* punct) const { return peek().kind == TokenKind::punct && peek().text == punct; }
    bool accept(const char* punct) {
        if (!is(punct)) return false;
        ++pos_;
        return true;
    }
    void expect(const char* punct) {
        if (!accept(punct)) fail(std::string("expected `") + punct + "', found " + describe(peek()));
    }
    static std::string upper(std::string text) {
        for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
        return text;
    }
    static std::string describe(const Token& token) {
        return token.kind == TokenKind::end ? std::string("the end of the line") : "`" + token.text + "'";
    }

    Argument operand() {
        Argument op;
        bool ptr_allowed = false;
        for (;;) {
            if (peek().kind != TokenKind::word) break;
            const std::string& word = peek().text;
            int size = size_keyword(word);
            if (size != SIZE_NONE && op.size == SIZE_NONE) {
                op.size = size;
            } else if (word == "short" && op.hint == JumpHint::none) {
                op.hint = JumpHint::short_jump;
            } else if (word == "near" && op.hint == JumpHint::none) {
                op.hint = JumpHint::near_jump;
            } else if (word == "far" && op.hint == JumpHint::none) {
                op.hint = JumpHint::far_jump;
            } else if (word == "ptr" && ptr_allowed) {
                ptr_allowed = false;
                next();
                continue;
            } else {
                break;
            }
            ptr_allowed = true;
            next();
        }
        Register reg;
        if (peek().kind == TokenKind::word && find_register(peek().text, reg)) {
            next();
            if (reg.cls == RegClass::seg && is(":")) {
                next();
                if (!is("[")) fail("expected `[' after the segment override");
                memory(op, reg.num);
            } else {
                register_operand(op, reg);
            }
        } else if (is("[")) {
            memory(op, -1);
        } else if (peek().kind == TokenKind::number || is("+") || is("-")) {
            immediate(op);
        } else {
            fail("expected an operand, found " + describe(peek()) +
                 (hex_without_leading_digit(peek().text) ? HEX_NUMBER_HINT : ""));
        }
        return op;
    }

    void register_operand(Argument& op, Register reg) {
        if (op.size != SIZE_NONE || op.hint != JumpHint::none)
            fail("a register takes no size or distance");
        if (reg.cls == RegClass::st && reg.num == 0 && accept("(")) {
            if (peek().kind != TokenKind::number || peek().value > 7)
                fail("expected st(0) to st(7)");
            reg.num = static_cast<int>(next().value);
            reg.indexed = true;
            expect(")");
        }
        op.kind = ArgKind::reg;
        op.reg = reg;
    }

    int64_t signed_number() {
        bool negative = false;
        if (accept("-")) negative = true;
        else accept("+");
        if (peek().kind != TokenKind::number) fail("expected a number, found " + describe(peek()));
        int64_t value = next().value;
        return negative ? -value : value;
    }

    void immediate(Argument& op) {
        int64_t value = signed_number();
        while (is("+") || is("-")) value += signed_number();
        if (accept(":")) {
            if (value < 0 || value > 0xFFFF) fail("the segment of a far pointer must be 0 to 0FFFFh");
            op.kind = ArgKind::far_imm;
            op.segment = static_cast<uint32_t>(value);
            value = signed_number();
            while (is("+") || is("-")) value += signed_number();
        } else {
            op.kind = ArgKind::imm;
        }
        op.value = value;
    }

    void add_register(MemRef& mem, Register reg, int scale, bool& scaled) {
        if (reg.cls != RegClass::gp16 && reg.cls != RegClass::gp32)
            fail("only general registers can address memory");
        int addr_size = reg.cls == RegClass::gp16 ? 16 : 32;
        if (mem.addr_size != 0 && mem.addr_size != addr_size)
            fail("16- and 32-bit registers cannot be mixed in an address");
        mem.addr_size = addr_size;
        if (addr_size == 16) {
            if (scale != 1) fail("a 16-bit address has no scale");
            bool is_base = reg.num == 3 || reg.num == 5;
            bool is_index = reg.num == 6 || reg.num == 7;
            int& slot = is_base ? mem.base : mem.index;
            if ((!is_base && !is_index) || slot != -1)
                fail("a 16-bit address takes bx or bp, si or di, or one of each");
            slot = reg.num;
            return;
        }
        if (scale != 1 && scale != 2 && scale != 4 && scale != 8) fail("the scale must be 1, 2, 4 or 8");
        if (scale != 1) {
            if (scaled) fail("only one register can be scaled");
            if (reg.num == 4) fail("esp cannot be scaled");
            if (mem.index != -1) {
                if (mem.base != -1) fail("an address holds two registers at most");
                mem.base = mem.index;
            }
            mem.index = reg.num;
            mem.scale = scale;
            scaled = true;
        } else if (mem.base == -1) {
            mem.base = reg.num;
        } else if (mem.index == -1) {
            mem.index = reg.num;
        } else {
            fail("an address holds two registers at most");
        }
    }

    // esp cannot be an index: [eax+esp] is [esp+eax].
    static void place_esp(MemRef& mem) {
        if (mem.index != 4) return;
        if (mem.base == 4) fail("esp cannot be an index");
        mem.index = mem.base;
        mem.base = 4;
    }

    void memory(Argument& op, int segment) {
        if (op.hint == JumpHint::short_jump) fail("a memory operand cannot be short");
        expect("[");
        MemRef& mem = op.mem;
        mem.size = op.size;
        mem.far = op.hint == JumpHint::far_jump;
        mem.near = op.hint == JumpHint::near_jump;
        mem.segment = segment;
        Register reg;
        if (peek().kind == TokenKind::word && find_register(peek().text, reg) && reg.cls == RegClass::seg &&
            tokens_[pos_ + 1].kind == TokenKind::punct && tokens_[pos_ + 1].text == ":") {
            if (segment != -1) fail("two segment overrides");
            mem.segment = reg.num;
            pos_ += 2;
        }
        bool scaled = false;
        bool first = true;
        while (!is("]")) {
            bool negative = false;
            if (accept("-")) negative = true;
            else if (!accept("+") && !first) fail("expected `+', `-' or `]', found " + describe(peek()));
            first = false;
            if (peek().kind == TokenKind::word && find_register(peek().text, reg)) {
                next();
                if (negative) fail("a register cannot be subtracted");
                int scale = 1;
                if (accept("*")) scale = static_cast<int>(scaled_factor());
                add_register(mem, reg, scale, scaled);
            } else if (peek().kind == TokenKind::number) {
                int64_t value = next().value;
                if (accept("*")) {
                    if (negative || peek().kind != TokenKind::word || !find_register(peek().text, reg))
                        fail("expected a register after `*'");
                    next();
                    add_register(mem, reg, static_cast<int>(value > 8 ? 3 : value), scaled);
                    continue;
                }
                mem.disp += negative ? -value : value;
                mem.has_disp = true;
            } else {
                fail("expected a register or a number in the address, found " + describe(peek()));
            }
        }
        next();
        if (mem.base == -1 && mem.index == -1 && !mem.has_disp) fail("an empty address");
        if (mem.addr_size == 32) place_esp(mem);
        op.kind = ArgKind::mem;
    }

    int64_t scaled_factor() {
        if (peek().kind != TokenKind::number) fail("expected a scale after `*'");
        int64_t value = next().value;
        return value > 8 ? 3 : value;
    }

    std::vector<Token> tokens_;
    size_t pos_ = 0;
};

}  // namespace

ParsedLine parse_asm_line(std::string_view line, const std::function<bool(const std::string&)>& is_prefix) {
    return LineParser(tokenize(line)).parse(is_prefix);
}

}  // namespace opforge::consumer
