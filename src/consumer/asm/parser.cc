#include "consumer/asm/operands.h"

#include <iterator>

#include "consumer/asm/tokenizer.h"

namespace opforge::consumer {
namespace {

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

// The words a line may write before the operands of a data line.
int data_size(std::string_view mnemonic) {
    return mnemonic == "DB" ? 1 : mnemonic == "DW" ? 2 : mnemonic == "DD" ? 4 : 0;
}

// A character constant is its characters as one number, the first the highest
// byte ('AB' is 4142h), as MASM reads it.
int64_t character_value(const Token& token) {
    const std::string text = string_characters(token);
    if (text.empty()) fail_syntax("an empty string is no number");
    if (text.size() > 4) fail_syntax("a character constant holds four characters at most: '" + text + "'");
    int64_t value = 0;
    for (char c : text) value = value << 8 | static_cast<unsigned char>(c);
    return value;
}

class LineParser {
public:
    LineParser(const Tokens& tokens, uint32_t address) : tokens_(tokens), address_(address) {}

    ParsedLine parse(PrefixTest is_prefix) {
        ParsedLine line;
        if (peek().kind == TokenKind::end) {
            line.empty = true;
            return line;
        }
        // Each leading word in upper case, asked whether it is a prefix; the first that
        // is none is the mnemonic.
        std::string word;
        while (peek().kind == TokenKind::word && is_prefix.holds(is_prefix.context, word = upper(peek().text))) {
            line.prefixes.push_back(word);
            next();
        }
        if (peek().kind == TokenKind::end) return line;
        if (peek().kind != TokenKind::word) fail_syntax("expected a mnemonic, found " + describe(peek()));
        if (peek_after().kind == TokenKind::punct && peek_after().text == ":")
            fail_syntax("`" + std::string(peek().text) +
                        ":' is a label, and this assembler has none: write addresses as numbers");
        line.mnemonic = std::move(word);
        next();
        try {
            line.data_size = data_size(line.mnemonic);
            if (line.data_size != 0) {
                if (!line.prefixes.empty()) fail_syntax("a data line takes no prefix");
                data(line);
                return line;
            }
            if (peek().kind == TokenKind::end) return line;
            line.operands.push_back(operand());
            while (accept(",")) line.operands.push_back(operand());
            if (peek().kind != TokenKind::end) fail_syntax("unexpected " + describe(peek()) + " after an operand");
        } catch (Verdict& error) {
            // The caller tells an unknown mnemonic before a fault in its operands.
            if (line.data_size == 0) error.mnemonic = line.mnemonic;
            throw;
        }
        return line;
    }

private:
    const Token& peek() const { return tokens_[pos_]; }
    const Token& peek_after() const { return tokens_[pos_ + 1 < tokens_.size() ? pos_ + 1 : pos_]; }
    const Token& next() { return tokens_[pos_ < tokens_.size() - 1 ? pos_++ : pos_]; }
    // Every punctuation token is one character.
    bool is(const char* punct) const { return peek().kind == TokenKind::punct && peek().text[0] == punct[0]; }
    bool accept(const char* punct) {
        if (!is(punct)) return false;
        ++pos_;
        return true;
    }
    void expect(const char* punct) {
        if (!accept(punct)) fail_syntax(std::string("expected `") + punct + "', found " + describe(peek()));
    }
    // A word is lower case already: only its letters change.
    static std::string upper(std::string_view word) {
        std::string text(word);
        for (char& c : text)
            if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
        return text;
    }
    static std::string describe(const Token& token) {
        if (token.kind == TokenKind::end) return "the end of the line";
        if (token.kind == TokenKind::string) return "the string '" + string_characters(token) + "'";
        return "`" + std::string(token.text) + "'";
    }
    bool register_ahead(Register& reg) const {
        return peek().kind == TokenKind::word && find_register(peek().text, reg);
    }
    bool segment_override_ahead() const {
        Register reg;
        return register_ahead(reg) && reg.cls == RegClass::seg && peek_after().kind == TokenKind::punct &&
               peek_after().text == ":";
    }
    bool word_ahead(std::string_view word) const { return peek().kind == TokenKind::word && peek().text == word; }
    bool constant_ahead() const {
        return peek().kind == TokenKind::number || peek().kind == TokenKind::string || is("(") || is("+") ||
               is("-") || word_ahead("$") || word_ahead("not") || word_ahead("high") || word_ahead("low") ||
               word_ahead("offset") || word_ahead("?");
    }

