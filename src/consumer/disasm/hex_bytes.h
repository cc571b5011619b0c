// Bytes typed as hexadecimal text, as opforge-disasm takes them after -x or from
// standard input with -x -.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace opforge::consumer {

// Appends the bytes of text to bytes: words apart by blanks, tabs, line ends or
// commas, each either pairs of hexadecimal digits run together ("0fb607") or one
// byte after 0x ("0x0f", "0xf"), as disassemblers and C arrays write them. On a
// word that is neither, returns false with that word in bad (a long one cut to its
// first few dozen characters and "...").
bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad);

// The same for a text that comes in parts: a word may run on from one part into the
// next, and the bytes of a long word of pairs are given as its pairs come.
class HexReader {
public:
    // Takes the next part of the text; false with the word in bad as above.
    bool take(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad);
    // Ends the text, and with it the last word.
    bool finish(std::vector<uint8_t>& bytes, std::string& bad) { return end_word(bytes, bad); }

    // The characters of a bad word that its message shows.
    static constexpr size_t SHOWN = 40;

private:
    bool end_word(std::vector<uint8_t>& bytes, std::string& bad);
    void take_char(char c, std::vector<uint8_t>& bytes);

    size_t length_ = 0;     // characters of the word so far; 0 between words
    std::string shown_;     // its first SHOWN characters
    bool bad_ = false;      // it holds a character that no byte has
    bool prefixed_ = false; // it began with 0x: one byte of one or two digits follows
    int pending_ = -1;      // the high digit of a pair, or the value after 0x; -1: none
    int digits_ = 0;        // the digits after 0x
};

}  // namespace opforge::consumer
