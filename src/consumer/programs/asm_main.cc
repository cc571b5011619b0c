// opforge-asm: assembles x86 instructions, one per line, with the tables of an
// include file written by opforge, and prints a listing or writes the bytes. The
// program stands on the disassembler as well as on the assembler: its listing shows
// each instruction as the disassembler reads its bytes back.
#include <cstdio>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/asm/program.h"
#include "consumer/disasm/decoder.h"
#include "consumer/program_input.h"

namespace {

using opforge::consumer::AsmOptions;
using opforge::consumer::AsmRun;

void complain(const std::string& text) { std::fprintf(stderr, "opforge-asm: %s\n", text.c_str()); }

// A file of the run (-o or -l) that its rows or bytes stream into as the lines are
// taken, put in place whole at the end (see OutputFile). A file that cannot be
// started keeps its error, which is told at the end, where it would have been written.
struct RunOutput {
    std::string path;  // as the user gave it; "-" is standard output
    opforge::OutputFile file;
    int error = 0;

    void start(const std::string& name, bool binary) {
        path = name;
        if (path == "-")
            file.open_standard_output(binary);
        else
            error = file.open(path.c_str());
    }
    void add(std::string_view bytes) {
        if (error == 0) error = file.write(bytes);
    }
    // Commits the file; a failure names the file as the user gave it, with the
    // system's reason.
    bool finish() {
        if (error == 0) error = file.commit();
        if (error != 0) complain(name() + ": " + opforge::error_text(error));
        return error == 0;
    }
    std::string name() const { return path == "-" ? "standard output" : path; }
};

struct RunOutputs {
    RunOutput listing;  // -l FILE
    RunOutput bytes;    // -o
};

// Writes what the lines taken so far gave: their messages to standard error and
// their listing to standard output, flushed, so that a line typed into a pipe is
// answered before the next one is read. A listing lost on a full disk or a closed
// output must not pass for success. The rows for a listing file (-l) and the bytes
// (-o) go on into their files.
bool write_answers(AsmRun& run, const AsmOptions& options, RunOutputs& outputs) {
    std::fputs(run.errors.c_str(), stderr);
    run.errors.clear();
    outputs.bytes.add(std::string_view(reinterpret_cast<const char*>(run.bytes.data()), run.bytes.size()));
    run.bytes.clear();
    if (!opforge::consumer::listing_to_standard_output(options)) {
        outputs.listing.add(run.listing);
        run.listing.clear();
        return true;
    }
    int error = opforge::write_standard_output(run.listing);
    run.listing.clear();
    if (error != 0) complain(std::string("standard output: ") + opforge::error_text(error));
    return error == 0;
}

// Assembles the input file's lines as they are read, block by block, answering the
// lines of each block before the next is read; only the bytes (for -o) are kept.
bool assemble_input(const opforge::consumer::IncludeTables& tables, const AsmOptions& options, AsmRun& run,
                    RunOutputs& outputs) {
    bool standard_input = options.input_path.empty() || options.input_path == "-";
    const std::string source = standard_input ? "<stdin>" : options.input_path;
    std::string error;
    opforge::consumer::ProgramInput input;
    if (!input.open(options.input_path, error)) {
        complain(error);
        return false;
    }
    opforge::consumer::ProgramLines lines(input, opforge::consumer::ASM_LINE_BOUND);
    for (bool at_end = false; !at_end;) {
        if (!lines.read_more(at_end, error)) {
            complain(error);
            return false;
        }
        bool cut = false;
        for (std::string_view line; lines.next_held(line, cut);) {
            if (cut)
                opforge::consumer::refuse_long_line(source, run);
            else
                opforge::consumer::assemble_next_line(tables, line, source, options, run);
        }
        if (!write_answers(run, options, outputs)) return false;
    }
    return true;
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
    AsmRun result;
    result.address = options.org;
    result.keep_listing = opforge::consumer::listing_to_standard_output(options) || opforge::consumer::listing_to_file(options);
    result.keep_bytes = !options.output_path.empty();
    // Only a listing reads the bytes back, and only it needs the disassembler's plan.
    std::optional<opforge::consumer::DisasmTables> reading_tables;
    if (result.keep_listing) {
        const opforge::consumer::DisasmTables& read_with = reading_tables.emplace(std::move(start.tables));
        result.reading = [&read_with, read = opforge::consumer::Instruction{}](
                             const uint8_t* bytes, size_t length, uint32_t address, std::string& text) mutable {
            opforge::consumer::decode_instruction(read_with, bytes, length, address, read);
            if (!read.valid || read.length != length) return false;
            text = read.text;
            return true;
        };
    }
    const opforge::consumer::IncludeTables& tables = reading_tables ? *reading_tables : start.tables;
    RunOutputs outputs;
    if (opforge::consumer::listing_to_file(options)) outputs.listing.start(options.listing_path, false);
    if (result.keep_bytes) outputs.bytes.start(options.output_path, true);
    if (!options.expressions.empty()) {
        for (const std::string& line : options.expressions)
            opforge::consumer::assemble_next_line(tables, line, "-e", options, result);
        if (!write_answers(result, options, outputs)) return 1;
    } else if (!assemble_input(tables, options, result, outputs)) {
        return 1;
    }
    // The listing file holds the rows of the lines that assembled, also when some
    // were refused, so that it shows where they stand.
    if (opforge::consumer::listing_to_file(options) && !outputs.listing.finish()) return 1;
    if (result.keep_bytes) {
        if (result.refused == 0) {
            if (!outputs.bytes.finish()) return 1;
        } else {
            complain(outputs.bytes.name() + " not written: " + std::to_string(result.refused) + " line(s) refused");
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
