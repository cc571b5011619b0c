// opforge-diff: what changed between two versions of an include file's tables, as
// the disassembler and the assembler see them. The status is that of diff: 0 when
// nothing changed, 1 when something did, 2 on trouble.
#include <string>
#include <vector>

#include "consumer/workbench/program.h"
#include "consumer/workbench/table_diff.h"

namespace {

constexpr const char* PROGRAM = "opforge-diff";
constexpr int TROUBLE = 2;

constexpr const char* USAGE =
    "Usage: opforge-diff OLD.inc NEW.inc\n"
    "Show what changed between two include files made by opforge: every byte string\n"
    "of the differential check decoded with both (validity, length, text and CPU\n"
    "level), one line a position, and every sample line of both mnemonic lists\n"
    "assembled with both (bytes, acceptance, refusal), one line a line. The status is\n"
    "0 when nothing changed, 1 when something did, 2 on trouble.\n";

int run(int argc, char** argv) {
    using namespace opforge::workbench;
    std::vector<std::string> operands;
    if (!read_command_line(PROGRAM, USAGE, argc, argv, {}, operands, 2, 2)) return 0;
    TableDiff diff = diff_tables(opforge::consumer::DisasmTables(read_tables(PROGRAM, operands[0])),
                                 opforge::consumer::DisasmTables(read_tables(PROGRAM, operands[1])));
    write_output(PROGRAM, diff_text(diff));
    return diff.empty() ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) { return opforge::workbench::program_main(PROGRAM, TROUBLE, run, argc, argv); }