    // db, dw and dd: numbers and quoted strings separated by commas. In a db line
    // a string is its characters, one byte each; elsewhere a string is a
    // character constant.
    void data(ParsedLine& line) {
        do {
            if (line.data_size == 1 && peek().kind == TokenKind::string &&
                (peek_after().kind == TokenKind::end || (peek_after().kind == TokenKind::punct && peek_after().text == ","))) {
                const std::string text = string_characters(next());
                if (text.empty()) fail_syntax("an empty string is no data");
                for (char c : text) line.data.push_back(Constant{static_cast<unsigned char>(c)});
            } else if (constant_ahead()) {
                line.data.push_back(expression());
            } else {
                fail_syntax("expected a number or a string, found " + describe(peek()));
            }
        } while (accept(","));
        if (peek().kind != TokenKind::end) fail_syntax("unexpected " + describe(peek()) + " after the data");
    }

    // Constant expressions as MASM reads them, from the loosest binding: OR and
    // XOR, AND, NOT, + and -, then *, /, MOD, SHL and SHR, then the signs, HIGH,
    // LOW and parentheses. Operators of one level go from left to right.
    Constant expression() {
        Constant value = conjunction();
        for (;;) {
            if (accept_word("or")) value = bits(value.value | conjunction().value);
            else if (accept_word("xor")) value = bits(value.value ^ conjunction().value);
            else return value;
        }
    }

    Constant conjunction() {
        Constant value = negation();
        while (accept_word("and")) value = bits(value.value & negation().value);
        return value;
    }

    Constant negation() {
        if (!accept_word("not")) return sum();
        Nesting nesting(*this);
        return bits(~negation().value);
    }

    // The operand of a sign, HIGH, LOW or OFFSET: one level deeper.
    Constant nested_unary() {
        Nesting nesting(*this);
        return unary();
    }

    Constant sum() {
        Constant value = term();
        for (;;) {
            if (accept("+")) value = Constant{checked(value.value + term().value)};
            else if (accept("-")) value = Constant{checked(value.value - term().value)};
            else return value;
        }
    }

    Constant term() {
        Constant value = unary();
        while (product_operator_ahead()) {
            const std::string_view op = next().text;
            value = Constant{apply_product(value.value, op, unary().value)};
        }
        return value;
    }

    bool product_operator_ahead() const {
        return is("*") || is("/") || word_ahead("mod") || word_ahead("shl") || word_ahead("shr");
    }

    bool accept_word(std::string_view word) {
        if (!word_ahead(word)) return false;
        ++pos_;
        return true;
    }

    // op is *, /, mod, shl or shr.
    static int64_t apply_product(int64_t value, std::string_view op, int64_t right) {
        if (op == "*") {
            // Both sides are within 32 bits; their product is checked before it is
            // formed, so that it cannot overflow.
            uint64_t a = static_cast<uint64_t>(value < 0 ? -value : value);
            uint64_t b = static_cast<uint64_t>(right < 0 ? -right : right);
            if (a != 0 && b > 0xFFFFFFFFULL / a) fail_syntax("the value of the expression is larger than 32 bits");
            return value * right;
        }
        if (op == "shl" || op == "shr") {
            if (right < 0) fail_syntax("a shift count cannot be negative: " + number_text(right));
            // The bits of a 32-bit value, a count past them shifting all out.
            const uint32_t pattern = static_cast<uint32_t>(value);
            if (op == "shr") return right >= 32 ? 0 : pattern >> right;
            if (value != 0 && right >= 32) fail_syntax("the value of the expression is larger than 32 bits");
            return value == 0 ? 0 : checked(value * (int64_t{1} << right));
        }
        if (right == 0) fail_syntax("division by zero");
        return op == "/" ? value / right : value % right;
    }

