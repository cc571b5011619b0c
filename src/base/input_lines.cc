#include "base/input_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "base/diagnostics.h"
#include "base/platform.h"

namespace opforge {

// One piece holds at most this many characters, the line end included.
constexpr size_t MAX_PIECE = LINEBUF_SIZE - 1;

InputFile input_from_bytes(LinePosition& line, const char* name, std::string_view bytes) {
    InputFile in;
    in.name = name;
    in.text = dos_text(bytes);
    line.curfile = name;
    line.lineno = 0;
    return in;
}

InputFile open_input(LinePosition& line, const char* name) {
    // A file too large for memory is a read that failed, not a crash.
    try {
        std::string bytes;
        if (int err = read_file_bytes(name, bytes)) fatal_system(name, err);
        return input_from_bytes(line, name, bytes);
    } catch (const std::bad_alloc&) {
        fatal_system(name, ENOMEM);
    }
}

bool read_line(LinePosition& line, InputFile& in) {
    for (;;) {
        if (in.pos >= in.text.size()) return false;
        size_t room = std::min(MAX_PIECE, in.text.size() - in.pos);
        const char* start = in.text.data() + in.pos;
        const void* newline = std::memchr(start, '\n', room);
        size_t piece = newline ? static_cast<const char*>(newline) - start + 1 : room;
        in.pos += piece;
        ++line.lineno;
        if (start[0] == '#') continue;
        if (!newline) fatal_at_line(line, "too long.");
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
    if (is_key_terminator(cursor[0])) fatal_at_line(line, "key expected");
    if (is_key_terminator(cursor[1])) {
        cursor += 1;
        return p[0];
    }
    if (is_key_terminator(cursor[2])) {
        cursor += 2;
        return static_cast<uint16_t>(p[0] * 256 + p[1]);
    }
    fatal_at_line(line, "key too long");
}

}  // namespace opforge
