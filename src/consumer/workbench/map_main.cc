// opforge-map: the tables of an include file as opcode maps, as text or as one web
// page.
#include <string>
#include <vector>

#include "consumer/workbench/map_html.h"
#include "consumer/workbench/map_text.h"
#include "consumer/workbench/program.h"

namespace {

using opforge::consumer::OptionTakes;

// Name put before messages and handed to the command-line reader, the table reader and the
// writers.
constexpr const char* PROGRAM = "opforge-map";

constexpr const char* USAGE =
    "Usage: opforge-map [-i INCLUDE] [-v] [--html[=FILE]]\n"
    "Show the tables of an include file made by opforge as opcode maps: the one-byte\n"
    "and 0Fh maps, each group by its reg field and the coprocessor escapes, with each\n"
    "cell's mnemonic, operands, CPU level, 66h/67h/WAIT alternates and LOCK mark.\n";

// Reads the options, then the tables, then writes one of the two forms. It returns 0 whenever it
// returns; failures leave as a FatalError, which program_main turns into status 1.
int run(int argc, char** argv) {
    using namespace opforge::workbench;
    std::string include, html;
    bool verbose = false;
    std::vector<opforge::consumer::OptionSpec> options = {
        {"-i", nullptr, OptionTakes::value, "INCLUDE", "the include file (default: quorvane.inc here, else the installed x86 tables)",
         [&](const std::string& v) { include = v; return std::string(); }},
        {nullptr, "--html", OptionTakes::optional, "FILE",
         "write one self-contained web page to FILE (standard output without FILE, or with -)",
         [&](const std::string& v) {
             // A bare --html arrives with an empty value. Storing "-" keeps html non-empty, which
             // is how the page is chosen below, and makes write_output_file use standard output.
             html = v.empty() ? "-" : v;
             return std::string();
         }},
        {"-v", "--verbose", OptionTakes::nothing, nullptr, "say which include file is read",
         [&](const std::string&) { verbose = true; return std::string(); }},
    };
    std::vector<std::string> operands;
    // False means that --help or --version has been answered, so the run ends before an include
    // file is needed.
    if (!read_command_line(PROGRAM, USAGE, argc, argv, options, operands)) return 0;
    opforge::consumer::IncludeTables tables = read_tables(PROGRAM, include, verbose);
    std::vector<OpcodeMap> maps = opcode_maps(tables);
    // Only the page shows assembler forms, so assembler_forms is not run for the text.
    if (html.empty())
        write_output(PROGRAM, map_text(maps));
    else
        write_output_file(PROGRAM, html, map_html(maps, assembler_forms(tables), include));
    return 0;
}

}  // namespace

int main(int argc, char** argv) { return opforge::workbench::program_main(PROGRAM, 1, run, argc, argv); }
