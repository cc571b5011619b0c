// The consumer's reader on an include text that a fuzz target made or edited.
#pragma once

#include <string_view>

#include "base/diagnostics.h"
#include "consumer/include/reader.h"
#include "consumer_checks.h"
#include "fuzz_checks.h"

namespace opforge::fuzz {

// The text of the shipped include file, read once (OPFORGE_SHIPPED_INCLUDE names it).
inline const std::string& shipped_include_text() {
    static const std::string text = file_text(OPFORGE_SHIPPED_INCLUDE);
    return text;
}

// Reads text into tables; false when the reader refuses it, which it must tell in its
// one form, "quorvane.inc:<line>: <what>".
inline bool read_include_checked(std::string_view text, consumer::IncludeTables& tables) {
    try {
        tables = consumer::read_include_text(text, "quorvane.inc");
        return true;
    } catch (const FatalError& error) {
        if (!matches_format(error.message, "quorvane.inc:%d: %s\n") ||
            error.message.find('\n') + 1 != error.message.size())
            finding("the reader's message is not one line \"quorvane.inc:<line>: <what>\"", error.message);
        return false;
    }
}

}  // namespace opforge::fuzz
