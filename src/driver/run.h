// The four phases of a run and the installation of the result.
#pragma once

#include <string>
#include <string_view>

#include "compiler/tables.h"

namespace opforge {

// What a run shows its user.
struct RunOutcome {
    int status = 0;
    std::string out;  // standard output
    std::string err;  // standard error
};

// Shows text on standard error at once, while the run goes on.
using TellNow = void (*)(const std::string& text);

// A whole run in the current directory, as the program does it. A run that waits long
// for another one in the same directory says so through tell_now, or, without it, at
// the start of its standard error.
RunOutcome run_opforge(TellNow tell_now = nullptr);

// The three reading phases and the writer on texts in memory; throws FatalError.
// The include file's text is returned; gen holds the tables afterwards.
std::string generate_in_memory(Generator& gen, std::string_view key_text, std::string_view order_text,
                               std::string_view set_text);

}  // namespace opforge
