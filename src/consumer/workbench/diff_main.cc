// opforge-diff: what changed between two versions of an include file's tables, as
// the disassembler and the assembler see them. The status is that of diff: 0 when
// nothing changed, 1 when something did, 2 on trouble.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "consumer/command_line.h"
#include "consumer/include/reader.h"
#include "consumer/workbench/program_output.h"
#include "consumer/workbench/table_diff.h"

namespace {

using opforge::FatalError;
using opforge::consumer::OptionTakes;

constexpr const char* PROGRAM = "opforge-diff";
constexpr int TROUBLE = 2;

constexpr const char* USAGE =
    "Usage: opforge-diff OLD.inc NEW.inc\n"
    "Show what changed between two include files made by opforge: every byte string\n"
    "of the differential check decoded with both (validity, length, text and CPU\n"
    "level), one line a position, and every sample line of both mnemonic lists\n"
    "assembled with both (bytes, acceptance, refusal), one line a line. The status is\n"
    "0 when nothing changed, 1 when something did, 2 on trouble.\n"
    "\n";

struct Options {
    bool help = false;
    bool version = false;
};

std::vector<opforge::consumer::OptionSpec> option_specs(Options& o) {
    return {
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this text",
         [&o](const std::string&) { o.help = true; return std::string(); }},
        {nullptr, "--version", OptionTakes::nothing, nullptr, "show the version",
         [&o](const std::string&) { o.version = true; return std::string(); }},
    };
}

opforge::consumer::IncludeTables read_tables(const std::string& path) {
    try {
        return opforge::consumer::read_include_file(path);
    } catch (const FatalError& e) {
        throw FatalError(std::string(PROGRAM) + ": " + e.message);
    }
}

int run(int argc, char** argv) {
    using namespace opforge::workbench;
    Options o;
    std::vector<opforge::consumer::OptionSpec> specs = option_specs(o);
    std::vector<std::string> operands;
    std::string mistake = opforge::consumer::parse_command_line({argv + 1, argv + argc}, specs, operands);
    if (mistake.empty() && !o.help && !o.version && operands.size() != 2)
        mistake = operands.size() < 2 ? "give the old and the new include file" : "give two include files, not more";
    if (!mistake.empty()) throw FatalError(opforge::consumer::usage_mistake(PROGRAM, mistake));
    if (o.help) {
        write_output(PROGRAM, USAGE + opforge::consumer::options_help(specs));
        return 0;
    }
    if (o.version) {
        write_output(PROGRAM, std::string(PROGRAM) + " " OPFORGE_VERSION "\n");
        return 0;
    }
    opforge::consumer::IncludeTables old_tables = read_tables(operands[0]);
    opforge::consumer::IncludeTables new_tables = read_tables(operands[1]);
    TableDiff diff = diff_tables(old_tables, new_tables);
    write_output(PROGRAM, diff_text(diff));
    return diff.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const FatalError& e) {
        std::fwrite(e.message.data(), 1, e.message.size(), stderr);
        return TROUBLE;
    } catch (const std::bad_alloc&) {
        std::fputs("opforge-diff: Cannot allocate memory\n", stderr);
        return TROUBLE;
    }
}