    Constant unary() {
        if (accept("-")) return Constant{-nested_unary().value};
        if (accept("+")) return Constant{nested_unary().value};
        if (accept_word("high")) return Constant{nested_unary().value >> 8 & 0xFF};
        if (accept_word("low")) return Constant{nested_unary().value & 0xFF};
        // The offset of a number is the number: offset 100h, and offset table names a symbol.
        if (accept_word("offset")) return nested_unary();
        if (word_ahead("?"))
            fail_syntax("`?' leaves data undefined, which a line assembler cannot: write its value, as in db 0");
        if (accept("(")) {
            Nesting nesting(*this);
            Constant value = expression();
            expect(")");
            return value;
        }
        if (peek().kind == TokenKind::number) return Constant{next().value};
        if (peek().kind == TokenKind::string) return Constant{character_value(next())};
        if (accept_word("$")) return Constant{address_};
        if (peek().kind == TokenKind::word && !operator_word(peek().text)) symbol();
        fail_syntax("expected a number, found " + describe(peek()));
    }

    static bool operator_word(std::string_view word) {
        for (std::string_view op : {"not", "and", "or", "xor", "mod", "shl", "shr", "high", "low", "offset", "ptr"})
            if (word == op) return true;
        return false;
    }

    // The result of NOT, AND, OR or XOR: the 32 bits of the value, as a signed number.
    static Constant bits(int64_t value) { return Constant{static_cast<int32_t>(static_cast<uint32_t>(value)), true}; }

    static int64_t checked(int64_t value) {
        if (value > 0xFFFFFFFFLL || value < -0xFFFFFFFFLL)
            fail_syntax("the value of the expression is larger than 32 bits");
        return value;
    }

    // Parentheses, signs, HIGH, LOW, OFFSET and NOT nest by recursion: a line may
    // nest them this deep, far more than a source writes, far less than the stack
    // holds.
    static constexpr int MAX_NESTING = 64;

    // One level of nesting while it is read, refused past MAX_NESTING.
    class Nesting {
    public:
        explicit Nesting(LineParser& parser) : parser_(parser) {
            if (++parser_.nesting_ > MAX_NESTING)
                fail_syntax("the expression nests deeper than " + std::to_string(MAX_NESTING) + " levels");
        }
        ~Nesting() { --parser_.nesting_; }
        Nesting(const Nesting&) = delete;
        Nesting& operator=(const Nesting&) = delete;

    private:
        LineParser& parser_;
    };

    // A name that is no register, size or distance: MASM would give it the
    // address and the type of its definition. A hex number without its leading
    // digit gets the hint instead.
    [[noreturn]] void symbol() {
        if (hex_without_leading_digit(peek().text))
            fail_syntax("expected an operand, found " + describe(peek()) + HEX_NUMBER_HINT);
        fail_syntax("`" + std::string(peek().text) +
                    "' is a symbol, and this assembler has none: write its address as a number, "
                    "and its size, as in word ptr [1234h]");
    }

    // Whether a size word or a distance follows an opening parenthesis: ds:(byte ptr 5ch).
    bool parenthesized_size_ahead() const {
        if (!is("(") || peek_after().kind != TokenKind::word) return false;
        const std::string_view word = peek_after().text;
        return size_word_bytes(word) != SIZE_NONE || word == "short" || word == "near" || word == "far";
    }

    // An override, once or written again the same (es:byte ptr es:[di]).
    static void add_segment(int& segment, const Register& reg) {
        if (segment != -1 && segment != reg.num) fail_syntax("two segment overrides");
        segment = reg.num;
    }

