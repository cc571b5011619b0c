/*
 * Cuts text into words at blanks, line ends and commas and decodes each word's hex digits into
 * bytes. A plain word may hold many bytes, while a 0x word holds one. Bytes are appended as they
 * are decoded, so after a failure the vector still has those read before the bad digit.
 */
#include "consumer/disasm/hex_bytes.h"

#include "consumer/listing.h"

namespace opforge::consumer {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

// The bytes of one word, or false.
bool word_bytes(std::string_view word, std::vector<uint8_t>& bytes) {
    bool prefixed = word.size() > 2 && word[0] == '0' && (word[1] == 'x' || word[1] == 'X');
    if (prefixed) {
        word.remove_prefix(2);
        if (word.size() > 2) return false;
        // A single digit is enough after 0x: 0x7 gives 07h.
        if (word.size() == 1) {
            int digit = hex_digit_value(word[0]);
            if (digit < 0) return false;
            bytes.push_back(static_cast<uint8_t>(digit));
            return true;
        }
    }
    // Without 0x, digits must pair up: 0fb607 gives 0Fh, B6h, 07h, but a lone 7 is refused.
    if (word.size() % 2 != 0) return false;
    for (size_t i = 0; i < word.size(); i += 2) {
        int high = hex_digit_value(word[i]), low = hex_digit_value(word[i + 1]);
        if (high < 0 || low < 0) return false;
        bytes.push_back(static_cast<uint8_t>(high * 16 + low));
    }
    return true;
}

}  // namespace

bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad) {
    size_t at = 0;
    while (at < text.size()) {
        if (is_separator(text[at])) {
            ++at;
            continue;
        }
        size_t end = at;
        while (end < text.size() && !is_separator(text[end])) ++end;
        std::string_view word = text.substr(at, end - at);
        if (!word_bytes(word, bytes)) {
            bad = word;
            return false;
        }
        at = end;
    }
    return true;
}

}  // namespace opforge::consumer
