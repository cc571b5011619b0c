// opforge-disasm: shows what the disassembler built on an include file makes of
// some bytes, as a listing of address, bytes and instruction.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/listing.h"
#include "consumer/program_input.h"

namespace {

using opforge::FatalError;
using opforge::format;

constexpr const char* USAGE =
    "Usage: opforge-disasm [-i INCLUDE] [--org ADDR] [FILE | -x HEX...]\n"
    "Disassemble 16-bit x86 code with the tables of an include file made by opforge.\n"
    "\n"
    "  -i INCLUDE   the include file (default: quorvane.inc in the current directory)\n"
    "  --org ADDR   the address of the first byte, in hexadecimal (default: 100)\n"
    "  -x HEX...    the bytes as hexadecimal pairs, e.g. -x 0f b6 07 or -x 0fb607\n"
    "  FILE         a file of raw bytes; - or no FILE reads standard input\n"
    "  --help       show this text\n"
    "  --version    show the version\n";

struct Options {
    std::string include = "quorvane.inc";
    uint32_t origin = opforge::consumer::LISTING_DEFAULT_ORIGIN;
    std::string file;  // empty: standard input
    bool hex = false;
    std::vector<std::string> hex_args;
    bool help = false;
    bool version = false;
};

[[noreturn]] void usage_error(const std::string& what) {
    throw FatalError("opforge-disasm: " + what + "\nTry `opforge-disasm --help'.\n");
}

uint32_t parse_address(std::string_view text) {
    uint32_t value = 0;
    if (!opforge::consumer::parse_listing_address(text, value))
        usage_error("bad address `" + std::string(text) + "' (give 0 to ffff in hexadecimal)");
    return value;
}

Options parse_options(int argc, char** argv) {
    Options o;
    bool have_file = false;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) usage_error("option `" + std::string(arg) + "' needs a value");
            return argv[++i];
        };
        if (o.hex) {
            o.hex_args.emplace_back(arg);
        } else if (arg == "--help") {
            o.help = true;
        } else if (arg == "--version") {
            o.version = true;
        } else if (arg == "-i") {
            o.include = value();
        } else if (arg == "--org") {
            o.origin = parse_address(value());
        } else if (arg == "-x") {
            o.hex = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            usage_error("unknown option `" + std::string(arg) + "'");
        } else if (have_file) {
            usage_error("more than one input file");
        } else {
            have_file = true;
            if (arg != "-") o.file = arg;
        }
    }
    if (o.hex && have_file) usage_error("give either a FILE or -x, not both");
    if (o.hex && o.hex_args.empty()) usage_error("-x needs at least one byte");
    return o;
}

std::vector<uint8_t> parse_hex(const std::vector<std::string>& args) {
    std::vector<uint8_t> bytes;
    for (const std::string& arg : args) {
        if (arg.empty() || arg.size() % 2 != 0)
            usage_error("bad hex `" + arg + "' (give each byte as two hexadecimal digits)");
        for (size_t i = 0; i < arg.size(); i += 2) {
            int high = opforge::consumer::hex_digit_value(arg[i]), low = opforge::consumer::hex_digit_value(arg[i + 1]);
            if (high < 0 || low < 0) usage_error("bad hex `" + arg + "' (give each byte as two hexadecimal digits)");
            bytes.push_back(static_cast<uint8_t>(high * 16 + low));
        }
    }
    return bytes;
}

// An operand list that names an item this disassembler does not know makes its
// positions undecodable; say so once per list rather than leave the user guessing.
void warn_about_unknown_items(const opforge::consumer::IncludeTables& t, const std::string& include) {
    for (const opforge::consumer::Oplist& list : t.oplists)
        if (!list.problem.empty())
            std::fprintf(stderr, "opforge-disasm: warning: %s:%d: %s; instructions with this list show as db\n",
                         include.c_str(), list.line, list.problem.c_str());
}

void write_out(std::string& text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    text.clear();
}

void write_listing(const opforge::consumer::IncludeTables& t, const std::vector<uint8_t>& bytes, uint32_t origin) {
    std::string out;
    opforge::consumer::append_listing(out, t, bytes.data(), bytes.size(), origin, write_out);
    write_out(out);
}

// Lists the input as it is read: the instructions of each block are written out
// before the next block is read, and only the bytes that an instruction may still
// span are kept, so that a file of any size or an endless pipe is listed as it comes.
void list_input(const opforge::consumer::IncludeTables& t, const std::string& path, uint32_t origin) {
    opforge::consumer::ProgramInput input;
    std::string error, out;
    if (!input.open(path, error)) throw FatalError("opforge-disasm: " + error + "\n");
    size_t keep = 0;
    for (bool at_end = false; !at_end;) {
        if (!input.read_more(keep, at_end, error)) throw FatalError("opforge-disasm: " + error + "\n");
        const auto* bytes = reinterpret_cast<const uint8_t*>(input.data());
        keep = input.size() - opforge::consumer::append_listing_part(out, t, bytes, input.size(), origin, !at_end, write_out);
        write_out(out);
        std::fflush(stdout);
    }
}

int run(int argc, char** argv) {
    Options o = parse_options(argc, argv);
    if (o.help) {
        std::fputs(USAGE, stdout);
        return 0;
    }
    if (o.version) {
        std::puts("opforge-disasm " OPFORGE_VERSION);
        return 0;
    }
    const std::vector<uint8_t> bytes = o.hex ? parse_hex(o.hex_args) : std::vector<uint8_t>{};
    opforge::consumer::IncludeTables tables;
    try {
        tables = opforge::consumer::read_include_file(o.include);
    } catch (const FatalError& e) {
        throw FatalError("opforge-disasm: " + e.message);
    }
    warn_about_unknown_items(tables, o.include);
    if (o.hex) {
        write_listing(tables, bytes, o.origin);
    } else {
        list_input(tables, o.file, o.origin);
    }
    if (std::fflush(stdout) != 0 || std::ferror(stdout))
        throw FatalError(format("opforge-disasm: standard output: %s\n", std::strerror(errno)));
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(argc, argv);
    } catch (const FatalError& e) {
        std::fwrite(e.message.data(), 1, e.message.size(), stderr);
        return 1;
    } catch (const std::bad_alloc&) {
        std::fputs("opforge-disasm: Cannot allocate memory\n", stderr);
        return 1;
    }
}
