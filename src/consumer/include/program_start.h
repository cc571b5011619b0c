// The start that the programs reading an include file share: the command line read
// with the program's own options, --help and --version answered, the include file
// chosen (and named under -v) and its tables read.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "consumer/include/reader.h"
#include "consumer/include/search.h"

namespace opforge::consumer {

// The options of the start, set by the rows that each program gives -i, -v, --help
// and --version in its own option table (their help lines are the program's).
struct StartOptions {
    std::string include_path;  // -i; empty: searched for (consumer/include/search.h)
    bool verbose = false;      // -v: say which include file is read
    bool help = false;
    bool version = false;
};

// The include file of options chosen and its tables read; under -v the choice is
// said on standard error as "PROGRAM: tables: PATH (WHY)". Raises the FatalError of
// the search or of the reader, which names the file.
IncludeTables read_chosen_tables(const std::string& program, const StartOptions& options, IncludeChoice& choice);

struct ProgramStart {
    const char* name;        // "opforge-asm", which begins each of its messages
    std::string (*usage)();  // the text of --help
    // Reads the arguments after the program's name into the program's options, which
    // hold the StartOptions given to start_program; false with the mistake in error.
    std::function<bool(const std::vector<std::string>& args, std::string& error)> parse;
};

struct StartedProgram {
    IncludeChoice include;
    IncludeTables tables;
};

// Reads the command line; a mistake is said on standard error with the hint of
// --help (status 1), --help and --version answer on standard output (status 0): the
// status is returned then, as the program ends at its start. Otherwise reads the
// tables into started (as read_chosen_tables does) and returns nothing.
std::optional<int> start_program(const ProgramStart& program, const std::vector<std::string>& args,
                                 const StartOptions& options, StartedProgram& started);

}  // namespace opforge::consumer
