#include "consumer/disasm/program.h"

#include "consumer/command_line.h"

namespace opforge::consumer {

const char* const DISASM_USAGE =
    "Usage: opforge-disasm [-i INCLUDE] [--org ADDR] [FILE | -x HEX...]\n"
    "Disassemble 16-bit x86 code with the tables of an include file made by opforge.\n"
    "\n"
    "  -i INCLUDE   the include file (default: quorvane.inc in the current directory)\n"
    "  --org ADDR   the address of the first byte, in hexadecimal (default: 100)\n"
    "  -x HEX...    the bytes as hexadecimal pairs, e.g. -x 0f b6 07 or -x 0fb607\n"
    "  FILE         a file of raw bytes; - or no FILE reads standard input\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

bool parse_disasm_arguments(const std::vector<std::string>& args, DisasmOptions& options, std::string& error) {
    bool have_input = false;  // also when it is "-" or empty
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string text;
        if (options.hex) {
            options.hex_args.push_back(arg);
        } else if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "-i") {
            if (!take_option_value(args, i, options.include_path, error)) return false;
        } else if (arg == "--org") {
            if (!take_option_value(args, i, text, error)) return false;
            if (!parse_listing_address(text, options.org)) {
                error = "bad address `" + text + "' (give 0 to ffff in hexadecimal)";
                return false;
            }
        } else if (arg == "-x") {
            options.hex = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option `" + arg + "'";
            return false;
        } else if (have_input) {
            error = "more than one input file";
            return false;
        } else {
            have_input = true;
            options.input_path = arg;
        }
    }
    if (options.hex && have_input) {
        error = "give either a FILE or -x, not both";
        return false;
    }
    if (options.hex && options.hex_args.empty()) {
        error = "-x needs at least one byte";
        return false;
    }
    return true;
}

bool parse_hex_bytes(const std::vector<std::string>& args, std::vector<uint8_t>& bytes, std::string& error) {
    for (const std::string& arg : args) {
        bool paired = !arg.empty() && arg.size() % 2 == 0;
        for (size_t i = 0; paired && i < arg.size(); i += 2) {
            int high = hex_digit_value(arg[i]), low = hex_digit_value(arg[i + 1]);
            paired = high >= 0 && low >= 0;
            if (paired) bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
        if (!paired) {
            error = "bad hex `" + arg + "' (give each byte as two hexadecimal digits)";
            return false;
        }
    }
    return true;
}

}  // namespace opforge::consumer
