// The work of opforge-asm apart from its files: the command line and the
// assembly of a list of lines into a listing or raw bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/include/program_start.h"
#include "consumer/include/reader.h"
#include "consumer/listing.h"

namespace opforge::consumer {

// With the options of the start: -i, -v, --help and --version.
struct AsmOptions : StartOptions {
    uint32_t org = LISTING_DEFAULT_ORIGIN;
    int cpu = 6;
    std::string output_path;               // -o: the raw bytes, "-" for standard output
    std::string listing_path;              // -l: the listing, "-" for standard output
    std::vector<std::string> expressions;  // -e LINE, in order
    std::string input_path;                // empty or "-" for standard input
};

// Where the listing goes: to standard output unless -o or -l sends it elsewhere
// (-o alone: nowhere), or to the file of -l.
inline bool listing_to_standard_output(const AsmOptions& o) {
    return o.listing_path == "-" || (o.listing_path.empty() && o.output_path.empty());
}
inline bool listing_to_file(const AsmOptions& o) { return !o.listing_path.empty() && o.listing_path != "-"; }

// Fills options from the arguments after the program name; on a mistake returns
// false with the message in error.
bool parse_asm_arguments(const std::vector<std::string>& args, AsmOptions& options, std::string& error);

// The text that a disassembler gives length bytes at address when they make one
// whole instruction; false when they do not. Given to AsmRun by a program that
// stands on the disassembler as well; the assembler does not see it.
using InstructionReading =
    std::function<bool(const uint8_t* bytes, size_t length, uint32_t address, std::string& text)>;

struct AsmRun {
    std::string listing;          // address, bytes and text, one row per instruction
    std::vector<uint8_t> bytes;   // all lines' bytes in order
    std::string errors;           // "<source>:<line>: <reason>\n" per refused line
    int refused = 0;
    uint32_t address = LISTING_DEFAULT_ORIGIN;  // where the next line's bytes go
    size_t lines = 0;                           // the lines taken so far
    bool keep_listing = true;  // false: the listing is not wanted (only the bytes)
    bool keep_bytes = true;    // false: the bytes are not wanted (only the listing)
    // What the listing shows of an instruction: with a reading, the instruction as
    // it reads back ("int 15h"), and the line as typed beside it where the two
    // differ ("; int 21"); without one, or for data lines, the line as typed.
    InstructionReading reading;
    Assembled line;  // the last line's result, its room kept for the next
};

// The longest line the assembler takes, in bytes; a longer one is refused by its
// number, without being held whole.
constexpr size_t ASM_LINE_BOUND = 4096;

// Refuses the next line of source for being longer than ASM_LINE_BOUND.
void refuse_long_line(const std::string& source, AsmRun& run);

// Assembles lines from options.org on; source names the lines in messages.
AsmRun assemble_lines(const IncludeTables& t, const std::vector<std::string>& lines, const std::string& source,
                      const AsmOptions& options);

// Assembles the next line of source into run, for lines taken one by one as they are
// read; a run starts with address at options.org. The caller may take the listing,
// errors and bytes out of run between lines.
void assemble_next_line(const IncludeTables& t, std::string_view line, const std::string& source,
                        const AsmOptions& options, AsmRun& run);

// The text of --help.
std::string asm_usage();

}  // namespace opforge::consumer
