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

}  // namespace

int size_word_bytes(std::string_view word) {
    if (word == "tword") return SIZE_TBYTE;  // NASM's word for it
    for (const SizeWord& s : SIZE_WORDS)
        if (word == s.word) return s.size_bytes;
    return SIZE_NONE;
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

void append_number(std::string& out, uint64_t value) {
    if (value < 10) {
        out += static_cast<char>('0' + value);
        return;
    }
    char digits[20];
    char* p = digits;
    if (value <= 0xFFFFFFFFu) {
        // The listing writes one for nearly every operand: the digits go out in pairs.
        auto word = static_cast<uint32_t>(value);
        if (word >> (32 - __builtin_clz(word) - 1) / 4 * 4 >= 10) *p++ = '0';
        p = write_hex(p, word, 1, false);
    } else {
        int shift = 60;
        while ((value >> shift & 15) == 0) shift -= 4;
        if ((value >> shift & 15) >= 10) *p++ = '0';
        for (; shift >= 0; shift -= 4) *p++ = "0123456789abcdef"[value >> shift & 15];
    }
    *p++ = 'h';
    out.append(digits, static_cast<size_t>(p - digits));
}

std::string number_text(int64_t value) {
    std::string text = value < 0 ? "-" : "";
    append_number(text, value < 0 ? 0ULL - static_cast<uint64_t>(value) : static_cast<uint64_t>(value));
    return text;
}

}  // namespace opforge::consumer
