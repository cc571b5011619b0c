// The command lines of the consumer's programs, read as GNU tools read theirs: each
// program lists its options as data, and one reader takes `--opt=value` and
// `--opt value`, `-iFILE` and `-i FILE`, `-` as an operand and `--` as the end of the
// options, and words each mistake alike for every program.
#pragma once

#include <functional>
#include <string>
#include <vector>

namespace opforge::consumer {

// What an option takes after its name.
enum class OptionTakes {
    nothing,  // a switch: --help
    value,    // one value: --org 7c00, --org=7c00, -i FILE, -iFILE
    optional, // a value or none: --html=FILE, --html FILE, or --html alone (given as ""),
              // when no argument follows or the next one is an option
    rest,     // every argument after it, joined by blanks: -x 0f b6 07
};

struct OptionSpec {
    const char* short_name;  // "-i", or nullptr
    const char* long_name;   // "--org", or nullptr
    OptionTakes takes;
    const char* value_name;  // "ADDR" in the help text; nullptr for a switch
    const char* help;        // its line in --help
    // Takes the option's value ("" for a switch); returns "" or what is wrong with it.
    std::function<std::string(const std::string& value)> apply;
};

// Applies the options of args (the arguments after the program's name) in order and
// collects the other arguments in operands. Returns "" or the message of the first
// mistake, without the program's name.
std::string parse_command_line(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                               std::vector<std::string>& operands);

// Takes the value of --cpu, a processor's name as cpu_name writes it, into
// cpu_level; returns "" or what is wrong with it.
std::string read_cpu_option(const std::string& value, int& cpu_level);

// The option lines of --help: each option's spellings and value, then its help.
std::string options_help(const std::vector<OptionSpec>& options);

// What --version shows: the program, its version, the copyright and the licence.
std::string version_text(const std::string& program, const std::string& version);

// "PROGRAM: MISTAKE\nTry `PROGRAM --help'.\n", the answer to a mistaken command line.
std::string usage_mistake(const std::string& program, const std::string& mistake);

}  // namespace opforge::consumer
