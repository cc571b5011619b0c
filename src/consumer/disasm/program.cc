/*
 * Turns the command line into DisasmOptions and writes the usage text, both from one table of
 * options, so that what is parsed and what the help shows stay in step. The entries hold actions
 * that write straight into the DisasmOptions given to disasm_options and hand back "" or the text
 * of a mistake. Options that pick a part of the input also set ranged, by which list_input chooses
 * list_range over plain reading. Checks that span several options wait until the whole line is
 * parsed, since options come in any order.
 */
#include "consumer/disasm/program.h"

#include <cstdint>

#include "consumer/command_line.h"

namespace opforge::consumer {

namespace {

std::string address_mistake(const std::string& text) {
    return "bad address `" + text + "' (give 0 to ffff in hexadecimal)";
}

// A count of bytes: decimal, or hexadecimal as 100h or 0x100.
bool parse_count(const std::string& text, size_t& count) {
    // Base 10 applies to a count without a hexadecimal mark: 100 is a hundred bytes, 100h is 256.
    NumberRead read = read_number(text, NumberSyntax{10, false}, SIZE_MAX);
    // Twelve digits, even hexadecimal ones, stay below 2^48, so with a 64-bit size_t the sums made
    // later, such as data.start - origin + data.length in list_range, cannot overflow. count is
    // left alone on failure.
    if (read.fault != NumberRead::Fault::none || read.digit_count > 12) return false;
    count = static_cast<size_t>(read.value);
    return true;
}

// START,LENGTH of --data: an address as for --org and a count as for --skip.
bool parse_data_range(const std::string& text, DataRange& range) {
    size_t comma = text.find(',');
    // The two halves read bare digits differently: 200,16 is address 200h and sixteen bytes. start
    // may already be written when the length fails, so the caller must drop range on false.
    return comma != std::string::npos && parse_listing_address(text.substr(0, comma), range.start) &&
           parse_count(text.substr(comma + 1), range.length);
}

// The actions keep references into o, so o must outlive the returned table and must not move while
// the table is in use.
std::vector<OptionSpec> disasm_options(DisasmOptions& o) {
    auto clear = [](bool& into) {
        // into names a field of the options, not a local of clear, so the reference stays good
        // after clear has returned.
        return [&into](const std::string&) -> std::string {
            into = false;
            return "";
        };
    };
    auto optional_address = [&o](std::optional<uint32_t>& into) {
        return [&o, &into](const std::string& value) -> std::string {
            // Parsed into a local first, so that a bad value leaves the optional empty; an empty
            // one means not given, which differs from address 0.
            uint32_t parsed = 0;
            if (!parse_listing_address(value, parsed)) return address_mistake(value);
            into = parsed;
            o.ranged = true;
            return "";
        };
    };
    return {
        {"-i", nullptr, OptionTakes::value, "FILE", "the include file (default: see below)",
         [&o](const std::string& value) -> std::string {
             o.include_path = value;
             return value.empty() ? "option `-i' needs a file name" : "";
         }},
        {nullptr, "--org", OptionTakes::value, "ADDR", "the address of the first byte listed, in hexadecimal (default: 100)",
         [&o](const std::string& value) -> std::string {
             // ranged stays as it is: list_as_read takes the origin directly and needs no range
             // for it.
             return parse_listing_address(value, o.org) ? "" : address_mistake(value);
         }},
        {nullptr, "--skip", OptionTakes::value, "N", "leave out the first N bytes of the input (decimal, or 100h)",
         [&o](const std::string& value) -> std::string {
             o.ranged = true;
             return parse_count(value, o.range.skip) ? "" : "bad count `" + value + "' (give 0 or more bytes)";
         }},
        {nullptr, "--start", OptionTakes::value, "ADDR", "list from address ADDR on", optional_address(o.range.start)},
        {nullptr, "--stop", OptionTakes::value, "ADDR", "list no instruction that starts at ADDR or later",
         optional_address(o.range.stop)},
        {nullptr, "--sync", OptionTakes::value, "ADDR", "start decoding afresh at ADDR (may be repeated)",
         [&o](const std::string& value) -> std::string {
             uint32_t sync = 0;
             if (!parse_listing_address(value, sync)) return address_mistake(value);
             // Kept in the order given, repeats included; append_range_listing sorts the points
             // and passes over those that would make an empty piece.
             o.range.syncs.push_back(sync);
             o.ranged = true;
             return "";
         }},
        {nullptr, "--data", OptionTakes::value, "START,LENGTH",
         "the LENGTH bytes from START are data: db rows (may be repeated)",
         [&o](const std::string& value) -> std::string {
             DataRange range;
             if (!parse_data_range(value, range))
                 return "bad data range `" + value + "' (give START,LENGTH: an address in hexadecimal, a count)";
             // Ranges may overlap or touch here, as data_pieces joins them later.
             o.range.data.push_back(range);
             o.ranged = true;
             return "";
         }},
        {nullptr, "--cpu", OptionTakes::value, "CPU",
         "list what is newer than CPU as db rows: 8086, 186, 286, 386, 486, 586 or 686 (default 686)",
         [&o](const std::string& value) { return read_cpu_option(value, o.listing.cpu_level); }},
        {nullptr, "--segment", OptionTakes::value, "SEG",
         "write addresses as SEG:OFFSET, SEG stepping by 1000h past each 64 KiB",
         [&o](const std::string& value) -> std::string {
             uint32_t segment = 0;
             if (!parse_listing_address(value, segment)) return "bad segment `" + value + "' (give 0 to ffff in hexadecimal)";
             // A flag of its own, because segment 0 is a valid choice. It also silences the note
             // about addresses passing ffff.
             o.listing.layout.segmented = true;
             o.listing.layout.segment = static_cast<uint16_t>(segment);
             return "";
         }},
        {nullptr, "--no-addresses", OptionTakes::nothing, nullptr, "leave the addresses out of the listing",
         clear(o.listing.layout.addresses)},
        {nullptr, "--no-bytes", OptionTakes::nothing, nullptr, "leave the bytes out of the listing",
         clear(o.listing.layout.bytes)},
        {"-x", nullptr, OptionTakes::rest, "HEX", "the bytes in hexadecimal: -x 0f b6 07, -x 0fb607, -x 0x0f,0xb6; -x - reads them from standard input",
         [&o](const std::string& value) -> std::string {
             o.hex = true;
             // A lone - is kept as text; list_input tells it from typed bytes and reads standard
             // input instead.
             o.hex_text = value;
             return value.empty() ? "-x needs at least one byte" : "";
         }},
        {"-v", "--verbose", OptionTakes::nothing, nullptr, "say which include file is read",
         [&o](const std::string&) -> std::string {
             o.verbose = true;
             return "";
         }},
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this text",
         [&o](const std::string&) -> std::string {
             o.help = true;
             return "";
         }},
        {nullptr, "--version", OptionTakes::nothing, nullptr, "show the version and the licence",
         [&o](const std::string&) -> std::string {
             o.version = true;
             return "";
         }},
    };
}

}  // namespace

