// What every fuzz target asserts about one run: it succeeded, or it ended with exactly
// one of the program's own messages; notices are the program's own; a fresh generator
// is clean; and a successful run gives the same result twice.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "compiler/tables.h"

namespace opforge::fuzz {

// The three input texts of one run.
struct Inputs {
    std::string key;
    std::string order;
    std::string set;
};

// The texts of one fuzz input are separated by this marker; missing texts are empty.
constexpr std::string_view SEPARATOR = "%%%\n";
std::vector<std::string> split_input(std::string_view data);

// A small key file for the readers that need keys and got none: widths 1, 2 and 8.
extern const char* const BUILTIN_KEYS;

// Whether text is what the printf format fmt can produce (placeholders as wildcards).
bool matches_format(std::string_view text, const char* fmt);

// "" when message is exactly one message of the program, else what is wrong with it.
// system_errors allows the system-error form of the files the driver opens.
std::string check_message(std::string_view message, const Inputs& inputs, bool system_errors = false);

// "" when notices is a sequence of the program's notices.
std::string check_notices(std::string_view notices);

// "" when every table and counter of gen holds its start value.
std::string check_clean(const Generator& gen);

// Every table and counter, as text, to compare two runs.
std::string table_digest(const Generator& gen);

// Reports a finding and aborts, so the fuzzer saves the input.
[[noreturn]] void finding(const std::string& what, std::string_view detail);

}  // namespace opforge::fuzz
