/*
 * Feeds an input through one reused buffer and cuts it into lines without copying them. The caller
 * reads more first, then takes held lines until there are none, and repeats until the end is
 * reported. A part line left over is moved to the front of the buffer before the next block is put
 * behind it. The lines handed out point into that buffer, so they hold only until the next read.
 */
#include "consumer/program_input.h"

#include <cstring>

namespace opforge::consumer {
namespace {

bool is_standard_input(const std::string& path) { return path.empty() || path == "-"; }

std::string input_name(const std::string& path) { return is_standard_input(path) ? "standard input" : path; }

}  // namespace

ProgramInput::~ProgramInput() {
    if (owned_) close_input_file(handle_);
}

bool ProgramInput::open(const std::string& path, std::string& error) {
    name_ = input_name(path);
    if (is_standard_input(path)) {
        handle_ = standard_input();
        return true;
    }
    // A named pipe is listed or assembled as its bytes come, as standard input is.
    if (int number = open_input_file(path.c_str(), handle_, true)) {
        error = name_ + ": " + error_text(number);
        return false;
    }
    owned_ = true;
    return true;
}

bool ProgramInput::read_more(size_t keep, bool& at_end, std::string& error) {
    // The tail can overlap its new place, hence memmove; keep must not exceed size_. With 10 of
    // 65536 bytes kept, the next block lands at offset 10 and the buffer grows to 65546.
    if (keep > 0) std::memmove(buffer_.data(), buffer_.data() + size_ - keep, keep);
    if (buffer_.size() < keep + BLOCK) buffer_.resize(keep + BLOCK);
    size_t got = 0;
    if (int number = read_input_block(handle_, buffer_.data() + keep, BLOCK, got)) {
        error = name_ + ": " + error_text(number);
        return false;
    }
    size_ = keep + got;
    at_end = got == 0;
    return true;
}

bool ProgramLines::next_held(std::string_view& line, bool& cut) {
    size_t size = input_.size();
    if (passing_cut_) {
        const void* newline = std::memchr(input_.data() + taken_, '\n', size - taken_);
        taken_ = newline ? static_cast<size_t>(static_cast<const char*>(newline) - input_.data()) + 1 : size;
        passing_cut_ = newline == nullptr;
        if (passing_cut_) return false;
    }
    if (taken_ >= size) return false;
    const char* start = input_.data() + taken_;
    const void* newline = std::memchr(start, '\n', size - taken_);
    size_t length = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) : size - taken_;
    // With longest_ 4 and abcdef held without an LF, abcd goes out at once, taken_ passes all six
    // bytes and the next call skips up to the LF.
    cut = length > longest_;
    if (cut) {
        line = std::string_view(start, longest_);
        taken_ += newline ? length + 1 : length;
        passing_cut_ = newline == nullptr;
        return true;
    }
    if (newline == nullptr && !at_end_) return false;
    line = std::string_view(start, length);
    taken_ += length + (newline ? 1 : 0);
    return true;
}

bool ProgramLines::read_more(bool& at_end, std::string& error) {
    size_t keep = input_.size() - taken_;
    if (!input_.read_more(keep, at_end, error)) return false;
    taken_ = 0;
    at_end_ = at_end;
    return true;
}

}  // namespace opforge::consumer
