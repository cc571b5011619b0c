#include "consumer/asm/operands.h"

#include "consumer/asm/tokenizer.h"

namespace opforge::consumer {
namespace {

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
    LineParser(const Tokens& tokens, uint32_t address)
        : tokens_(tokens.data()), last_(tokens.size() - 1), address_(address) {}

    ParsedLine parse(PrefixTest is_prefix) {
        ParsedLine line;
        if (peek().kind == TokenKind::end) {
            line.empty = true;
            return line;
        }
        // Each leading word in upper case, asked whether it is a prefix; the first that
        // is none is the mnemonic. Each is written in upper case where the mnemonic goes,
        // which keeps none when no word follows the prefixes.
        for (; peek().kind == TokenKind::word; next()) {
            set_upper(peek().text, line.mnemonic);
            if (!is_prefix.holds(is_prefix.context, line.mnemonic)) break;
            line.prefixes.push_back(line.mnemonic);
        }
        if (peek().kind != TokenKind::word) line.mnemonic.clear();
        if (peek().kind == TokenKind::end) return line;
        if (peek().kind != TokenKind::word) fail_syntax("expected a mnemonic, found " + describe(peek()));
        if (peek_after().kind == TokenKind::punct && peek_after().text == ":")
            fail_syntax("`" + std::string(peek().text) +
                        ":' is a label, and this assembler has none: write addresses as numbers");
        next();
        try {
            line.data_size = data_size(line.mnemonic);
            if (line.data_size != 0) {
                if (!line.prefixes.empty()) fail_syntax("a data line takes no prefix");
                data(line);
                return line;
            }
            if (peek().kind == TokenKind::end) return line;
            operand(line.operands.emplace_back());
            while (accept(",")) operand(line.operands.emplace_back());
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
    const Token& peek_after() const { return tokens_[pos_ < last_ ? pos_ + 1 : pos_]; }
    const Token& next() { return tokens_[pos_ < last_ ? pos_++ : pos_]; }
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
    static void set_upper(std::string_view word, std::string& text) {
        text.resize(word.size());
        for (size_t i = 0; i < word.size(); ++i)
            text[i] = word[i] >= 'a' && word[i] <= 'z' ? static_cast<char>(word[i] - 'a' + 'A') : word[i];
    }
    static std::string describe(const Token& token) {
        if (token.kind == TokenKind::end) return "the end of the line";
        if (token.kind == TokenKind::string) return "the string '" + string_characters(token) + "'";
        return "`" + std::string(token.text) + "'";
    }
    bool register_ahead(Register& reg) const {
        if (peek().keyword != Keyword::reg) return false;
        reg = peek().reg;
        return true;
    }
    bool segment_override_ahead() const {
        Register reg;
        return register_ahead(reg) && reg.cls == RegClass::seg && peek_after().kind == TokenKind::punct &&
               peek_after().text == ":";
    }
    bool word_ahead(Keyword word) const { return peek().keyword == word; }
    bool constant_ahead() const {
        switch (peek().keyword) {
        case Keyword::dollar:
        case Keyword::op_not:
        case Keyword::op_high:
        case Keyword::op_low:
        case Keyword::op_offset:
        case Keyword::question: return true;
        default: break;
        }
        return peek().kind == TokenKind::number || peek().kind == TokenKind::string || is("(") || is("+") || is("-");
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
            if (accept_word(Keyword::op_or)) value = bits(value.value | conjunction().value);
            else if (accept_word(Keyword::op_xor)) value = bits(value.value ^ conjunction().value);
            else return value;
        }
    }

    Constant conjunction() {
        Constant value = negation();
        while (accept_word(Keyword::op_and)) value = bits(value.value & negation().value);
        return value;
    }

    Constant negation() {
        if (!accept_word(Keyword::op_not)) return sum();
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
        return is("*") || is("/") || word_ahead(Keyword::op_mod) || word_ahead(Keyword::op_shl) ||
               word_ahead(Keyword::op_shr);
    }

    bool accept_word(Keyword word) {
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
        if (accept_word(Keyword::op_high)) return Constant{nested_unary().value >> 8 & 0xFF};
        if (accept_word(Keyword::op_low)) return Constant{nested_unary().value & 0xFF};
        // The offset of a number is the number: offset 100h, and offset table names a symbol.
        if (accept_word(Keyword::op_offset)) return nested_unary();
        if (word_ahead(Keyword::question))
            fail_syntax("`?' leaves data undefined, which a line assembler cannot: write its value, as in db 0");
        if (accept("(")) {
            Nesting nesting(*this);
            Constant value = expression();
            expect(")");
            return value;
        }
        if (peek().kind == TokenKind::number) return Constant{next().value};
        if (peek().kind == TokenKind::string) return Constant{character_value(next())};
        if (accept_word(Keyword::dollar)) return Constant{address_};
        if (peek().kind == TokenKind::word && !operator_word(peek().keyword)) symbol();
        fail_syntax("expected a number, found " + describe(peek()));
    }

    static bool operator_word(Keyword word) {
        return word == Keyword::ptr || (word >= Keyword::op_not && word <= Keyword::op_offset);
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
        const Keyword word = peek_after().keyword;
        return word == Keyword::size || word == Keyword::short_jump || word == Keyword::near_jump ||
               word == Keyword::far_jump;
    }

    // An override, once or written again the same (es:byte ptr es:[di]).
    static void add_segment(int& segment, const Register& reg) {
        if (segment != -1 && segment != reg.num) fail_syntax("two segment overrides");
        segment = reg.num;
    }

    // Reads an operand into op, a fresh one.
    void operand(Argument& op) {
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
            const Keyword word = peek().keyword;
            if (word == Keyword::size && op.size_bytes == SIZE_NONE) {
                op.size_bytes = static_cast<int>(peek().value);
            } else if (word == Keyword::short_jump && op.hint == JumpHint::none) {
                op.hint = JumpHint::short_jump;
            } else if (word == Keyword::near_jump && op.hint == JumpHint::none) {
                op.hint = JumpHint::near_jump;
            } else if (word == Keyword::far_jump && op.hint == JumpHint::none) {
                op.hint = JumpHint::far_jump;
            } else if (word == Keyword::ptr && ptr_allowed) {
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
        } else if (peek().kind == TokenKind::word && !operator_word(peek().keyword)) {
            symbol();
        } else {
            fail_syntax("expected an operand, found " + describe(peek()));
        }
        for (; parentheses > 0; --parentheses) expect(")");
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
                    scale = is("*") && peek_after().keyword == Keyword::reg;
                    if (scale) reg = peek_after().reg;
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
            } else if (peek().kind == TokenKind::word && !operator_word(peek().keyword)) {
                symbol();
            } else {
                fail_syntax("expected a register or a number in the address, found " + describe(peek()));
            }
        }
        next();
    }

    const Token* tokens_;  // the line's, the end token last
    size_t last_;          // the index of the end token
    size_t pos_ = 0;
    int64_t address_;  // the value of $, the address of the line
    int nesting_ = 0;  // the levels of Nesting open
};

}  // namespace

ParsedLine parse_asm_line(std::string_view line, PrefixTest is_prefix, uint32_t address) {
    // Words are read in lower case, into a buffer on the stack unless the line is
    // long, and its tokens are views into it.
    char in_place[256];
    std::string long_line;
    char* lowered = in_place;
    if (line.size() > sizeof in_place) {
        long_line.resize(line.size());
        lowered = long_line.data();
    }
    Tokens tokens;
    tokenize(line, lowered, tokens);
    return LineParser(tokens, address).parse(is_prefix);
}

}  // namespace opforge::consumer
