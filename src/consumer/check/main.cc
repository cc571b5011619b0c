// opforge-check: the differential check of the test suite on any include file,
// against the reference disassemblers that are installed.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "consumer/check/assembling_check.h"
#include "consumer/check/differential_check.h"
#include "consumer/check/tool_process.h"
#include "consumer/include/reader.h"
#include "consumer/workbench/program.h"

namespace {

using opforge::FatalError;
using opforge::consumer::OptionTakes;

constexpr const char* PROGRAM = "opforge-check";
// Kept apart from 1, which run returns for unexplained differences, so that a script can tell a
// finding from a check that could not be done.
constexpr int TROUBLE = 2;

constexpr const char* USAGE =
    "Usage: opforge-check [-i INCLUDE] [-v] [--accept FILE | --no-accept] [--random N] [--all]\n"
    "Disassemble every opcode position of an include file made by opforge, with its\n"
    "ModR/M, prefix and immediate forms, and a seeded random stream, with the tables\n"
    "and with GNU objdump, ndisasm, Zydis and Capstone; compare the decoded records\n"
    "with Zydis's as well. Assemble the sample lines of every variant with the tables\n"
    "and with NASM and GNU as, and decode each line taken back with the tables.\n"
    "Print one line for each group of differences that no accepted row explains.\n"
    "A tool that is not installed is named and skipped.\n"
    "The status is 0 when no difference is unexplained, 1 when some are, 2 on trouble.\n";

// The accept file's bound: as large as the include file may be, far beyond any
// set's list of the opcodes it leaves out.
constexpr size_t MAX_ACCEPT_BYTES = opforge::consumer::MAX_INCLUDE_BYTES;

std::vector<opforge::workbench::AcceptedDecoding> read_accept(const std::string& path) {
    std::string text;
    // A result of 0 means the file was read. TOO_LARGE is worded here because the message has to
    // give the bound; other errors take their text from error_text.
    if (int error = opforge::read_file_bytes(path.c_str(), text, MAX_ACCEPT_BYTES)) {
        if (error == opforge::TOO_LARGE)
            throw FatalError(std::string(PROGRAM) + ": " + path + ": more than " + std::to_string(MAX_ACCEPT_BYTES) +
                             " bytes: larger than any accept file\n");
        throw FatalError(std::string(PROGRAM) + ": " + path + ": " + opforge::error_text(error) + "\n");
    }
    try {
        // The path goes along with the text so that the parser can name the file; the catch below
        // adds only the program's name in front.
        return opforge::workbench::read_accept_file(text, path);
    } catch (const FatalError& e) {
        throw FatalError(std::string(PROGRAM) + ": " + e.message);
    }
}

// Which accept file is read: the one named with --accept, none under --no-accept,
// else accepted.txt beside the include file when there is one. -v says which.
struct AcceptChoice {
    // Empty when --accept was not given. It is left as it is by --no-accept, which wins over it in
    // whatever order the two options stand.
    std::string named;
    bool none = false;
};

// An empty path stands for no accept file throughout, and why is kept only for the line that -v
// prints.
std::vector<opforge::workbench::AcceptedDecoding> chosen_accept(const AcceptChoice& choice, const std::string& include,
                                                                bool verbose) {
    std::string path = choice.named, why = "named with --accept";
    if (choice.none) {
        path.clear();
        why = "--no-accept";
    } else if (path.empty()) {
        // An include file given as a bare name has an empty parent path, so the file looked for is
        // accepted.txt in the current directory.
        std::filesystem::path beside = std::filesystem::path(include).parent_path() / "accepted.txt";
        std::error_code ec;
        // The overload with an error code does not throw: a place that cannot be examined counts
        // as having no accept file.
        if (std::filesystem::exists(beside, ec)) {
            path = beside.string();
            why = "beside the include file";
        } else {
            why = "none beside the include file";
        }
    }
    // Written to standard error, so that the report on standard output is the same with and
    // without -v.
    if (verbose)
        std::fprintf(stderr, "%s: accepted differences: %s (%s)\n", PROGRAM, path.empty() ? "none" : path.c_str(),
                     why.c_str());
    // A file named with --accept is not tested for existence beforehand, so a mistyped name ends
    // in an error from read_accept instead of an empty list.
    return path.empty() ? std::vector<opforge::workbench::AcceptedDecoding>() : read_accept(path);
}

// A part's report: its groups, one line each (under --all its instances went out
// as they were found), and its summary line.
std::string part_text(const opforge::workbench::DifferenceGroups& groups, bool all, const char* one, const char* many,
                      const std::string& summary, const char* what) {
    // Under --all only the group lines are dropped; the summary line is printed in both cases.
    return (all ? std::string() : groups.lines(one, many)) + what + ": " + summary + "\n";
}

// What a part of the check gives; its fatal errors (a tool that failed, no scratch
// directory) said with the program's name.
template <typename Part>
auto in_check(Part part) {
    // The result is returned by value, and as part() is returned directly, an object such as
    // ScratchDir is built in the caller's variable without a copy or move.
    try {
        return part();
    } catch (const FatalError& e) {
        throw FatalError(std::string(PROGRAM) + ": " + e.message);
    }
}

// Reads the options, then the tables, then the accept file, and runs the four parts one after
// another, printing each report before the next part starts. The order of the first three matters:
// the accept file's default place depends on which include file was chosen.
int run(int argc, char** argv) {
    using namespace opforge::workbench;
    std::string include;
    AcceptChoice accept;
    size_t random = 100000;
    bool verbose = false, all = false;
    // Each handler returns an empty string when it takes the value and the complaint otherwise.
    // The handlers write to the locals above through references, so the list must not outlive this
    // function.
    std::vector<opforge::consumer::OptionSpec> options = {
        {"-i", nullptr, OptionTakes::value, "INCLUDE", "the include file (default: quorvane.inc here, else the installed x86 tables)",
         [&](const std::string& v) { include = v; return std::string(); }},
        {nullptr, "--accept", OptionTakes::value, "FILE",
         "the set's own accepted differences (default: accepted.txt beside the include file)",
         [&](const std::string& v) { accept.named = v; return std::string(); }},
        {nullptr, "--no-accept", OptionTakes::nothing, nullptr, "read no accept file",
         [&](const std::string&) { accept.none = true; return std::string(); }},
        {nullptr, "--random", OptionTakes::value, "N", "random instructions to compare (default 100000; 0: none)",
         [&](const std::string& v) {
             // Decimal only; SIZE_MAX as the limit keeps an accepted count within what the cast to
             // size_t can hold.
             opforge::NumberRead count = opforge::read_number(v, opforge::NumberSyntax{10, false}, SIZE_MAX);
             random = static_cast<size_t>(count.value);
             bool read = count.fault == opforge::NumberRead::Fault::none;
             return read ? std::string() : "bad count `" + v + "' (give a number)";
         }},
        {nullptr, "--all", OptionTakes::nothing, nullptr, "show every unexplained difference, not one line a group",
         [&](const std::string&) { all = true; return std::string(); }},
        {"-v", "--verbose", OptionTakes::nothing, nullptr, "say which include file and accept file are read",
         [&](const std::string&) { verbose = true; return std::string(); }},
    };
    std::vector<std::string> operands;
    // A false return ends the program with status 0 before any table is read.
    if (!read_command_line(PROGRAM, USAGE, argc, argv, options, operands)) return 0;
    std::string chosen;
    // chosen, not include, is handed on to chosen_accept, because include stays empty when -i is
    // not given.
    const opforge::consumer::DisasmTables tables{read_tables(PROGRAM, include, verbose, &chosen)};
    std::vector<AcceptedDecoding> rows = chosen_accept(accept, chosen, verbose);
    size_t unexplained = 0;
    // Left empty without --all; DifferenceGroups::add tests it before calling, so nothing is
    // written while a part runs.
    std::function<void(const std::string&)> each;
    // Within a part, whose errors in_check names with the program.
    if (all)
        each = [](const std::string& line) {
            if (int error = opforge::write_standard_output(line + "\n"))
                throw FatalError(std::string("standard output: ") + opforge::error_text(error) + "\n");
        };
    // Prints one disassembling part and adds its count to the total that decides the exit status.
    // The assembling part has findings of another type and does the same by hand below.
    auto part = [&](const CheckFindings& f, const char* what) {
        write_output(PROGRAM, part_text(f.unexplained, all, "string", "strings", findings_summary(f), what));
        unexplained += f.unexplained.count();
    };
    // Held until run returns, since every part that starts a program writes its files under this
    // path.
    ScratchDir scratch = in_check([] { return ScratchDir(); });
    // The setup points to tables and rows instead of copying them, so both must stay alive and
    // unmoved while the parts run.
    CheckSetup setup{&tables, &rows, scratch.path(), each};
    CheckFindings positions = in_check([&] { return check_positions(setup); });
    // The random stream looks for objdump again and fills its own missing list, which is not
    // printed: an absent tool is named once, here.
    for (const std::string& m : positions.missing) std::fprintf(stderr, "%s: %s\n", PROGRAM, m.c_str());
    part(positions, "positions");
    part(in_check([&] { return check_records(setup); }), "records");
    // A count of 0 leaves the part out altogether, its summary line included.
    if (random) part(in_check([&] { return check_random_stream(setup, random); }), "random stream");
    // Gets the same accepted rows as the disassembling parts, so one accept file serves both
    // directions.
    AssemblingFindings assembling = in_check([&] { return check_assembling(tables, scratch.path(), each, &rows); });
    for (const std::string& m : assembling.missing) std::fprintf(stderr, "%s: %s\n", PROGRAM, m.c_str());
    write_output(PROGRAM, part_text(assembling.unexplained, all, "line", "lines", findings_summary(assembling),
                                    "assembling"));
    unexplained += assembling.unexplained.count();
    // The count itself is not returned, because an exit status holds only a few bits and 256
    // differences could come out as 0.
    return unexplained ? 1 : 0;
}

}  // namespace

int main(int argc, char** argv) { return opforge::workbench::program_main(PROGRAM, TROUBLE, run, argc, argv); }
