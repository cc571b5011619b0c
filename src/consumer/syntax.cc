/*
 * Looks up size words and reserved words in small constant tables. Size lookups scan one table in
 * either direction, from word to bytes or from bytes to the phrases for a listing or message.
 * Reserved words are compared as packed numbers whose tables are built at compile time. That
 * packing folds case, while the lookup from a size word to its bytes compares the text itself and
 * so matches lower case only.
 */
#include "consumer/syntax.h"

#include <algorithm>
#include <array>
#include <cstdint>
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

// Sorted, so that a word is looked up in a few comparisons.
constexpr auto REGISTER_KEYS = [] {
    std::array<uint64_t, std::size(REGISTER_NAMES)> keys{};
    for (size_t i = 0; i < keys.size(); ++i) keys[i] = word_key(REGISTER_NAMES[i].name);
    // Only this copy is sorted: REGISTER_NAMES has to stay in class and number order, because
    // register_name indexes it.
    std::sort(keys.begin(), keys.end());
    return keys;
}();

constexpr auto SIZE_KEYS = [] {
    // The extra slot 0 holds tword, so byte lands in slot 1 and tbyte in slot 6.
    std::array<uint64_t, std::size(SIZE_WORDS) + 1> keys{word_key("tword")};  // NASM's word for tbyte
    for (size_t i = 0; i < std::size(SIZE_WORDS); ++i) keys[i + 1] = word_key(SIZE_WORDS[i].word);
    return keys;
}();

constexpr uint64_t DATA_KEYS[] = {word_key("db"), word_key("dw"), word_key("dd")};
constexpr uint64_t OPERAND_WORD_KEYS[] = {word_key("ptr"), word_key("short"), word_key("near"), word_key("far")};

template <class Keys>
bool key_in(uint64_t key, const Keys& keys) {
    for (uint64_t k : keys)
        if (k == key) return true;
    return false;
}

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

const char* reserved_word_kind(std::string_view word) {
    if (word.size() > 5) return nullptr;  // no reserved word is longer than "dword"
    // At five letters or fewer the key holds the whole word and its length, so equal keys mean the
    // same word in either case.
    uint64_t key = word_key(word);
    if (key_in(key, DATA_KEYS)) return "a data word (db, dw, dd)";
    if (key_in(key, SIZE_KEYS)) return "a size word";
    if (key_in(key, OPERAND_WORD_KEYS)) return "a word before an operand (ptr, short, near, far)";
    if (std::binary_search(REGISTER_KEYS.begin(), REGISTER_KEYS.end(), key)) return "a register name";
    // cr0 ... cr7, dr0 ... dr7, tr0 ... tr7 and st0 ... st7.
    bool stem_digit = word.size() == 3 && word[2] >= '0' && word[2] <= '7';
    // ST7 passes by its stem and digit, cr8 fails on the digit, and plain st was already found
    // among the register keys.
    uint64_t stem = word_key(word.substr(0, 2));
    if (stem_digit && (stem == word_key("cr") || stem == word_key("dr") || stem == word_key("tr") || stem == word_key("st")))
        return "a register name";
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
    // Unlike size_word and size_ptr_words this falls back to a real phrase, so SIZE_NONE also
    // gives "a doubleword".
    return s ? s->in_words : "a doubleword";
}

}  // namespace opforge::consumer
