// Which include file a program of the consumer reads: the one named with -i, else
// quorvane.inc in the current directory, else the x86 tables installed with the
// programs, found from the program's own file so that the packages, the .tar.gz and
// the Windows zip all work wherever they are unpacked.
#pragma once

#include <string>

namespace opforge::consumer {

// The name of the include file that opforge writes and the programs look for.
inline constexpr const char* DEFAULT_INCLUDE = "quorvane.inc";

struct IncludeChoice {
    std::string path;  // the file to read
    const char* why;   // how it was chosen, for -v: "named with -i", ...
};

// The include file to read: named when given is non-empty, else found. Raises a
// FatalError that says where it looked and what to run when there is none.
IncludeChoice choose_include_file(const std::string& given);

// "tables: PATH (WHY)", what -v says of the choice.
std::string include_choice_note(const IncludeChoice& choice);

}  // namespace opforge::consumer
