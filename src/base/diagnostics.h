// Fatal errors and the text copies. Every error of a run is fatal: it is raised as a
// FatalError that carries the exact bytes the user sees on standard error, and only
// the program entry writes them and exits with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/line_position.h"

namespace opforge {

struct FatalError : std::exception {
    explicit FatalError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;  // complete, with its line end; may hold NUL bytes
};

// printf into a std::string; keeps NUL bytes that a "%c" writes.
std::string format(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
void append_format(std::string& out, const char* fmt, ...) __attribute__((format(printf, 2, 3)));

[[noreturn]] void fatal(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
[[noreturn]] void fatal_at_line(const LinePosition& line, const char* fmt, ...)
    __attribute__((format(printf, 2, 3)));
// "text: <system description>\n" for the error number of a failed call.
[[noreturn]] void fatal_system(const std::string& text, int error_number);
std::string system_error_message(const std::string& text, int error_number);

// The "Line %d of `%s':  " prefix of fatal_at_line and of the escape notice.
std::string line_prefix(const LinePosition& line);

// Size of the blocks that hold the text copies.
constexpr size_t ARENA_BLOCK = 4096;

// Text copies made by xalloc: kept until the arena goes away. Small copies share
// blocks of ARENA_BLOCK bytes; used counts what the last one holds.
struct Arena {
    std::vector<std::unique_ptr<char[]>> blocks;
    size_t used = 0;
};

// A block of size bytes that lives as long as the arena.
char* xalloc(Arena& arena, uint16_t size, const char* purpose);

}  // namespace opforge
