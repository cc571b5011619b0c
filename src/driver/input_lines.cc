/*
 * Cuts input text into NUL-terminated lines in gen.linebuf and resolves the one- or two-character
 * keys found in them to entries of keytab. Opening an input resets the line counter; every
 * read_line call moves in.pos on and overwrites linebuf, so a cursor into one line is useless
 * after the next call. index_key and find_key share key_index, a hash table with linear probing,
 * and must walk it in the same way.
 */
#include "driver/input_lines.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <new>

#include "driver/diagnostics.h"
#include "driver/platform.h"

namespace opforge {

// One piece holds at most this many characters, the line end included.
constexpr size_t MAX_PIECE = LINEBUF_SIZE - 1;

InputFile input_from_bytes(Generator& gen, const char* name, std::string_view bytes) {
    InputFile in;
    in.name = name;
    in.text = dos_text(bytes);
    gen.curfile = name;
    gen.lineno = 0;
    return in;
}

InputFile open_input(Generator& gen, const char* name) {
    // A file too large for memory is a read that failed, not a crash.
    try {
        std::string bytes;
        if (int err = read_file_bytes(name, bytes)) fatal_system(name, err);
        return input_from_bytes(gen, name, bytes);
    } catch (const std::bad_alloc&) {
        fatal_system(name, ENOMEM);
    }
}

bool read_line(Generator& gen, InputFile& in) {
    for (;;) {
        if (in.pos >= in.text.size()) return false;
        // Looking no further than MAX_PIECE keeps the copy and its closing NUL inside linebuf.
        size_t room = std::min(MAX_PIECE, in.text.size() - in.pos);
        const char* start = in.text.data() + in.pos;
        const void* newline = std::memchr(start, '\n', room);
        size_t piece = newline ? static_cast<const char*>(newline) - start + 1 : room;
        in.pos += piece;
        ++gen.lineno;
        if (start[0] == '#') continue;
        // The newline is also missing when the text stops without one, so such a last line is
        // refused here however short it is.
        if (!newline) fatal_at_line(gen, "too long.");
        // The line end is not copied: for "ab\r\n" piece is 4, len becomes 3 and then 2.
        size_t len = piece - 1;
        if (len > 0 && start[len - 1] == '\r') --len;
        std::memcpy(gen.linebuf, start, len);
        gen.linebuf[len] = '\0';
        // A NUL byte inside the line ends its text, as it would in any C string.
        if (gen.linebuf[0] == '\0') continue;
        return true;
    }
}

const char* skip_blanks(const char* p) {
    while (*p == ' ' || *p == '\t') ++p;
    return p;
}

bool is_key_terminator(char c) { return c == '\0' || c == ' ' || c == '\t' || c == ';'; }

// Testing the terminators from left to right never reads past the NUL. "A" gives 41h and "AB"
// gives 41h * 256 + 42h = 4142h; the cursor is left on the terminator.
uint16_t get_key(const Generator& gen, const char*& cursor) {
    const unsigned char* p = reinterpret_cast<const unsigned char*>(cursor);
    if (is_key_terminator(cursor[0])) fatal_at_line(gen, "key expected");
    if (is_key_terminator(cursor[1])) {
        cursor += 1;
        return p[0];
    }
    if (is_key_terminator(cursor[2])) {
        cursor += 2;
        return static_cast<uint16_t>(p[0] * 256 + p[1]);
    }
    fatal_at_line(gen, "key too long");
}

namespace {

// The mask needs KEY_INDEX_SIZE to be a power of two. The product of a 16-bit key and 40503 still
// fits in 32 bits.
unsigned key_hash(uint16_t key) { return ((key * 40503u) >> 8) & (KEY_INDEX_SIZE - 1); }

}  // namespace

// The slot's key must be set before this call. Places hold slot + 1 so that 0 can mean free, and
// the probing relies on a free place being left.
void index_key(Generator& gen, int slot) {
    uint16_t key = gen.keytab[slot].key;
    for (unsigned h = key_hash(key);; h = (h + 1) & (KEY_INDEX_SIZE - 1)) {
        uint8_t& place = gen.key_index[h];
        if (place == 0) {
            place = static_cast<uint8_t>(slot + 1);
            return;
        }
        if (gen.keytab[place - 1].key == key) return;  // the first definition stays
    }
}

const KeyEntry* find_key(const Generator& gen, uint16_t key) {
    for (unsigned h = key_hash(key); gen.key_index[h] != 0; h = (h + 1) & (KEY_INDEX_SIZE - 1)) {
        const KeyEntry& entry = gen.keytab[gen.key_index[h] - 1];
        if (entry.key == key) return &entry;
    }
    fatal_at_line(gen, "can't find key %c%c", key / 256, key % 256);
}

}  // namespace opforge
