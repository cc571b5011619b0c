/*
 * Builds the text of errors and notices and hands out memory for text copies. The printf-style
 * functions pass their argument lists to one helper, which appends to a string. xalloc cuts small
 * copies from a shared block, and running out of memory there ends in a FatalError.
 */
#include "base/diagnostics.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>

#include "base/platform.h"

namespace opforge {
namespace {

void append_vformat(std::string& out, const char* fmt, va_list args) {
    va_list copy;
    // The first pass uses up its list, so it gets a copy and args stays fresh for the second.
    va_copy(copy, args);
    char small[256];
    int len = std::vsnprintf(small, sizeof small, fmt, copy);
    va_end(copy);
    if (len < 0) return;
    // len excludes the NUL: 255 characters fit, 256 are formatted again below.
    if (static_cast<size_t>(len) < sizeof small) {
        out.append(small, static_cast<size_t>(len));
        return;
    }
    size_t old = out.size();
    // The extra byte takes vsnprintf's NUL and is dropped afterwards.
    out.resize(old + static_cast<size_t>(len) + 1);
    std::vsnprintf(&out[old], static_cast<size_t>(len) + 1, fmt, args);
    out.resize(old + static_cast<size_t>(len));
}

}  // namespace

std::string format(const char* fmt, ...) {
    std::string out;
    va_list args;
    va_start(args, fmt);
    append_vformat(out, fmt, args);
    va_end(args);
    return out;
}

void append_format(std::string& out, const char* fmt, ...) {
    va_list args;
    va_start(args, fmt);
    append_vformat(out, fmt, args);
    va_end(args);
}

std::string line_prefix(const LinePosition& line) {
    // "Line %d of `%s':  " with a line number of any size.
    return "Line " + std::to_string(line.lineno) + " of `" + line.curfile + "':  ";
}

// A pointer, since va_start must not name a reference parameter.
std::string message_text(const Message* message, ...) {
    std::string text;
    va_list args;
    va_start(args, message);
    append_vformat(text, message->format, args);
    va_end(args);
    return text;
}

std::string system_error_text(const std::string& text, int error_number) {
    return text + ": " + error_text(error_number) + "\n";
}

char* xalloc(Arena& arena, uint16_t size, const char* purpose) {
    try {
        if (size > ARENA_BLOCK / 4) {
            // A large copy gets a block of its own, placed before the current one.
            auto block = std::make_unique<char[]>(size);
            // Taken before the move, which leaves block null.
            char* copy = block.get();
            arena.blocks.insert(arena.blocks.empty() ? arena.blocks.end() : arena.blocks.end() - 1, std::move(block));
            return copy;
        }
        // With 4000 bytes used, a copy of 100 starts a new block.
        if (arena.blocks.empty() || arena.used + size > ARENA_BLOCK) {
            arena.blocks.push_back(std::make_unique<char[]>(ARENA_BLOCK));
            arena.used = 0;
        }
    } catch (const std::bad_alloc&) {
        fatal<message::no_memory_for_copy>(static_cast<unsigned>(size), purpose);
    }
    // Copies are packed without alignment, so they suit only character data.
    char* copy = arena.blocks.back().get() + arena.used;
    arena.used += size;
    return copy;
}

}  // namespace opforge