// Actions write as they go, so after false options may be partly filled and only error is of use.
bool parse_disasm_arguments(const std::vector<std::string>& args, DisasmOptions& options, std::string& error) {
    std::vector<std::string> operands;
    error = parse_command_line(args, disasm_options(options), operands);
    if (!error.empty()) return false;
    if (operands.size() > 1) {
        error = "more than one input file";
    } else if (options.hex && !operands.empty()) {
        // -x takes the rest of the line, so this catches a file named before it, as in a.com -x
        // 90.
        error = "give either a FILE or -x, not both";
    } else if (!operands.empty()) {
        options.input_path = operands[0];
    }
    // Checked last because --org may follow the addresses: in --start 80 --org 0 the start lies
    // before the default origin 100h but not before the final one. The listing code relies on this
    // check, since it subtracts the origin unsigned and 80h - 100h would wrap to ffffff80h.
    if (error.empty()) error = listing_range_mistake(options.range, options.org);
    return error.empty();
}

std::string disasm_usage() {
    // The table needs an object for its actions to refer to, though no option is parsed into it
    // here.
    DisasmOptions unused;
    return "Usage: opforge-disasm [OPTION]... [FILE | -x HEX...]\n"
           "Disassemble 16-bit x86 code with the tables of an include file made by opforge.\n"
           "The bytes come from FILE, from standard input when FILE is absent or -, or from -x.\n"
           "\n" +
           options_help(disasm_options(unused)) +
           "\n"
           "The include file is FILE of -i, else quorvane.inc in the current directory, else\n"
           "the x86 tables installed with opforge (share/opforge/x86/quorvane.inc).\n"
           "Addresses and segments are hexadecimal, as 7c00, 7c00h or 0x7c00, from 0 to ffff;\n"
           "counts (N, LENGTH) are decimal, or hexadecimal as 100h or 0x100.\n";
}

}  // namespace opforge::consumer
