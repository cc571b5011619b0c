// opforge-map: the tables of an include file as opcode maps, as text or as one web
// page.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "consumer/command_line.h"
#include "consumer/include/reader.h"
#include "consumer/workbench/map_html.h"
#include "consumer/workbench/map_text.h"
#include "consumer/workbench/program_output.h"

namespace {

using opforge::FatalError;
using opforge::consumer::OptionTakes;

constexpr const char* PROGRAM = "opforge-map";

constexpr const char* USAGE =
    "Usage: opforge-map [-i INCLUDE] [--html FILE]\n"
    "Show the tables of an include file made by opforge as opcode maps: the one-byte\n"
    "and 0Fh maps, each group by its reg field and the coprocessor escapes, with each\n"
    "cell's mnemonic, operands, CPU level, 66h/67h/WAIT alternates and LOCK mark.\n"
    "\n";

struct Options {
    std::string include = "quorvane.inc";
    std::string html;  // empty: text on standard output
    bool help = false;
    bool version = false;
};

std::vector<opforge::consumer::OptionSpec> option_specs(Options& o) {
    return {
        {"-i", nullptr, OptionTakes::value, "INCLUDE",
         "the include file (default: quorvane.inc in the current directory)",
         [&o](const std::string& v) { o.include = v; return std::string(); }},
        {nullptr, "--html", OptionTakes::value, "FILE",
         "write one self-contained web page to FILE (- for standard output)",
         [&o](const std::string& v) {
             o.html = v;
             return v.empty() ? std::string("--html needs a file name") : std::string();
         }},
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this text",
         [&o](const std::string&) { o.help = true; return std::string(); }},
        {nullptr, "--version", OptionTakes::nothing, nullptr, "show the version",
         [&o](const std::string&) { o.version = true; return std::string(); }},
    };
}

int run(int argc, char** argv) {
    using namespace opforge::workbench;
    Options o;
    std::vector<opforge::consumer::OptionSpec> specs = option_specs(o);
    std::vector<std::string> operands;
    std::string mistake = opforge::consumer::parse_command_line({argv + 1, argv + argc}, specs, operands);
    if (mistake.empty() && !operands.empty()) mistake = "unexpected operand `" + operands[0] + "'";
    if (!mistake.empty()) throw FatalError(opforge::consumer::usage_mistake(PROGRAM, mistake));
    if (o.help) {
        write_output(PROGRAM, USAGE + opforge::consumer::options_help(specs));
        return 0;
    }
    if (o.version) {
        write_output(PROGRAM, std::string(PROGRAM) + " " OPFORGE_VERSION "\n");
        return 0;
    }
    opforge::consumer::IncludeTables tables;
    try {
        tables = opforge::consumer::read_include_file(o.include);
    } catch (const FatalError& e) {
        throw FatalError(std::string(PROGRAM) + ": " + e.message);
    }
    std::vector<OpcodeMap> maps = opcode_maps(tables);
    if (o.html.empty())
        write_output(PROGRAM, map_text(maps));
    else
        write_output_file(PROGRAM, o.html, map_html(maps, assembler_forms(tables), o.include));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const FatalError& e) {
        std::fwrite(e.message.data(), 1, e.message.size(), stderr);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("opforge-map: Cannot allocate memory\n", stderr);
        return 1;
    }
}
