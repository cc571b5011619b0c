// Operands of the sample lines, written once in the syntax of our assembler and
// rendered in the syntax of NASM and of GNU as (Intel, noprefix), so that one
// table of samples feeds all three assemblers.
#pragma once

#include <cctype>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/numbers.h"

namespace opforge::workbench {

enum class Syntax { ours, nasm, gas };

struct SampleOperand {
    enum Kind { reg, mem, imm, rel, far, st, sti } kind = reg;
    std::string text;     // as written in the table: a register name, or the whole operand
    std::string size;     // mem: "byte" .. "tbyte", "far" (m16:16), "fword" (m16:32), "near dword", or ""
    std::string seg;      // mem: an override such as "es", or ""
    std::string address;  // mem: inside the brackets, in our syntax ("bx+si+12h")
    long long value = 0;  // imm; rel: the target's distance from the instruction's start
    long long segment = 0;  // far: the segment of seg:ofs
    int index = 0;        // sti: the register number
};

// A number of the table: hex with an h suffix, or decimal, with an optional sign.
inline long long parse_number(const std::string& s) {
    bool negative = !s.empty() && s[0] == '-';
    std::string_view digits = s;
    if (negative || (!s.empty() && s[0] == '+')) digits.remove_prefix(1);
    auto v = static_cast<long long>(read_number(digits, NumberSyntax{10, false}, INT64_MAX).value);
    return negative ? -v : v;
}

// "word ptr es:[bx+si+12h]", "[1234h]", "st(3)", "$+81h" (a target 81h bytes after
// the instruction's start), "1234h:5678h", a register or a number.
inline SampleOperand parse_operand(const std::string& text) {
    SampleOperand op;
    op.text = text;
    std::string rest = text;
    if (rest.rfind("$", 0) == 0) {
        op.kind = SampleOperand::rel;
        op.value = parse_number(rest.substr(1));
        return op;
    }
    if (rest == "st") {
        op.kind = SampleOperand::st;
        return op;
    }
    if (rest.rfind("st(", 0) == 0) {
        op.kind = SampleOperand::sti;
        op.index = rest[3] - '0';
        return op;
    }
    size_t ptr = rest.find(" ptr ");
    if (ptr != std::string::npos) {
        op.size = rest.substr(0, ptr);
        if (op.size == "far fword") op.size = "fword";
        rest = rest.substr(ptr + 5);
    }
    size_t bracket = rest.find('[');
    if (bracket != std::string::npos) {
        op.kind = SampleOperand::mem;
        if (bracket > 0) op.seg = rest.substr(0, bracket - 1);
        op.address = rest.substr(bracket + 1, rest.size() - bracket - 2);
        return op;
    }
    size_t colon = rest.find(':');
    if (colon != std::string::npos) {
        op.kind = SampleOperand::far;
        op.segment = parse_number(rest.substr(0, colon));
        op.value = parse_number(rest.substr(colon + 1));
        return op;
    }
    if (std::isdigit(static_cast<unsigned char>(rest[0])) || rest[0] == '-') {
        op.kind = SampleOperand::imm;
        op.value = parse_number(rest);
        return op;
    }
    return op;
}

// The address inside the brackets with every number in the other syntax.
inline std::string render_address(const std::string& address, Syntax syntax) {
    std::string out, word;
    auto flush = [&] {
        if (word.empty()) return;
        bool number = std::isdigit(static_cast<unsigned char>(word[0]));
        out += number && syntax != Syntax::ours ? signed_number_0x_text(parse_number(word)) : word;
        word.clear();
    };
    for (char c : address) {
        if (c == '+' || c == '-' || c == '*') {
            flush();
            out += c;
        } else {
            word += c;
        }
    }
    flush();
    return out;
}

// A memory operand that is an offset above 0FFFFh alone, a 32-bit address.
inline bool is_offset32(const SampleOperand& op) {
    return op.kind == SampleOperand::mem && op.address.find_first_of("+-*") == std::string::npos &&
           std::isdigit(static_cast<unsigned char>(op.address[0])) && parse_number(op.address) > 0xFFFF;
}

// address: where the instruction starts, for jump targets.
inline std::string render_operand(const SampleOperand& op, Syntax syntax, uint32_t address) {
    switch (op.kind) {
    case SampleOperand::reg:
        return op.text;
    case SampleOperand::imm:
        return syntax == Syntax::ours ? number_text(op.value) : signed_number_0x_text(op.value);
    case SampleOperand::rel:
        if (syntax == Syntax::ours) return number_text((address + op.value) & 0xFFFF);
        return (syntax == Syntax::nasm ? "$" : ".") + std::string(op.value < 0 ? "-" : "+") +
               signed_number_0x_text(op.value < 0 ? -op.value : op.value);
    case SampleOperand::far:
        if (syntax == Syntax::ours) return number_text(op.segment) + ":" + number_text(op.value);
        return signed_number_0x_text(op.segment) + ":" + signed_number_0x_text(op.value);
    case SampleOperand::st:
        return syntax == Syntax::nasm ? "st0" : "st";
    case SampleOperand::sti:
        return syntax == Syntax::nasm ? "st" + std::to_string(op.index) : "st(" + std::to_string(op.index) + ")";
    case SampleOperand::mem:
        break;
    }
    std::string inside = render_address(op.address, syntax);
    // NASM takes an offset above 0FFFFh for a 32-bit address only when told so.
    if (syntax == Syntax::nasm && is_offset32(op)) inside = "dword " + inside;
    if (syntax == Syntax::nasm) {
        std::string size = op.size == "tbyte"        ? "tword"
                           : op.size == "fword"      ? "far dword"
                           : op.size == "near dword" ? "dword"
                                                     : op.size;
        return (size.empty() ? "" : size + " ") + "[" + (op.seg.empty() ? "" : op.seg + ":") + inside + "]";
    }
    std::string size = op.size;
    if (op.size == "far") size = syntax == Syntax::gas ? "dword" : "far";
    if (op.size == "fword" && syntax == Syntax::ours) size = "far fword";
    return (size.empty() ? "" : size + " ptr ") + (op.seg.empty() ? "" : op.seg + ":") + "[" + inside + "]";
}

// The least CPU level the operand needs whatever the instruction: 32-bit
// registers and addresses and the segment registers FS and GS came with the 386.
inline int operand_level(const SampleOperand& op) {
    auto is32 = [](const std::string& w) {
        return w.size() == 3 && w[0] == 'e' && std::string("ax cx dx bx sp bp si di").find(w.substr(1)) != std::string::npos;
    };
    if (op.kind == SampleOperand::reg) return is32(op.text) || op.text == "fs" || op.text == "gs" ? 3 : 0;
    if (op.kind == SampleOperand::mem) {
        if (op.seg == "fs" || op.seg == "gs") return 3;
        for (const char* r : {"eax", "ebx", "ecx", "edx", "esi", "edi", "ebp", "esp"})
            if (op.address.find(r) != std::string::npos) return 3;
        if (is_offset32(op)) return 3;
        if (op.size == "fword") return 3;
    }
    if (op.kind == SampleOperand::imm && (op.value > 0xFFFF || op.value < -0x8000)) return 3;
    if (op.kind == SampleOperand::far && op.value > 0xFFFF) return 3;
    return 0;
}

}  // namespace opforge::workbench
