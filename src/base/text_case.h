// Letters in lower case, as the programs compare and show words: A to Z only, the
// same under every locale.
#pragma once

#include <string>
#include <string_view>

namespace opforge {

constexpr char lower_char(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

inline std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = lower_char(c);
    return out;
}

}  // namespace opforge
