// opforge-asm: assembles x86 instructions, one per line, with the tables of an
// include file written by opforge, and prints a listing or writes the bytes.
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "consumer/asm/program.h"
#include "consumer/include/reader.h"
#include "consumer/program_input.h"

namespace {

using opforge::consumer::AsmOptions;
using opforge::consumer::AsmRun;

void complain(const std::string& text) { std::fprintf(stderr, "opforge-asm: %s\n", text.c_str()); }

std::vector<std::string> split_lines(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return lines;
}

// The bytes replace the file whole, or the earlier file stays (see replace_file); a
// failure names the file as the user gave it, with the system's reason.
bool write_bytes(const std::string& path, const std::vector<uint8_t>& bytes) {
    std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (int error = opforge::replace_file(path.c_str(), text)) {
        complain(path + ": " + opforge::error_text(error));
        return false;
    }
    return true;
}

int run(const std::vector<std::string>& args) {
    AsmOptions options;
    std::string error;
    if (!opforge::consumer::parse_asm_arguments(args, options, error)) {
        complain(error + "\nTry `opforge-asm --help'.");
        return 1;
    }
    if (options.help) {
        std::fputs(opforge::consumer::ASM_USAGE, stdout);
        return 0;
    }
    if (options.version) {
        std::printf("opforge-asm %s\n", OPFORGE_VERSION);
        return 0;
    }
    opforge::consumer::IncludeTables tables = opforge::consumer::read_include_file(options.include_path);
    std::vector<std::string> lines = options.expressions;
    std::string source = "-e";
    if (lines.empty()) {
        bool standard_input = options.input_path.empty() || options.input_path == "-";
        source = standard_input ? "<stdin>" : options.input_path;
        std::string text;
        if (!opforge::consumer::read_program_input(options.input_path, text, error)) {
            complain(error);
            return 1;
        }
        lines = split_lines(text);
    }
    AsmRun result = opforge::consumer::assemble_lines(tables, lines, source, options);
    std::fputs(result.errors.c_str(), stderr);
    if (options.output_path.empty()) {
        // A listing lost on a full disk or a closed output must not pass for success.
        std::fputs(result.listing.c_str(), stdout);
        if (std::fflush(stdout) != 0 || std::ferror(stdout)) {
            complain(std::string("standard output: ") + std::strerror(errno));
            return 1;
        }
    } else if (result.refused == 0) {
        if (!write_bytes(options.output_path, result.bytes)) return 1;
    } else {
        complain(options.output_path + " not written: " + std::to_string(result.refused) + " line(s) refused");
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
