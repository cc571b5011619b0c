// The shared reader of the programs' command lines: every spelling of an option that
// GNU tools take, `--' and `-', and the words of each mistake.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consumer/command_line.h"

namespace opforge::consumer {
namespace {

// Parses args against a small program's options and writes down what each option
// received, in order, then the operands: "org=7c00 help in=a.bin".
std::string parsed(const std::vector<std::string>& args) {
    std::string seen;
    // Makes the handler of one option. A handler returns a mistake, or an empty string once it has
    // taken the value. It holds seen by reference, so the handlers may run only while this call of
    // parsed lasts.
    auto note = [&seen](const char* name) {
        return [&seen, name](const std::string& value) -> std::string {
            // The refusal comes before seen grows, and its words reach the result as they are:
            // --org=bad ends as error: bad value for org.
            if (value == "bad") return "bad value for " + std::string(name);
            // An empty value leaves out the equals sign, so --org= and a bare --html show as org
            // and html alone.
            seen += std::string(name) + (value.empty() ? "" : "=" + value) + " ";
            return "";
        };
    };
    // The rows cover value, nothing, rest and optional, with names that are short only, long only
    // and both.
    const std::vector<OptionSpec> options = {
        {"-i", "--include", OptionTakes::value, "FILE", "the include file", note("i")},
        {nullptr, "--org", OptionTakes::value, "ADDR", "the origin", note("org")},
        {"-v", nullptr, OptionTakes::nothing, nullptr, "say more", note("v")},
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this text", note("help")},
        {"-x", nullptr, OptionTakes::rest, "HEX", "the bytes", note("x")},
        {nullptr, "--html", OptionTakes::optional, "FILE", "the page", note("html")},
    };
    std::vector<std::string> operands;
    std::string mistake = parse_command_line(args, options, operands);
    if (!mistake.empty()) return "error: " + mistake;
    // Operands follow the options wherever they stood: -v a.bin --help gives v help in=a.bin.
    for (const std::string& operand : operands) seen += "in=" + operand + " ";
    return seen;
}

TEST(CommandLine, TakesEverySpellingOfAnOption) {
    // An option that needs a value takes the next argument even if it looks like an option, so -i
    // --org gives i=--org. The rest kind joins its own tail and the later arguments with spaces:
    // -x0f b6 gives 0f b6, and a -v after it is data.
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } rows[] = {
        {{"--org", "7c00"}, "org=7c00 "},
        {{"--org=7c00"}, "org=7c00 "},
        {{"--org="}, "org "},
        {{"-i", "t.inc", "-it.inc", "--include=t.inc", "--include", "t.inc"}, "i=t.inc i=t.inc i=t.inc i=t.inc "},
        {{"-i", "-"}, "i=- "},
        {{"-i", "--org"}, "i=--org "},
        {{"-v", "a.bin", "--help"}, "v help in=a.bin "},
        {{"-"}, "in=- "},
        {{"--", "-v", "--org=1"}, "in=-v in=--org=1 "},
        {{"-v", "--", "--"}, "v in=-- "},
        {{"-x", "0f", "b6", "-v"}, "x=0f b6 -v "},
        {{"-x0f", "b6"}, "x=0f b6 "},
        {{"-x", "0f b6 07"}, "x=0f b6 07 "},
        {{"-x"}, "x "},
        // A value that may be left out: the next argument is it unless it is an option.
        {{"--html"}, "html "},
        {{"--html", "map.html", "a.bin"}, "html=map.html in=a.bin "},
        {{"--html=map.html"}, "html=map.html "},
        {{"--html", "-"}, "html=- "},
        {{"--html", "-v"}, "html v "},
        {{"--html", "--", "-v"}, "html in=-v "},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed(row.args), row.expected) << row.args[0];
}

TEST(CommandLine, WordsEachMistake) {
    // Long names must be whole (--or is not --org), and short ones cannot be run together (-vv).
    // An unknown long option is quoted without its value. In the last row the unknown -q goes
    // unreported, because the refused value before it ends the parse.
    const struct {
        std::vector<std::string> args;
        const char* expected;
    } rows[] = {
        {{"-q"}, "error: unknown option `-q'"},
        {{"--quiet=1"}, "error: unknown option `--quiet'"},
        {{"--or", "1"}, "error: unknown option `--or'"},
        {{"-vv"}, "error: unknown option `-vv'"},
        {{"--help=yes"}, "error: option `--help' takes no value"},
        {{"--org"}, "error: option `--org' needs a value"},
        {{"-v", "-i"}, "error: option `-i' needs a value"},
        {{"--org=bad", "-q"}, "error: bad value for org"},
    };
    for (const auto& row : rows) EXPECT_EQ(parsed(row.args), row.expected) << row.args[0];
    EXPECT_EQ(usage_mistake("opforge-asm", "unknown option `-q'"),
              "opforge-asm: unknown option `-q'\nTry `opforge-asm --help'.\n");
}

TEST(CommandLine, HelpLinesLineUpTheOptionTexts) {
    // The handlers can be null because building the help text calls none of them.
    const std::vector<OptionSpec> options = {
        {"-i", "--include", OptionTakes::value, "FILE", "the include file", nullptr},
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this text", nullptr},
        {"-x", nullptr, OptionTakes::rest, "HEX", "the bytes", nullptr},
        {nullptr, "--html", OptionTakes::optional, "FILE", "the page", nullptr},
    };
    // The widest left part sets the column: two spaces, the 18 characters of -i, --include=FILE
    // and two more spaces put every text at column 22, counted from 0.
    EXPECT_EQ(options_help(options),
              "  -i, --include=FILE  the include file\n"
              "  --help              show this text\n"
              "  -x HEX...           the bytes\n"
              "  --html[=FILE]       the page\n");
}

}  // namespace
}  // namespace opforge::consumer
