// The bytes that opforge-disasm lists, read in blocks as they come: the raw bytes of
// its input file or of standard input, or the bytes that the hexadecimal text of
// standard input gives (-x -), so that no input is ever held whole.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "consumer/disasm/hex_bytes.h"
#include "consumer/program_input.h"

namespace opforge::consumer {

class ByteInput {
public:
    // Opens the file at path (standard input when path is empty or "-"); hex: its text
    // is hexadecimal, as after -x. On failure returns false with "NAME: reason".
    bool open(const std::string& path, bool hex, std::string& error);

    // Keeps the last keep bytes of the held ones and appends the next bytes that the
    // input gives, at least one unless at_end is set. On failure (also a word of the
    // hexadecimal text that is no byte) returns false with "NAME: reason".
    bool read_more(size_t keep, bool& at_end, std::string& error);

    // Reads until at least count bytes are held, or the input ends (at_end, which
    // the caller starts as false and these calls carry on).
    bool hold(size_t count, bool& at_end, std::string& error);

    // Reads past the first count bytes of the input (fewer when it ends first) and
    // holds nothing of them; it reads no more than those need.
    bool pass(size_t count, bool& at_end, std::string& error);

    const uint8_t* data() const;
    size_t size() const;

private:
    bool read_hex(bool& at_end, std::string& error);

    ProgramInput input_;
    bool hex_ = false;
    HexReader reader_;
    std::vector<uint8_t> bytes_;  // the bytes of the hexadecimal text held
    size_t passed_ = 0;           // held bytes at the front that were read past
};

}  // namespace opforge::consumer