    Argument operand() {
        Argument op;
        bool ptr_allowed = false;
        int segment = -1;
        int parentheses = 0;  // opened before a size word, closed after the operand
        for (;;) {
            if (segment_override_ahead()) {
                // ds:word ptr [bx] as well as word ptr ds:[bx].
                Register reg;
                register_ahead(reg);
                add_segment(segment, reg);
                pos_ += 2;
                ptr_allowed = false;
                continue;
            }
            if (parenthesized_size_ahead()) {
                ++parentheses;
                next();
                continue;
            }
            if (peek().kind != TokenKind::word) break;
            const std::string_view word = peek().text;
            int size = size_word_bytes(word);
            if (size != SIZE_NONE && op.size_bytes == SIZE_NONE) {
                op.size_bytes = size;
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
        if (register_ahead(reg)) {
            if (segment != -1) fail_syntax("expected an address after the segment override, found " + describe(peek()));
            next();
            register_operand(op, reg);
        } else if (is("[")) {
            memory(op, segment);
        } else if (constant_ahead()) {
            Constant value = expression();
            if (is("[") || segment != -1) {
                // 2[bx], es:2[bx]; ds:1234h is the address 1234h.
                op.mem.disp = value.value;
                op.mem.has_disp = true;
                memory(op, segment);
            } else {
                immediate(op, value);
            }
        } else if (peek().kind == TokenKind::word && !operator_word(peek().text)) {
            symbol();
        } else {
            fail_syntax("expected an operand, found " + describe(peek()));
        }
        for (; parentheses > 0; --parentheses) expect(")");
        return op;
    }

    void register_operand(Argument& op, Register reg) {
        if (op.size_bytes != SIZE_NONE || op.hint != JumpHint::none)
            fail_syntax("a register takes no size or distance");
        if (reg.cls == RegClass::st && reg.num == 0 && accept("(")) {
            if (peek().kind != TokenKind::number || peek().value > 7)
                fail_syntax("expected st(0) to st(7)");
            reg.num = static_cast<int>(next().value);
            reg.indexed = true;
            expect(")");
        }
        op.kind = ArgKind::reg;
        op.reg = reg;
    }

    void immediate(Argument& op, Constant value) {
        if (accept(":")) {
            if (value.value < 0 || value.value > 0xFFFF) fail_syntax("the segment of a far pointer must be 0 to 0FFFFh");
            op.kind = ArgKind::far_imm;
            op.segment = static_cast<uint32_t>(value.value);
            value = expression();
        } else {
            op.kind = ArgKind::imm;
        }
        op.value = value.value;
        op.bit_pattern = value.bit_pattern;
    }

    void add_register(MemRef& mem, Register reg, int64_t scale, bool& scaled) {
        if (reg.cls != RegClass::gp16 && reg.cls != RegClass::gp32)
            fail_syntax("only general registers can address memory");
        int address_size_bits = reg.cls == RegClass::gp16 ? 16 : 32;
        if (mem.address_size_bits != 0 && mem.address_size_bits != address_size_bits)
            fail_syntax("16- and 32-bit registers cannot be mixed in an address");
        mem.address_size_bits = address_size_bits;
        if (address_size_bits == 16) {
            if (scale != 1) fail_syntax("a 16-bit address has no scale");
            bool is_base = reg.num == REG_BX || reg.num == REG_BP;
            bool is_index = reg.num == REG_SI || reg.num == REG_DI;
            int& slot = is_base ? mem.base : mem.index;
            if ((!is_base && !is_index) || slot != -1)
                fail_syntax("a 16-bit address takes bx or bp, si or di, or one of each");
            slot = reg.num;
            return;
        }
        if (scale != 1 && scale != 2 && scale != 4 && scale != 8)
            fail_syntax("the scale must be 1, 2, 4 or 8, not " + number_text(scale));
        if (scale != 1) {
            if (scaled) fail_syntax("only one register can be scaled");
            if (reg.num == REG_SP) fail_syntax("esp cannot be scaled");
            if (mem.index != -1) {
                if (mem.base != -1) fail_syntax("an address holds two registers at most");
                mem.base = mem.index;
            }
            mem.index = reg.num;
            mem.scale = static_cast<int>(scale);
            scaled = true;
        } else if (mem.base == -1) {
            mem.base = reg.num;
        } else if (mem.index == -1) {
            mem.index = reg.num;
        } else {
            fail_syntax("an address holds two registers at most");
        }
    }

    // esp cannot be an index: [eax+esp] is [esp+eax].
    static void place_esp(MemRef& mem) {
        if (mem.index != REG_SP) return;
        if (mem.base == REG_SP) fail_syntax("esp cannot be an index");
        mem.index = mem.base;
        mem.base = REG_SP;
    }

    // An address: brackets and displacements side by side, as MASM adds them up:
    // [bx+si+2], [bx][si], [bx+2][si], 2[bx], [di]+2, and after a segment override
    // a number alone (ds:1234h). op.mem may hold a displacement read before.
    void memory(Argument& op, int segment) {
        if (op.hint == JumpHint::short_jump) fail_syntax("a memory operand cannot be short");
        MemRef& mem = op.mem;
        mem.size_bytes = op.size_bytes;
        mem.far = op.hint == JumpHint::far_jump;
        mem.near = op.hint == JumpHint::near_jump;
        mem.segment = segment;
        bool scaled = false;
        bool bracket = false;
        for (;;) {
            if (is("[")) {
                brackets(mem, scaled);
                bracket = true;
            } else if (bracket && (is("+") || is("-"))) {
                bool negative = next().text == "-";
                if (is("[")) {
                    if (negative) fail_syntax("an address in brackets cannot be subtracted");
                    continue;
                }
                int64_t value = term().value;
                mem.disp += negative ? -value : value;
                mem.has_disp = true;
            } else {
                break;
            }
        }
        if (mem.base == -1 && mem.index == -1 && !mem.has_disp) fail_syntax("an empty address");
        if (mem.address_size_bits == 32) place_esp(mem);
        op.kind = ArgKind::mem;
    }

    void brackets(MemRef& mem, bool& scaled) {
        expect("[");
        if (segment_override_ahead()) {
            Register reg;
            register_ahead(reg);
            add_segment(mem.segment, reg);
            pos_ += 2;
        }
        bool first = true;
        while (!is("]")) {
            bool negative = false;
            if (accept("-")) negative = true;
            else if (!accept("+") && !first) fail_syntax("expected `+', `-' or `]', found " + describe(peek()));
            first = false;
            Register reg;
            if (register_ahead(reg)) {
                next();
                if (negative) fail_syntax("a register cannot be subtracted");
                int64_t scale = 1;
                if (accept("*")) scale = unary().value;
                add_register(mem, reg, scale, scaled);
            } else if (constant_ahead() && !is("+") && !is("-")) {
                int64_t value = unary().value;
                bool scale = false;
                while (product_operator_ahead() && !scale) {
                    scale = is("*") && peek_after().kind == TokenKind::word && find_register(peek_after().text, reg);
                    const std::string_view op = next().text;
                    if (!scale) value = apply_product(value, op, unary().value);
                }
                if (scale) {
                    // 4*ebx
                    if (negative) fail_syntax("a register cannot be subtracted");
                    next();
                    add_register(mem, reg, value, scaled);
                    continue;
                }
                mem.disp += negative ? -value : value;
                mem.has_disp = true;
            } else if (peek().kind == TokenKind::word && !operator_word(peek().text)) {
                symbol();
            } else {
                fail_syntax("expected a register or a number in the address, found " + describe(peek()));
            }
        }
        next();
    }

    const Tokens& tokens_;
    size_t pos_ = 0;
    int64_t address_;  // the value of $, the address of the line
    int nesting_ = 0;  // the levels of Nesting open
};

}  // namespace

ParsedLine parse_asm_line(std::string_view line, PrefixTest is_prefix, uint32_t address) {
    // Words are read in lower case: the line is lowered once, into a buffer on the
    // stack unless it is long, and its tokens are views into it.
    char in_place[256];
    std::string long_line;
    char* lowered = in_place;
    if (line.size() > sizeof in_place) {
        long_line.resize(line.size());
        lowered = long_line.data();
    }
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        lowered[i] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    }
    Tokens tokens;
    tokenize(line, std::string_view(lowered, line.size()), tokens);
    return LineParser(tokens, address).parse(is_prefix);
}

}  // namespace opforge::consumer
