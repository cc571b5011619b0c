#include "consumer/syntax.h"

#include "base/text_buffer.h"

namespace opforge::consumer {
namespace {

struct SizeWord {
    const char* word;
    int size_bytes;
    const char* ptr_words;
    const char* in_words;
};

constexpr SizeWord SIZE_WORDS[] = {
    {"byte", SIZE_BYTE, "byte ptr ", "a byte"},
    {"word", SIZE_WORD, "word ptr ", "a word"},
    {"dword", SIZE_DWORD, "dword ptr ", "a doubleword"},
    {"fword", SIZE_FWORD, "fword ptr ", "a far pointer"},
    {"qword", SIZE_QWORD, "qword ptr ", "a quadword"},
    {"tbyte", SIZE_TBYTE, "tbyte ptr ", "ten bytes"},
};

const SizeWord* find_size(int size_bytes) {
    for (const SizeWord& s : SIZE_WORDS)
        if (s.size_bytes == size_bytes) return &s;
    return nullptr;
}

// The radix a letter after the digits gives, or 0 for none.
int suffix_radix(char c, bool radix_letters) {
    switch (c) {
    case 'h':
    case 'H': return 16;
    case 'b':
    case 'B': return radix_letters ? 2 : 0;
    case 'o':
    case 'O':
    case 'q':
    case 'Q': return radix_letters ? 8 : 0;
    case 'd':
    case 'D': return radix_letters ? 10 : 0;
    default: return 0;
    }
}

}  // namespace

const char* const CPU_NAMES[] = {"8086", "186", "286", "386", "486", "586", "686"};

const char* cpu_name(int cpu_level) { return cpu_level >= CPU_8086 && cpu_level <= CPU_686 ? CPU_NAMES[cpu_level] : "?"; }

bool read_cpu_name(std::string_view name, int& cpu_level) {
    for (int level = CPU_8086; level <= CPU_686; ++level) {
        if (name == CPU_NAMES[level]) {
            cpu_level = level;
            return true;
        }
    }
    return false;
}

int size_word_bytes(std::string_view word) {
    if (word == "tword") return SIZE_TBYTE;  // NASM's word for it
    for (const SizeWord& s : SIZE_WORDS)
        if (word == s.word) return s.size_bytes;
    return SIZE_NONE;
}

const char* reserved_word_kind(std::string_view word) {
    if (word.size() > 5) return nullptr;  // no reserved word is longer than "dword"
    char lower[6] = {};
    for (size_t i = 0; i < word.size(); ++i)
        lower[i] = word[i] >= 'A' && word[i] <= 'Z' ? static_cast<char>(word[i] - 'A' + 'a') : word[i];
    std::string_view w(lower, word.size());
    if (w == "db" || w == "dw" || w == "dd") return "a data word (db, dw, dd)";
    if (size_word_bytes(w) != SIZE_NONE) return "a size word";
    if (w == "ptr" || w == "short" || w == "near" || w == "far") return "a word before an operand (ptr, short, near, far)";
    for (const RegisterName& r : REGISTER_NAMES)
        if (w == r.name) return "a register name";
    // cr0 ... cr7, dr0 ... dr7, tr0 ... tr7 and st0 ... st7.
    std::string_view stem = w.substr(0, 2);
    bool stem_digit = w.size() == 3 && w[2] >= '0' && w[2] <= '7';
    if (stem_digit && (stem == "cr" || stem == "dr" || stem == "tr" || stem == "st")) return "a register name";
    return nullptr;
}

const char* size_ptr_words(int size_bytes) {
    const SizeWord* s = find_size(size_bytes);
    return s ? s->ptr_words : "";
}

const char* size_in_words(int size_bytes) {
    const SizeWord* s = find_size(size_bytes);
    return s ? s->in_words : "a doubleword";
}

int hex_digit_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

NumberRead read_number(std::string_view text, NumberSyntax syntax, uint64_t max) {
    NumberRead read;
    read.radix = syntax.plain_radix;
    std::string_view digits = text;
    if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
        digits.remove_prefix(2);
        read.radix = 16;
    } else if (digits.size() > 1) {
        if (int radix = suffix_radix(digits.back(), syntax.radix_letters); radix != 0) {
            digits.remove_suffix(1);
            read.radix = radix;
        }
    }
    read.digit_count = digits.size();
    if (digits.empty()) return read;
    const auto radix = static_cast<uint64_t>(read.radix);
    for (char c : digits) {
        int digit = hex_digit_value(c);
        if (digit < 0 || digit >= read.radix) {
            read.fault = digit < 0 ? NumberRead::Fault::not_a_digit : NumberRead::Fault::digit_beyond_radix;
            return read;
        }
        uint64_t next = 0;
        if (__builtin_mul_overflow(read.value, radix, &next) ||
            __builtin_add_overflow(next, static_cast<uint64_t>(digit), &next) || next > max) {
            read.fault = NumberRead::Fault::too_large;
            return read;
        }
        read.value = next;
    }
    read.fault = NumberRead::Fault::none;
    return read;
}

char* write_number(char* p, uint64_t value) {
    if (value < 10) {
        *p = static_cast<char>('0' + value);
        return p + 1;
    }
    if (value <= 0xFFFFFFFFu) {
        // The listing writes one for nearly every operand: the digits go out in pairs.
        auto word = static_cast<uint32_t>(value);
        int digits = (32 - __builtin_clz(word) + 3) / 4;
        if (word >> (4 * digits - 4) >= 10) *p++ = '0';
        p = write_hex(p, word, digits, false);
    } else {
        int shift = 60;
        while ((value >> shift & 15) == 0) shift -= 4;
        if ((value >> shift & 15) >= 10) *p++ = '0';
        for (; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[value >> shift & 15];
    }
    *p++ = 'h';
    return p;
}

void append_number(std::string& out, uint64_t value) {
    char digits[MAX_NUMBER_TEXT];
    out.append(digits, static_cast<size_t>(write_number(digits, value) - digits));
}

std::string number_text(int64_t value) {
    std::string text = value < 0 ? "-" : "";
    append_number(text, value < 0 ? 0ULL - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    return text;
}

}  // namespace opforge::consumer
