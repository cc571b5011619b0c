/*
 * Turns hexadecimal text into bytes one character at a time, keeping the state of the open word in
 * the reader between calls. A separator closes the word, which is judged only then, and clears
 * that state for the next. The end of a part closes nothing, so finish must follow the last take.
 */
#include "consumer/disasm/hex_bytes.h"

#include "consumer/listing.h"

namespace opforge::consumer {

namespace {

bool is_separator(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == ','; }

}  // namespace

void HexReader::take_char(char c, std::vector<uint8_t>& bytes) {
    if (length_++ < SHOWN) shown_ += c;
    if (bad_) return;
    int digit = hex_digit_value(c);
    // Drops the 0 already pending as a high digit, so that "0x0f" starts afresh after the x.
    if (length_ == 2 && !prefixed_ && shown_[0] == '0' && (c == 'x' || c == 'X')) {
        prefixed_ = true;
        pending_ = -1;
    } else if (digit < 0) {
        bad_ = true;
    } else if (prefixed_) {
        bad_ = ++digits_ > 2;
        pending_ = (pending_ < 0 ? 0 : pending_ * 16) + digit;
    } else if (pending_ < 0) {
        pending_ = digit;
    } else {
        // Stored before the word is judged: "0fb" leaves 0x0f in bytes though it then fails.
        bytes.push_back(static_cast<uint8_t>(pending_ * 16 + digit));
        pending_ = -1;
    }
}

bool HexReader::end_word(std::vector<uint8_t>& bytes, std::string& bad) {
    if (length_ == 0) return true;
    // "0x" alone and an odd count of paired digits are no bytes.
    bool whole = !bad_ && (prefixed_ ? digits_ > 0 : pending_ < 0);
    // Held until now because a second digit could still follow: "0xf" gives 15.
    if (whole && prefixed_) bytes.push_back(static_cast<uint8_t>(pending_));
    if (!whole) bad = shown_ + (length_ > SHOWN ? "..." : "");
    *this = HexReader();
    return whole;
}

bool HexReader::take(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad) {
    for (char c : text) {
        if (!is_separator(c))
            take_char(c, bytes);
        else if (!end_word(bytes, bad))
            return false;
    }
    return true;
}

bool parse_hex_bytes(std::string_view text, std::vector<uint8_t>& bytes, std::string& bad) {
    HexReader reader;
    return reader.take(text, bytes, bad) && reader.finish(bytes, bad);
}

}  // namespace opforge::consumer
