/*
 * Reads an argument list against a table of option specifications and renders the help, version
 * and mistake texts that go with it. Parsing goes left to right: an argument is either kept as an
 * operand or looked up in the table, given its value and passed to that option's apply. Mistakes
 * travel as strings, empty for success, and the first one stops the parse. Options applied before
 * it keep their effect, and operands gathered so far stay in the caller's vector.
 */
#include "consumer/command_line.h"

#include <algorithm>
#include <cstddef>

#include "consumer/syntax.h"

namespace opforge::consumer {

namespace {

// The name is compared with its dashes, so the table's spellings must carry them too, as "-o" or
// "--output". The first match wins; a null spelling never matches.
const OptionSpec* find_option(const std::vector<OptionSpec>& options, const std::string& name, bool is_long) {
    for (const OptionSpec& option : options) {
        const char* spelling = is_long ? option.long_name : option.short_name;
        if (spelling && name == spelling) return &option;
    }
    return nullptr;
}

std::string quoted(const std::string& name) { return "`" + name + "'"; }

// An option or the end of the options; "-" is an operand (standard input or output).
bool is_option(const std::string& arg) { return arg.size() >= 2 && arg[0] == '-'; }

}  // namespace

std::string read_cpu_option(const std::string& value, int& cpu_level) {
    return read_cpu_name(value, cpu_level) ? "" : "unknown CPU " + quoted(value) + ": give " + CPU_NAME_LIST;
}

std::string parse_command_line(const std::vector<std::string>& args, const std::vector<OptionSpec>& options,
                               std::vector<std::string>& operands) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        if (arg == "--") {
            // Everything after "--" is an operand, even what begins with a dash.
            operands.insert(operands.end(), args.begin() + static_cast<std::ptrdiff_t>(i) + 1, args.end());
            return "";
        }
        if (!is_option(arg)) {
            operands.push_back(arg);
            continue;
        }
        bool is_long = arg[1] == '-';
        // A long option's value may follow an `=', a short option's its letter.
        size_t name_end = is_long ? std::min(arg.find('='), arg.size()) : 2;
        // For "--cpu=386" name_end is 5, giving "--cpu" and the value "386"; for "-c386" it is 2,
        // giving "-c" and "386". "--cpu=" counts as attached with an empty value, so the next
        // argument is not taken.
        std::string name = arg.substr(0, name_end);
        const OptionSpec* option = find_option(options, name, is_long);
        if (!option) return "unknown option " + quoted(is_long ? name : arg);
        bool attached = name_end < arg.size();
        std::string value = attached ? arg.substr(name_end + (is_long ? 1 : 0)) : "";
        switch (option->takes) {
        case OptionTakes::nothing:
            // Short options cannot be bundled: "-ab" is reported as unknown when -a takes nothing.
            if (attached) return is_long ? "option " + quoted(name) + " takes no value" : "unknown option " + quoted(arg);
            break;
        case OptionTakes::value:
            if (!attached) {
                if (i + 1 >= args.size()) return "option " + quoted(name) + " needs a value";
                // The next argument is taken whatever it looks like, even with a leading dash.
                value = args[++i];
            }
            break;
        case OptionTakes::optional:
            // An option-like argument, "--" included, is left for the next round, but a lone "-"
            // is taken as the value. With none, apply gets "".
            if (!attached && i + 1 < args.size() && !is_option(args[i + 1])) value = args[++i];
            break;
        case OptionTakes::rest:
            // Takes all that remains, dashes or not, joined by single blanks after any attached
            // value. It leaves i at the end, so the outer loop stops too.
            for (++i; i < args.size(); ++i) value += (value.empty() ? "" : " ") + args[i];
            break;
        }
        if (std::string mistake = option->apply(value); !mistake.empty()) return mistake;
    }
    return "";
}

std::string options_help(const std::vector<OptionSpec>& options) {
    std::vector<std::string> spellings;
    size_t width = 0;
    for (const OptionSpec& option : options) {
        std::string text = option.short_name ? option.short_name : "";
        // Appended piece by piece: GCC 12's link-time inlining of a string operator+
        // here gives a false -Wstringop-overflow in a Release build.
        if (option.long_name) {
            if (!text.empty()) text += ", ";
            text += option.long_name;
        }
        // An optional value is shown as "[=NAME]", and here value_name must not be null, since it
        // is appended unchecked.
        if (option.takes == OptionTakes::optional)
            text += std::string("[=") + option.value_name + "]";
        else if (option.value_name)
            text += std::string(option.long_name ? "=" : " ") + option.value_name;
        if (option.takes == OptionTakes::rest) text += "...";
        width = std::max(width, text.size());
        spellings.push_back(text);
    }
    std::string help;
    // A second pass, because the padding needs the widest spelling: with width 12, a 7-character
    // spelling gets 7 blanks, so each help text starts after 16 characters.
    for (size_t i = 0; i < options.size(); ++i)
        help += "  " + spellings[i] + std::string(width + 2 - spellings[i].size(), ' ') + options[i].help + "\n";
    return help;
}

std::string version_text(const std::string& program, const std::string& version) {
    return program + " " + version +
           "\nCopyright (c) 2026 the opforge developers\n"
           "License: MIT <https://opensource.org/licenses/MIT>. This is free software: you may use,\n"
           "change and share it; there is NO WARRANTY. The include files that opforge writes\n"
           "are your own data, under no licence of this project.\n";
}

std::string usage_mistake(const std::string& program, const std::string& mistake) {
    return program + ": " + mistake + "\nTry `" + program + " --help'.\n";
}

}  // namespace opforge::consumer
