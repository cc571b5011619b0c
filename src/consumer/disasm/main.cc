// opforge-disasm: shows what the disassembler built on an include file makes of
// some bytes, as a listing of address, bytes and instruction.
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/command_line.h"
#include "consumer/disasm/hex_bytes.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/disasm/listing_range.h"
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

// The listing keeps the 16-bit offsets that the debugger shows, so past ffff its
// addresses start again at 0; said once, with the place in the input. Under
// --segment the segment steps instead, and nothing needs saying.
void note_wrap(size_t offset) {
    complain("note: the addresses pass ffff at byte " + std::to_string(offset) +
             " of the input and go on from 0, as the debugger's 16-bit offsets do");
}

// A write to standard output that failed; the listing stops there.
struct OutputFailure {
    int error;
};

void write_out(std::string_view text) {
    if (int error = opforge::write_standard_output(text)) throw OutputFailure{error};
}

// Lists the input as it is read: the instructions of each block are written out
// before the next block is read, and only the bytes that an instruction may still
// span are kept, so that a file of any size or an endless pipe is listed as it comes.
bool list_input(const opforge::consumer::DisasmTables& t, const DisasmOptions& options) {
    opforge::consumer::ProgramInput input;
    std::string error, out;
    uint32_t origin = options.org;
    if (!input.open(options.input_path, error)) {
        complain(error);
        return false;
    }
    size_t keep = 0, listed = 0, wrap = 0x10000 - origin;
    for (bool at_end = false; !at_end;) {
        if (!input.read_more(keep, at_end, error)) {
            complain(error);
            return false;
        }
        const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
        size_t part = opforge::consumer::append_listing_part(out, t, bytes, input.size(), origin, !at_end,
                                                             options.listing, write_out);
        keep = input.size() - part;
        write_out(out);
        out.clear();
        if (listed <= wrap && listed + part > wrap && !options.listing.layout.segmented) note_wrap(wrap);
        listed += part;
    }
    return true;
}

// The bytes of -x: its arguments, or the hexadecimal text of standard input (-x -).
bool hex_input(const std::string& text, std::vector<uint8_t>& bytes) {
    std::string typed = text, error, bad;
    if (text == "-" && !opforge::consumer::read_program_input("-", typed, error)) {
        complain(error);
        return false;
    }
    if (opforge::consumer::parse_hex_bytes(typed, bytes, bad)) return true;
    std::string mistake = "bad hex `" + bad + "' (give each byte as two hexadecimal digits, with or without 0x)";
    std::fputs((text == "-" ? "opforge-disasm: standard input: " + mistake + "\n"
                            : opforge::consumer::usage_mistake("opforge-disasm", mistake))
                   .c_str(),
               stderr);
    return false;
}

// The input read whole, for -x and for the options that pick a part of it.
bool list_whole(const opforge::consumer::DisasmTables& t, const DisasmOptions& options) {
    std::vector<uint8_t> bytes;
    if (options.hex) {
        if (!hex_input(options.hex_text, bytes)) return false;
    } else {
        std::string data, error;
        if (!opforge::consumer::read_program_input(options.input_path, data, error)) {
            complain(error);
            return false;
        }
        bytes.assign(data.begin(), data.end());
    }
    std::string out;
    size_t wrap = opforge::consumer::append_range_listing(out, t, bytes.data(), bytes.size(), options.org,
                                                          options.range, options.listing, write_out);
    write_out(out);
    if (wrap != SIZE_MAX && !options.listing.layout.segmented) note_wrap(wrap);
    return true;
}

int run(const std::vector<std::string>& args) {
    DisasmOptions options;
    opforge::consumer::StartedProgram start;
    auto parse = [&options](const std::vector<std::string>& arguments, std::string& error) {
        return opforge::consumer::parse_disasm_arguments(arguments, options, error);
    };
    if (auto status = opforge::consumer::start_program({"opforge-disasm", opforge::consumer::disasm_usage, parse},
                                                       args, options, start))
        return *status;
    const opforge::consumer::DisasmTables tables{std::move(start.tables)};
    warn_about_unknown_items(tables, start.include.path);
    // A listing lost on a full disk or a closed output must not pass for success.
    try {
        bool listed = options.hex || options.ranged ? list_whole(tables, options)
                                                    : list_input(tables, options);
        return listed ? 0 : 1;
    } catch (const OutputFailure& failure) {
        complain(std::string("standard output: ") + opforge::error_text(failure.error));
        return 1;
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(std::vector<std::string>(argv + 1, argv + argc));
    } catch (const opforge::FatalError& fatal) {
        // No include file, or one that cannot be read; the message names the file.
        std::fputs("opforge-disasm: ", stderr);
        std::fwrite(fatal.message.data(), 1, fatal.message.size(), stderr);
    } catch (const std::bad_alloc&) {
        complain("Cannot allocate memory");
    }
    return 1;
}
