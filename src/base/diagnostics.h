// Fatal errors, notices and the text copies. Every error of a run is fatal: it is
// raised as a FatalError that carries the exact bytes the user sees on standard
// error, and only the program entry writes them and exits with status 1.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "base/line_position.h"
#include "base/messages.h"

namespace opforge {

struct FatalError : std::exception {
    explicit FatalError(std::string text) : message(std::move(text)) {}
    const char* what() const noexcept override { return message.c_str(); }
    std::string message;  // complete, with its line end; may hold NUL bytes
};

// The formats are C99's on every platform; MinGW builds take its conforming printf
// (__USE_MINGW_ANSI_STDIO) rather than the one of the old Windows C runtime.
#ifdef __MINGW32__
#define OPFORGE_PRINTF(fmt, first) __attribute__((format(gnu_printf, fmt, first)))
#else
#define OPFORGE_PRINTF(fmt, first) __attribute__((format(printf, fmt, first)))
#endif

// printf into a std::string; keeps NUL bytes that a "%c" writes.
std::string format(const char* fmt, ...) OPFORGE_PRINTF(1, 2);
void append_format(std::string& out, const char* fmt, ...) OPFORGE_PRINTF(2, 3);

// The "Line %d of `%s':  " prefix of fatal_at_line and of the line's notices.
std::string line_prefix(const LinePosition& line);

// The message's format filled with the arguments (passed as printf takes them).
std::string message_text(const Message* message, ...);

// Whether the arguments fit the conversions of a message's format as printf reads
// them, so that a wrong argument is found when the program is compiled.
struct Conversion {
    char kind = 0;  // 0 when the format has no such conversion
    bool wide = false;  // %lu
};

consteval Conversion conversion_at(const char* format, size_t index) {
    for (const char* p = format; *p; ++p) {
        if (*p != '%') continue;
        ++p;
        while (*p >= '0' && *p <= '9') ++p;
        Conversion conversion;
        if (*p == 'l') {
            conversion.wide = true;
            ++p;
        }
        conversion.kind = *p;
        if (index-- == 0) return conversion;
    }
    return {};
}

template <class Arg>
consteval bool fits(Conversion conversion) {
    using T = std::decay_t<Arg>;
    if (conversion.kind == 's') return std::is_convertible_v<T, const char*>;
    if (std::string_view("cduxX").find(conversion.kind) == std::string_view::npos) return false;
    if (!std::is_integral_v<T> || std::is_same_v<T, bool>) return false;
    return conversion.wide ? sizeof(T) == sizeof(long) : sizeof(T) <= sizeof(int);
}

template <const Message& M, class... Args>
consteval bool arguments_fit() {
    if (conversion_at(M.format, sizeof...(Args)).kind != 0) return false;
    size_t index = 0;
    return (fits<Args>(conversion_at(M.format, index++)) && ...);
}

// The reporters: each raises or makes the text of a message declared in messages.h,
// which names the reporter it belongs to.

// Ends the run with the message and a line end, also after a message that ends in one.
template <const Message& M, class... Args>
[[noreturn]] void fatal(const Args&... args) {
    static_assert(M.reporter == Reporter::plain, "the message is not reported by fatal");
    static_assert(arguments_fit<M, Args...>(), "the arguments do not fit the message's format");
    throw FatalError(message_text(&M, args...) + '\n');
}

// The same after the prefix of the current line.
template <const Message& M, class... Args>
[[noreturn]] void fatal_at_line(const LinePosition& line, const Args&... args) {
    static_assert(M.reporter == Reporter::at_line, "the message is not reported by fatal_at_line");
    static_assert(arguments_fit<M, Args...>(), "the arguments do not fit the message's format");
    throw FatalError(line_prefix(line) + message_text(&M, args...) + '\n');
}

// The text of a notice, which goes to standard error without ending the run.
template <const Message& M, class... Args>
std::string notice(const Args&... args) {
    static_assert(M.reporter == Reporter::notice, "the message is no notice without a line");
    static_assert(arguments_fit<M, Args...>(), "the arguments do not fit the message's format");
    return message_text(&M, args...);
}

template <const Message& M, class... Args>
std::string notice_at_line(const LinePosition& line, const Args&... args) {
    static_assert(M.reporter == Reporter::notice_at_line, "the message is no notice of a line");
    static_assert(arguments_fit<M, Args...>(), "the arguments do not fit the message's format");
    return line_prefix(line) + message_text(&M, args...);
}

// "text: <system description>\n" for the error number of a failed call.
std::string system_error_text(const std::string& text, int error_number);

template <const Message& M, class... Args>
std::string system_error_message(int error_number, const Args&... args) {
    static_assert(M.reporter == Reporter::system, "the message is no system-error message");
    static_assert(arguments_fit<M, Args...>(), "the arguments do not fit the message's format");
    return system_error_text(message_text(&M, args...), error_number);
}

template <const Message& M, class... Args>
[[noreturn]] void fatal_system(int error_number, const Args&... args) {
    throw FatalError(system_error_message<M>(error_number, args...));
}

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
