// opforge-disasm: shows what the disassembler built on an include file makes of
// some bytes, as a listing of address, bytes and instruction.
#include <cstdio>
#include <new>
#include <string>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/disasm/program.h"
#include "consumer/program_input.h"

namespace {

using opforge::consumer::DisasmOptions;

void complain(const std::string& text) { std::fprintf(stderr, "opforge-disasm: %s\n", text.c_str()); }

// An operand list that names an item this disassembler does not know makes its
// positions undecodable; say so once per list rather than leave the user guessing.
void warn_about_unknown_items(const opforge::consumer::IncludeTables& t, const std::string& include) {
    for (const opforge::consumer::Oplist& list : t.oplists)
        if (!list.problem.empty())
            complain("warning: " + include + ":" + std::to_string(list.line) + ": " + list.problem +
                     "; instructions with this list show as db");
}

// A write to standard output that failed; the listing stops there.
struct OutputFailure {
    int error;
};

void write_out(std::string& text) {
    if (int error = opforge::write_standard_output(text)) throw OutputFailure{error};
    text.clear();
}

// Lists the input as it is read: the instructions of each block are written out
// before the next block is read, and only the bytes that an instruction may still
// span are kept, so that a file of any size or an endless pipe is listed as it comes.
bool list_input(const opforge::consumer::IncludeTables& t, const std::string& path, uint32_t origin) {
    opforge::consumer::ProgramInput input;
    std::string error, out;
    if (!input.open(path, error)) {
        complain(error);
        return false;
    }
    size_t keep = 0;
    for (bool at_end = false; !at_end;) {
        if (!input.read_more(keep, at_end, error)) {
            complain(error);
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
        keep = input.size() - opforge::consumer::append_listing_part(out, t, bytes, input.size(), origin, !at_end, write_out);
        write_out(out);
    }
    return true;
}

int run(const std::vector<std::string>& args) {
    DisasmOptions options;
    std::string error;
    if (!opforge::consumer::parse_disasm_arguments(args, options, error)) {
        complain(error + "\nTry `opforge-disasm --help'.");
        return 1;
    }
    if (options.help) {
        std::fputs(opforge::consumer::DISASM_USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::puts("opforge-disasm " OPFORGE_VERSION);
        return 0;
    }
    std::vector<uint8_t> bytes;
    if (options.hex && !opforge::consumer::parse_hex_bytes(options.hex_args, bytes, error)) {
        complain(error + "\nTry `opforge-disasm --help'.");
        return 1;
    }
    opforge::consumer::IncludeTables tables = opforge::consumer::read_include_file(options.include_path);
    warn_about_unknown_items(tables, options.include_path);
    // A listing lost on a full disk or a closed output must not pass for success.
    try {
        if (!options.hex) return list_input(tables, options.input_path, options.org) ? 0 : 1;
        std::string out;
        opforge::consumer::append_listing(out, tables, bytes.data(), bytes.size(), options.org, write_out);
        write_out(out);
    } catch (const OutputFailure& failure) {
        complain(std::string("standard output: ") + opforge::error_text(failure.error));
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const opforge::FatalError& fatal) {
        // The include file could not be read; the reader's message names the file.
        std::fputs("opforge-disasm: ", stderr);
        std::fwrite(fatal.message.data(), 1, fatal.message.size(), stderr);
    } catch (const std::bad_alloc&) {
        complain("Cannot allocate memory");
    }
    return 1;
}
