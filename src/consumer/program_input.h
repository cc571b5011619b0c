// The input of opforge-disasm and opforge-asm, read alike by both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "base/platform.h"

namespace opforge::consumer {

// The input read in blocks as it comes, so that a program's memory does not grow with
// its input and a pipe is answered while it is still open: the file at path, or
// standard input when path is empty or "-", in binary; a named pipe given as the
// file is read as its bytes come, as standard input is.
class ProgramInput {
public:
    // The bytes read at a time.
    static constexpr size_t BLOCK = 1 << 16;

    ProgramInput() = default;
    ProgramInput(const ProgramInput&) = delete;
    ProgramInput& operator=(const ProgramInput&) = delete;
    ~ProgramInput();

    // Opens the input; on failure returns false with "NAME: reason" in error.
    bool open(const std::string& path, std::string& error);

    // Keeps the last keep bytes of the held ones and appends the next block that the
    // input gives (a pipe gives what has been written to it so far, at least a byte);
    // at_end is set when nothing more comes. On failure returns false with
    // "NAME: reason" in error.
    bool read_more(size_t keep, bool& at_end, std::string& error);

    // The bytes held: the kept ones, then the block read last.
    const char* data() const { return buffer_.data(); }
    size_t size() const { return size_; }

private:
    InputHandle handle_;
    bool owned_ = false;  // a file opened here, not standard input
    std::string name_;
    std::vector<char> buffer_;
    size_t size_ = 0;
};

// The lines of a ProgramInput as they come, without their LF (a CR before it stays):
// the lines held are taken before more is read. A line longer than longest is
// handed out cut to its first longest bytes, as soon as that many are held, and
// the rest of it is read past, so that the memory stays the same for any input.
class ProgramLines {
public:
    explicit ProgramLines(ProgramInput& input, size_t longest = SIZE_MAX) : input_(input), longest_(longest) {}

    // The next whole line held, or false when the held bytes end without an LF; cut
    // tells a line cut to its first longest bytes.
    bool next_held(std::string_view& line, bool& cut);

    // Reads more of the input, keeping the part line; false with error on failure.
    // When at_end is set, the last line (with no LF after it) is held as whole.
    bool read_more(bool& at_end, std::string& error);

private:
    ProgramInput& input_;
    size_t longest_;
    size_t taken_ = 0;  // the held bytes before taken_ are lines handed out
    bool at_end_ = false;
    bool passing_cut_ = false;  // the bytes up to the next LF are the rest of a cut line
};

}  // namespace opforge::consumer
