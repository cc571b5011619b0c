// opforge-asm: assembles x86 instructions, one per line, with the tables of an
// include file written by opforge, and prints a listing or writes the bytes.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/asm/program.h"
#include "consumer/program_input.h"

namespace {

using opforge::consumer::AsmOptions;
using opforge::consumer::AsmRun;

void complain(const std::string& text) { std::fprintf(stderr, "opforge-asm: %s\n", text.c_str()); }

// Writes what the lines taken so far gave: their messages to standard error and
// their listing to standard output, flushed, so that a line typed into a pipe is
// answered before the next one is read. A listing lost on a full disk or a closed
// output must not pass for success. A listing for a file (-l) is kept to the end.
bool write_answers(AsmRun& run, const AsmOptions& options) {
    std::fputs(run.errors.c_str(), stderr);
    run.errors.clear();
    if (!opforge::consumer::listing_to_standard_output(options)) return true;
    int error = opforge::write_standard_output(run.listing);
    run.listing.clear();
    if (error != 0) complain(std::string("standard output: ") + opforge::error_text(error));
    return error == 0;
}

// Assembles the input file's lines as they are read, block by block, answering the
// lines of each block before the next is read; only the bytes (for -o) are kept.
bool assemble_input(const opforge::consumer::IncludeTables& tables, const AsmOptions& options, AsmRun& run) {
    bool standard_input = options.input_path.empty() || options.input_path == "-";
    const std::string source = standard_input ? "<stdin>" : options.input_path;
    std::string error;
    opforge::consumer::ProgramInput input;
    if (!input.open(options.input_path, error)) {
        complain(error);
        return false;
    }
    opforge::consumer::ProgramLines lines(input);
    for (bool at_end = false; !at_end;) {
        if (!lines.read_more(at_end, error)) {
            complain(error);
            return false;
        }
        for (std::string_view line; lines.next_held(line);)
            opforge::consumer::assemble_next_line(tables, line, source, options, run);
        if (!write_answers(run, options)) return false;
    }
    return true;
}

// The bytes replace the file whole, or the earlier file stays (see replace_file); a
// failure names the file as the user gave it, with the system's reason. "-" is
// standard output.
bool write_file(const std::string& path, std::string_view bytes) {
    bool standard_output = path == "-";
    int error = standard_output ? opforge::write_standard_output_bytes(bytes) : opforge::replace_file(path.c_str(), bytes);
    if (error != 0) complain((standard_output ? std::string("standard output") : path) + ": " + opforge::error_text(error));
    return error == 0;
}

int run(const std::vector<std::string>& args) {
    AsmOptions options;
    opforge::consumer::StartedProgram start;
    auto parse = [&options](const std::vector<std::string>& arguments, std::string& error) {
        return opforge::consumer::parse_asm_arguments(arguments, options, error);
    };
    if (auto status = opforge::consumer::start_program({"opforge-asm", opforge::consumer::asm_usage, parse}, args,
                                                       options, start))
        return *status;
    const opforge::consumer::IncludeTables& tables = start.tables;
    AsmRun result;
    result.address = options.org;
    result.keep_listing = opforge::consumer::listing_to_standard_output(options) || opforge::consumer::listing_to_file(options);
    result.keep_bytes = !options.output_path.empty();
    if (!options.expressions.empty()) {
        for (const std::string& line : options.expressions)
            opforge::consumer::assemble_next_line(tables, line, "-e", options, result);
        if (!write_answers(result, options)) return 1;
    } else if (!assemble_input(tables, options, result)) {
        return 1;
    }
    // The listing file holds the rows of the lines that assembled, also when some
    // were refused, so that it shows where they stand.
    if (opforge::consumer::listing_to_file(options) && !write_file(options.listing_path, result.listing)) return 1;
    if (!options.output_path.empty()) {
        if (result.refused == 0) {
            std::string_view bytes(reinterpret_cast<const char*>(result.bytes.data()), result.bytes.size());
            if (!write_file(options.output_path, bytes)) return 1;
        } else {
            complain((options.output_path == "-" ? std::string("standard output") : options.output_path) +
                     " not written: " + std::to_string(result.refused) + " line(s) refused");
        }
    }
    return result.refused == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const opforge::FatalError& fatal) {
        // The include file could not be read; the reader's message names the file.
        std::fputs("opforge-asm: ", stderr);
        std::fwrite(fatal.message.data(), 1, fatal.message.size(), stderr);
    } catch (const std::bad_alloc&) {
        complain("Cannot allocate memory");
    }
    return 1;
}
