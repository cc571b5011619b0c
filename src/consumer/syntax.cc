#include "consumer/syntax.h"

#include <array>
#include <iterator>

#include "base/text_case.h"

namespace opforge::consumer {
namespace {

struct SizeWord {
    std::string_view word;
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

// The register names as views, so that a word is compared with each by its length
// first; the reader asks for every mnemonic of an include file whether it is one.
constexpr auto REGISTER_WORDS = [] {
    std::array<std::string_view, std::size(REGISTER_NAMES)> words{};
    for (size_t i = 0; i < words.size(); ++i) words[i] = REGISTER_NAMES[i].name;
    return words;
}();

const SizeWord* find_size(int size_bytes) {
    for (const SizeWord& s : SIZE_WORDS)
        if (s.size_bytes == size_bytes) return &s;
    return nullptr;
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
    for (size_t i = 0; i < word.size(); ++i) lower[i] = lower_char(word[i]);
    std::string_view w(lower, word.size());
    if (w == "db" || w == "dw" || w == "dd") return "a data word (db, dw, dd)";
    if (size_word_bytes(w) != SIZE_NONE) return "a size word";
    if (w == "ptr" || w == "short" || w == "near" || w == "far") return "a word before an operand (ptr, short, near, far)";
    for (std::string_view r : REGISTER_WORDS)
        if (w == r) return "a register name";
    // cr0 ... cr7, dr0 ... dr7, tr0 ... tr7 and st0 ... st7.
    std::string_view stem = w.substr(0, 2);
    bool stem_digit = w.size() == 3 && w[2] >= '0' && w[2] <= '7';
    if (stem_digit && (stem == "cr" || stem == "dr" || stem == "tr" || stem == "st")) return "a register name";
    return nullptr;
}

const char* size_word(int size_bytes) {
    const SizeWord* s = find_size(size_bytes);
    return s ? s->word.data() : "";
}

const char* size_ptr_words(int size_bytes) {
    const SizeWord* s = find_size(size_bytes);
    return s ? s->ptr_words : "";
}

const char* size_in_words(int size_bytes) {
    const SizeWord* s = find_size(size_bytes);
    return s ? s->in_words : "a doubleword";
}

}  // namespace opforge::consumer
