#include "base/input_lines.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <utility>

#include "base/diagnostics.h"
#include "base/platform.h"

namespace opforge {

// One piece holds at most this many characters, the line end included.
constexpr size_t MAX_PIECE = LINEBUF_SIZE - 1;
// The bytes taken from the file at a time; the block also keeps the unread rest of
// the previous one (less than a piece) and the slot of a held CR.
constexpr size_t RAW_BLOCK = 65536;
constexpr size_t TEXT_BLOCK = MAX_PIECE + 1 + RAW_BLOCK;

InputFile::InputFile(InputFile&& other) noexcept
    : name(other.name),
      file(std::exchange(other.file, InputHandle{})),
      bytes(other.bytes),
      text(std::move(other.text)),
      pos(other.pos),
      end(other.end),
      at_end(other.at_end),
      cr_held(other.cr_held) {}

InputFile::~InputFile() { close_input_file(file); }

namespace {

InputFile start_input(LinePosition& line, const char* name) {
    InputFile in;
    in.name = name;
    // Too little memory for the block is a read that failed, not a crash.
    try {
        in.text.reset(new char[TEXT_BLOCK]);
    } catch (const std::bad_alloc&) {
        fatal_system<message::input_unreadable>(NO_MEMORY_ERROR, name);
    }
    line.curfile = name;
    line.lineno = 0;
    return in;
}

size_t take_bytes(InputFile& in, char* raw, size_t room) {
    if (in.file.fd < 0) {
        size_t got = std::min(room, in.bytes.size());
        std::memcpy(raw, in.bytes.data(), got);
        in.bytes.remove_prefix(got);
        return got;
    }
    size_t got = 0;
    if (int err = read_input_block(in.file, raw, room, got)) fatal_system<message::input_unreadable>(err, in.name);
    return got;
}

// Moves the unread text to the start of the block and appends the next bytes as text.
void refill(InputFile& in) {
    char* text = in.text.get();
    size_t kept = in.end - in.pos;
    std::memmove(text, text + in.pos, kept);
    in.pos = 0;
    char* raw = text + kept + 1;
    size_t got = take_bytes(in, raw, TEXT_BLOCK - kept - 1);
    if (got == 0) in.at_end = true;
    in.end = kept + dos_text_block(raw, got, text + kept, in.cr_held, in.at_end);
}

}  // namespace

InputFile input_from_bytes(LinePosition& line, const char* name, std::string_view bytes) {
    InputFile in = start_input(line, name);
    in.bytes = bytes;
    return in;
}

InputFile open_input(LinePosition& line, const char* name) {
    InputFile in = start_input(line, name);
    if (int err = open_input_file(name, in.file)) fatal_system<message::input_unreadable>(err, name);
    return in;
}

bool read_line(LinePosition& line, InputFile& in) {
    for (;;) {
        size_t avail = in.end - in.pos;
        const char* start = in.text.get() + in.pos;
        const void* newline = std::memchr(start, '\n', std::min(MAX_PIECE, avail));
        // A piece is cut only from text that holds its line end or a whole piece.
        if (!newline && avail < MAX_PIECE && !in.at_end) {
            refill(in);
            continue;
        }
        if (avail == 0) return false;
        size_t piece = newline ? static_cast<size_t>(static_cast<const char*>(newline) - start) + 1 : std::min(MAX_PIECE, avail);
        in.pos += piece;
        ++line.lineno;
        if (start[0] == '#') continue;
        if (!newline) fatal_at_line<message::line_too_long>(line);
        size_t len = piece - 1;
        if (len > 0 && start[len - 1] == '\r') --len;
        std::memcpy(line.linebuf, start, len);
        line.linebuf[len] = '\0';
        // A NUL byte inside the line ends its text, as it would in any C string.
        if (line.linebuf[0] == '\0') continue;
        return true;
    }
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool is_key_terminator(char c) { return c == '\0' || c == ' ' || c == '\t' || c == ';'; }

uint16_t get_key(const LinePosition& line, const char*& cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    if (is_key_terminator(cursor[0])) fatal_at_line<message::key_expected>(line);
    if (is_key_terminator(cursor[1])) {
        cursor += 1;
        return p[0];
    }
    if (is_key_terminator(cursor[2])) {
        cursor += 2;
        return static_cast<uint16_t>(p[0] * 256 + p[1]);
    }
    fatal_at_line<message::key_too_long>(line);
}

}  // namespace opforge
