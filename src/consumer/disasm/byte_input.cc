#include "consumer/disasm/byte_input.h"

#include <algorithm>
#include <cstring>

namespace opforge::consumer {

bool ByteInput::open(const std::string& path, bool hex, std::string& error) {
    hex_ = hex;
    return input_.open(path, error);
}

bool ByteInput::read_hex(bool& at_end, std::string& error) {
    // Text blocks are read until one gives a byte: a block may hold only blanks or
    // the start of a word.
    size_t before = bytes_.size();
    std::string bad;
    while (bytes_.size() == before) {
        if (!input_.read_more(0, at_end, error)) return false;
        bool taken = at_end ? reader_.finish(bytes_, bad) : reader_.take({input_.data(), input_.size()}, bytes_, bad);
        if (!taken) {
            error = "standard input: bad hex `" + bad + "' (give each byte as two hexadecimal digits, with or without 0x)";
            return false;
        }
        if (at_end) break;
    }
    at_end = bytes_.size() == before;
    return true;
}

const uint8_t* ByteInput::data() const {
    return (hex_ ? bytes_.data() : reinterpret_cast<const uint8_t*>(input_.data())) + passed_;
}

size_t ByteInput::size() const { return (hex_ ? bytes_.size() : input_.size()) - passed_; }

bool ByteInput::read_more(size_t keep, bool& at_end, std::string& error) {
    passed_ = 0;
    if (!hex_) return input_.read_more(keep, at_end, error);
    // An empty vector may hold no storage at all: memmove is not given its null.
    if (keep != 0) std::memmove(bytes_.data(), bytes_.data() + bytes_.size() - keep, keep);
    bytes_.resize(keep);
    return read_hex(at_end, error);
}

bool ByteInput::hold(size_t count, bool& at_end, std::string& error) {
    while (size() < count && !at_end)
        if (!read_more(size(), at_end, error)) return false;
    return true;
}

bool ByteInput::pass(size_t count, bool& at_end, std::string& error) {
    while (count > size() && !at_end) {
        count -= size();
        if (!read_more(0, at_end, error)) return false;
    }
    passed_ += std::min(count, size());
    return true;
}

}  // namespace opforge::consumer
