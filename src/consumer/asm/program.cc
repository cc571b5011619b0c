#include "consumer/asm/program.h"


#include "consumer/asm/operands.h"
#include "consumer/asm/assembler.h"
#include "consumer/command_line.h"
#include "consumer/listing.h"

namespace opforge::consumer {

const char* const ASM_USAGE =
    "Usage: opforge-asm [OPTION]... [FILE]\n"
    "Assemble x86 instructions, one per line, with the tables of quorvane.inc.\n"
    "Lines are read from FILE, or from standard input when FILE is absent or -.\n"
    "\n"
    "  -e LINE       assemble LINE (may be repeated; no FILE is read then)\n"
    "  -i FILE       the include file with the tables (default quorvane.inc)\n"
    "  --org ADDR    address of the first byte, in hexadecimal (default 100h)\n"
    "  --cpu CPU     8086, 186, 286, 386, 486, 586 or 686 (default 686)\n"
    "  -o FILE       write the raw bytes to FILE instead of a listing\n"
    "  --help        show this help and exit\n"
    "  --version     show the version and exit\n"
    "\n"
    "Numbers are hex with an h suffix (0ffh) or a 0x prefix, binary (1010b),\n"
    "octal (17o) or decimal; 'A' is a character; db, dw and dd give data.\n"
    "Each refused line gets one message with its line number; the status is\n"
    "then 1 and -o writes no file.\n";

namespace {

bool parse_cpu(const std::string& text, int& level) {
    for (int i = CPU_8086; i <= CPU_686; ++i) {
        if (text == cpu_name(i)) {
            level = i;
            return true;
        }
    }
    return false;
}

std::string_view trimmed(std::string_view line) {
    size_t start = line.find_first_not_of(" \t\r\n");
    if (start == std::string_view::npos) return {};
    size_t end = line.find_last_not_of(" \t\r\n");
    return line.substr(start, end - start + 1);
}

}  // namespace

bool parse_asm_arguments(const std::vector<std::string>& args, AsmOptions& options, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        std::string text;
        if (arg == "--help") {
            options.help = true;
        } else if (arg == "--version") {
            options.version = true;
        } else if (arg == "-e") {
            if (!take_option_value(args, i, text, error)) return false;
            options.expressions.push_back(text);
        } else if (arg == "-i") {
            if (!take_option_value(args, i, options.include_path, error)) return false;
        } else if (arg == "-o") {
            if (!take_option_value(args, i, options.output_path, error)) return false;
            if (options.output_path.empty()) {
                error = "option `-o' needs a file name";
                return false;
            }
        } else if (arg == "--org") {
            if (!take_option_value(args, i, text, error)) return false;
            if (!parse_listing_address(text, options.org)) {
                error = "bad address `" + text + "': give 0 to 0FFFFh in hexadecimal, as in 100h";
                return false;
            }
        } else if (arg == "--cpu") {
            if (!take_option_value(args, i, text, error)) return false;
            if (!parse_cpu(text, options.cpu)) {
                error = "unknown CPU `" + text + "': give 8086, 186, 286, 386, 486, 586 or 686";
                return false;
            }
        } else if (arg.size() > 1 && arg[0] == '-') {
            error = "unknown option `" + arg + "'";
            return false;
        } else if (!options.input_path.empty()) {
            error = "more than one input file";
            return false;
        } else {
            options.input_path = arg;
        }
    }
    if (!options.expressions.empty() && !options.input_path.empty()) {
        error = "-e and an input file exclude each other";
        return false;
    }
    return true;
}

void assemble_next_line(const IncludeTables& t, std::string_view line, const std::string& source,
                        const AsmOptions& options, AsmRun& run) {
    ++run.lines;
    std::string_view text = trimmed(line);
    Assembled out = assemble_line(t, text, run.address, options.cpu);
    if (out.refusal != Refusal::none) {
        run.errors += source + ":" + std::to_string(run.lines) + ": " + out.message + "\n";
        ++run.refused;
        return;
    }
    if (out.bytes.empty()) return;
    if (run.keep_listing) append_listing_row(run.listing, run.address, out.bytes.data(), out.bytes.size(), text);
    if (run.keep_bytes) run.bytes.insert(run.bytes.end(), out.bytes.begin(), out.bytes.end());
    run.address = listing_address_after(run.address, out.bytes.size());
}

AsmRun assemble_lines(const IncludeTables& t, const std::vector<std::string>& lines, const std::string& source,
                      const AsmOptions& options) {
    AsmRun run;
    run.address = options.org;
    for (const std::string& line : lines) assemble_next_line(t, line, source, options, run);
    return run;
}

}  // namespace opforge::consumer
