/*
 * Holds what the command-line programs share: reading options, loading tables, writing results and
 * turning failures into an exit status. The helpers report trouble by throwing FatalError with the
 * program's name already in the message. program_main catches it around the program's run function
 * and prints it, so the helpers must be called from inside run.
 */
#include "consumer/workbench/program.h"

#include <cstdio>
#include <new>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/include/program_start.h"

namespace opforge::workbench {

// Returns true if the program should go on, and false once help or version text has been written.
// The options are taken by value, so the two added here do not reach the caller's list.
bool read_command_line(const std::string& program, const std::string& usage, int argc, char** argv,
                       std::vector<consumer::OptionSpec> options, std::vector<std::string>& operands, size_t min,
                       size_t max) {
    bool help = false, version = false;
    options.push_back({nullptr, "--help", consumer::OptionTakes::nothing, nullptr, "show this text",
                       [&help](const std::string&) { help = true; return std::string(); }});
    options.push_back({nullptr, "--version", consumer::OptionTakes::nothing, nullptr, "show the version and the licence",
                       [&version](const std::string&) { version = true; return std::string(); }});
    std::string mistake = consumer::parse_command_line({argv + 1, argv + argc}, options, operands);
    // The number of operands is not checked with --help or --version, so these work without the
    // operands that a program otherwise needs.
    if (mistake.empty() && !help && !version) {
        if (operands.size() > max) mistake = "unexpected operand `" + operands[max] + "'";
        if (operands.size() < min)
            mistake = "give " + std::to_string(min) + " operands, not " + std::to_string(operands.size());
    }
    // A mistake comes before help: with a wrong option next to --help, only the mistake is
    // reported.
    if (!mistake.empty()) throw FatalError(consumer::usage_mistake(program, mistake));
    if (help) write_output(program, usage + "\n" + consumer::options_help(options));
    if (version) write_output(program, consumer::version_text(program, OPFORGE_VERSION));
    return !help && !version;
}

consumer::IncludeTables read_tables(const std::string& program, const std::string& path, bool verbose,
                                    std::string* chosen) {
    try {
        consumer::IncludeChoice choice;
        consumer::IncludeTables tables = consumer::read_chosen_tables(program, {path, verbose}, choice);
        // Set only after the tables have been read; if reading fails, the caller's string is left
        // as it was.
        if (chosen) *chosen = choice.path;
        return tables;
    } catch (const FatalError& e) {
        // Adds the program's name, which the reader's own message is passed on without.
        throw FatalError(program + ": " + e.message);
    }
}

void write_output(const std::string& program, const std::string& text) {
    // A result other than zero is the error code, which error_text puts into words.
    if (int error = write_standard_output(text))
        throw FatalError(program + ": standard output: " + error_text(error) + "\n");
}

void write_output_file(const std::string& program, const std::string& path, const std::string& text) {
    if (path == "-") return write_output(program, text);
    if (int error = replace_file(path.c_str(), text)) throw FatalError(program + ": " + path + ": " + error_text(error) + "\n");
}

int program_main(const char* program, int trouble_status, int (*run)(int, char**), int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const FatalError& e) {
        // The message is written by its length and not as a format, so a percent sign in a path
        // does no harm.
        std::fwrite(e.message.data(), 1, e.message.size(), stderr);
    } catch (const std::bad_alloc&) {
        // Prints straight from the given name, without building a string when memory has just run
        // out.
        std::fprintf(stderr, "%s: Cannot allocate memory\n", program);
    }
    return trouble_status;
}

}  // namespace opforge::workbench
