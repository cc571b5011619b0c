/*
 * Turns a command line into either an exit status or loaded tables. Parsing must come first,
 * because it fills the StartOptions that the later steps read through a const reference. A
 * FatalError from the search or the reader is not caught here.
 */
#include "consumer/include/program_start.h"

#include <cstdio>

#include "consumer/command_line.h"

namespace opforge::consumer {

IncludeTables read_chosen_tables(const std::string& program, const StartOptions& options, IncludeChoice& choice) {
    choice = choose_include_file(options.include_path);
    if (options.verbose) std::fprintf(stderr, "%s: %s\n", program.c_str(), include_choice_note(choice).c_str());
    return read_include_file(choice.path);
}

std::optional<int> start_program(const ProgramStart& program, const std::vector<std::string>& args,
                                 const StartOptions& options, StartedProgram& started) {
    std::string error;
    if (!program.parse(args, error)) {
        std::fputs(usage_mistake(program.name, error).c_str(), stderr);
        return 1;
    }
    // Help is tested before version, so a command line with both prints only the usage.
    if (options.help) {
        std::fputs(program.usage().c_str(), stdout);
        return 0;
    }
    if (options.version) {
        std::fputs(version_text(program.name, OPFORGE_VERSION).c_str(), stdout);
        return 0;
    }
    started.tables = read_chosen_tables(program.name, options, started.include);
    return std::nullopt;
}

}  // namespace opforge::consumer
