// What the workbench programs share: the command line with --help and --version,
// the include file read with the program's name on its messages, the output, and
// the entry that turns a fatal error into its message and status.
#pragma once

#include <string>
#include <vector>

#include "consumer/command_line.h"
#include "consumer/include/reader.h"

namespace opforge::workbench {

// Reads the command line with the program's options and --help and --version, and
// answers those two. Returns false when it answered one; throws FatalError for a
// mistake, or for a count of operands outside min to max.
bool read_command_line(const std::string& program, const std::string& usage, int argc, char** argv,
                       std::vector<consumer::OptionSpec> options, std::vector<std::string>& operands, size_t min = 0,
                       size_t max = 0);

// The tables of the include file at path, or, when path is empty, of the one that
// the other programs read without -i (consumer/include/search.h); verbose says which
// on standard error, as -v does.
// chosen, when given, receives the path of the file read.
consumer::IncludeTables read_tables(const std::string& program, const std::string& path, bool verbose = false,
                                    std::string* chosen = nullptr);

// Both throw FatalError with "PROGRAM: NAME: reason\n" when the text did not get there.
void write_output(const std::string& program, const std::string& text);
void write_output_file(const std::string& program, const std::string& path, const std::string& text);

// Runs run(argc, argv) and returns its status; a fatal error's message goes to
// standard error and gives trouble_status.
int program_main(const char* program, int trouble_status, int (*run)(int, char**), int argc, char** argv);

}  // namespace opforge::workbench
