// opforge-disasm: shows what the disassembler built on an include file makes of
// some bytes, as a listing of address, bytes and instruction.
#include <algorithm>
#include <cstdio>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/command_line.h"
#include "consumer/disasm/byte_input.h"
#include "consumer/disasm/hex_bytes.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/disasm/listing_range.h"
#include "consumer/disasm/program.h"
#include "consumer/syntax.h"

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

// Lists the input as it is read, from the held byte from on at address: the
// instructions held are written out before the next block is read, and only the
// bytes that an instruction may still span are kept, so that a file of any size or
// an endless pipe is listed as it comes. offset is where the byte from stands in the
// input, wrap where the addresses pass ffff (SIZE_MAX: not to be told); at_end: the
// input has ended.
bool list_as_read(const opforge::consumer::DisasmTables& t, const DisasmOptions& options,
                  opforge::consumer::ByteInput& input, size_t from, uint32_t address, size_t offset, size_t wrap,
                  bool at_end) {
    std::string error, out;
    for (;;) {
        size_t held = input.size() - from;
        size_t part = opforge::consumer::append_listing_part(out, t, input.data() + from, held, address, !at_end,
                                                             options.listing, write_out);
        write_out(out);
        out.clear();
        if (offset <= wrap && offset + part > wrap && !options.listing.layout.segmented) note_wrap(wrap);
        offset += part;
        if (at_end) return true;
        if (!input.read_more(held - part, at_end, error)) {
            complain(error);
            return false;
        }
        from = 0;
    }
}

// The part of the input that the range options pick, read only as far as they need:
// the skipped bytes are read past, and with --stop only up to the last instruction
// before it; without --stop the pieces up to the last sync point are listed, and the
// rest as it is read. The ends of the data ranges are cut points too.
bool list_range(const opforge::consumer::DisasmTables& t, opforge::consumer::ByteInput& input,
                const DisasmOptions& options) {
    opforge::consumer::ListingRange range = options.range;
    const uint32_t origin = options.org;
    std::string error;
    bool at_end = false;
    if (!input.pass(range.skip, at_end, error)) {
        complain(error);
        return false;
    }
    size_t skipped = range.skip;
    range.skip = 0;
    size_t last_cut = range.start.value_or(origin) - origin;
    for (uint32_t sync : range.syncs) last_cut = std::max<size_t>(last_cut, sync - origin);
    for (const opforge::consumer::DataRange& data : range.data)
        last_cut = std::max<size_t>(last_cut, data.start - origin + data.length);
    // The instruction that starts last before the stop is listed whole.
    size_t needed = range.stop ? *range.stop - origin + opforge::consumer::MAX_INSTRUCTION_LENGTH : last_cut;
    if (!range.stop) range.stop = static_cast<uint32_t>(std::min<size_t>(origin + last_cut, UINT32_MAX));
    if (!input.hold(needed, at_end, error)) {
        complain(error);
        return false;
    }
    std::string out;
    size_t wrap = opforge::consumer::append_range_listing(out, t, input.data(), input.size(), origin, range,
                                                          options.listing, write_out);
    write_out(out);
    if (wrap != SIZE_MAX && !options.listing.layout.segmented) note_wrap(skipped + wrap);
    if (options.range.stop) return true;
    size_t from = std::min(last_cut, input.size());
    return list_as_read(t, options, input, from, origin + static_cast<uint32_t>(from), skipped + from,
                        wrap != SIZE_MAX ? SIZE_MAX : skipped + 0x10000 - origin, at_end);
}

// The bytes of -x given on the command line, listed as a range.
bool list_typed_hex(const opforge::consumer::DisasmTables& t, const DisasmOptions& options) {
    std::vector<uint8_t> bytes;
    std::string bad;
    if (!opforge::consumer::parse_hex_bytes(options.hex_text, bytes, bad)) {
        std::fputs(opforge::consumer::usage_mistake("opforge-disasm", "bad hex `" + bad +
                                                                          "' (give each byte as two hexadecimal digits, "
                                                                          "with or without 0x)")
                       .c_str(),
                   stderr);
        return false;
    }
    std::string out;
    size_t wrap = opforge::consumer::append_range_listing(out, t, bytes.data(), bytes.size(), options.org,
                                                          options.range, options.listing, write_out);
    write_out(out);
    if (wrap != SIZE_MAX && !options.listing.layout.segmented) note_wrap(wrap);
    return true;
}

// The input file, standard input or the hexadecimal text of -x -, read as it comes.
bool list_input(const opforge::consumer::DisasmTables& t, const DisasmOptions& options) {
    if (options.hex && options.hex_text != "-") return list_typed_hex(t, options);
    opforge::consumer::ByteInput input;
    std::string error;
    if (!input.open(options.hex ? "-" : options.input_path, options.hex, error)) {
        complain(error);
        return false;
    }
    if (options.ranged) return list_range(t, input, options);
    return list_as_read(t, options, input, 0, options.org, 0, 0x10000 - options.org, false);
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
        return list_input(tables, options) ? 0 : 1;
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
