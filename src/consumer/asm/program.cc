#include "consumer/asm/program.h"

#include <algorithm>

#include "consumer/asm/operands.h"
#include "consumer/asm/assembler.h"
#include "consumer/command_line.h"
#include "consumer/listing.h"

namespace opforge::consumer {

namespace {

// A file name for -o or -l: "-" is standard output.
std::string file_name(const char* option, const std::string& value, std::string& into) {
    // Stored even when empty; the returned message, not into, tells the caller of the mistake. An
    // empty message means success, as for the other option callbacks.
    into = value;
    return value.empty() ? "option `" + std::string(option) + "' needs a file name" : "";
}

std::vector<OptionSpec> asm_options(AsmOptions& o) {
    auto flag = [](bool& into) {
        return [&into](const std::string&) -> std::string {
            into = true;
            return "";
        };
    };
    return {
        {"-e", nullptr, OptionTakes::value, "LINE", "assemble LINE (may be repeated; no FILE is read then)",
         [&o](const std::string& value) -> std::string {
             o.expressions.push_back(value);
             return "";
         }},
        {"-i", nullptr, OptionTakes::value, "FILE", "the include file with the tables (default: see below)",
         [&o](const std::string& value) { return file_name("-i", value, o.include_path); }},
        {nullptr, "--org", OptionTakes::value, "ADDR", "address of the first byte, in hexadecimal (default 100h)",
         [&o](const std::string& value) -> std::string {
             return parse_listing_address(value, o.org)
                        ? ""
                        : "bad address `" + value + "': give 0 to 0FFFFh in hexadecimal, as in 100h";
         }},
        {nullptr, "--cpu", OptionTakes::value, "CPU", "8086, 186, 286, 386, 486, 586 or 686 (default 686)",
         [&o](const std::string& value) { return read_cpu_option(value, o.cpu); }},
        {"-o", nullptr, OptionTakes::value, "FILE", "write the raw bytes to FILE (- for standard output), no listing",
         [&o](const std::string& value) { return file_name("-o", value, o.output_path); }},
        {"-l", nullptr, OptionTakes::value, "FILE", "write the listing to FILE (- for standard output)",
         [&o](const std::string& value) { return file_name("-l", value, o.listing_path); }},
        {"-v", "--verbose", OptionTakes::nothing, nullptr, "say which include file is read", flag(o.verbose)},
        {nullptr, "--help", OptionTakes::nothing, nullptr, "show this help and exit", flag(o.help)},
        {nullptr, "--version", OptionTakes::nothing, nullptr, "show the version and the licence and exit",
         flag(o.version)},
    };
}

bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// The line without the blanks around it, told character by character: most lines
// have none, or one or two.
std::string_view trimmed(std::string_view line) {
    size_t start = 0, end = line.size();
    while (start < end && is_blank(line[start])) ++start;
    while (end > start && is_blank(line[end - 1])) --end;
    return line.substr(start, end - start);
}

// The comment column of a row whose line reads back otherwise than it was typed.
constexpr size_t TYPED_LINE_COLUMN = 24;

// A text in the form in which a typed line and the text that its bytes read back as
// are compared: in lower case, without blanks, and without the size words before
// ptr, which a register or the bytes imply where the line leaves them out.
std::string compared_form(std::string_view text) {
    auto is_word_char = [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
    };
    std::string form;
    form.reserve(text.size());
    size_t last_word = std::string::npos;  // where the last word stands in form, if a size word
    for (size_t at = 0; at < text.size();) {
        char c = text[at];
        if (c == ' ' || c == '\t') {
            ++at;
            continue;
        }
        if (!is_word_char(c)) {
            form += c;
            last_word = std::string::npos;
            ++at;
            continue;
        }
        size_t start = form.size();
        for (; at < text.size() && is_word_char(text[at]); ++at)
            form += static_cast<char>(text[at] >= 'A' && text[at] <= 'Z' ? text[at] - 'A' + 'a' : text[at]);
        std::string_view word(form.data() + start, form.size() - start);
        if (word == "ptr" && last_word != std::string::npos) {
            form.resize(last_word);
            last_word = std::string::npos;
        } else {
            // Every size word has four or five letters ("word", "tbyte").
            bool size = word.size() >= 4 && word.size() <= 5 && size_word_bytes(word) != SIZE_NONE;
            last_word = size ? start : std::string::npos;
        }
    }
    return form;
}

// The text of a row: the instruction as it reads back, and the typed line after it
// as a comment where the two differ, so that a number read in another radix than
// meant (int 21 is int 15h) shows.
std::string listed_text(const AsmRun& run, const Assembled& out, std::string_view typed) {
    std::string shown;
    if (out.data || !run.reading || !run.reading(out.bytes.data(), out.bytes.size(), run.address, shown))
        return std::string(typed);
    if (typed == shown || compared_form(typed) == compared_form(shown)) return shown;
    shown.resize(std::max(shown.size() + 1, TYPED_LINE_COLUMN), ' ');
    shown += "; ";
    shown += typed;
    return shown;
}

}  // namespace

// Options may be partly filled when this returns false, since callbacks store values as they are
// met and the checks on combinations come afterwards.
bool parse_asm_arguments(const std::vector<std::string>& args, AsmOptions& options, std::string& error) {
    std::vector<std::string> operands;
    error = parse_command_line(args, asm_options(options), operands);
    if (!error.empty()) return false;
    // Only the first mistake found in this chain is reported.
    if (operands.size() > 1) {
        error = "more than one input file";
    } else if (!options.expressions.empty() && !operands.empty()) {
        error = "-e and an input file exclude each other";
    } else if (options.output_path == "-" && options.listing_path == "-") {
        error = "-o - and -l - would both write to standard output";
    } else if (!operands.empty()) {
        // Without an operand input_path keeps its earlier value, which by default is empty and
        // stands for standard input.
        options.input_path = operands[0];
    }
    return error.empty();
}

std::string asm_usage() {
    // Exists only to give the table's callbacks something to refer to; no arguments are parsed
    // into it.
    AsmOptions unused;
    return "Usage: opforge-asm [OPTION]... [FILE]\n"
           "Assemble x86 instructions, one per line, with the tables of an include file made by opforge.\n"
           "Lines are read from FILE, or from standard input when FILE is absent or -.\n"
           "\n" +
           options_help(asm_options(unused)) +
           "\n"
           "The include file is FILE of -i, else quorvane.inc in the current directory, else\n"
           "the x86 tables installed with opforge (share/opforge/x86/quorvane.inc).\n"
           "Numbers are hex with an h suffix and a leading digit (0ffh) or a 0x prefix, else\n"
           "decimal. Each refused line gets one message with its line number; the status is\n"
           "then 1 and -o writes no file.\n";
}

namespace {

// The longest part of a quoted word that a message shows: a long word is cut after
// this many characters and "...", so that a message stays a line to read.
constexpr size_t SHOWN_WORD = 40;

// message with each quoted part (from ` or a ' after a blank to the next ') cut to
// its first SHOWN_WORD characters.
std::string with_words_cut(const std::string& message) {
    std::string shown;
    for (size_t at = 0; at < message.size();) {
        char c = message[at];
        bool opens = c == '`' || (c == '\'' && (at == 0 || message[at - 1] == ' '));
        size_t close = opens ? message.find('\'', at + 1) : std::string::npos;
        if (close == std::string::npos || close - at - 1 <= SHOWN_WORD) {
            shown += c;
            ++at;
            continue;
        }
        shown += message.substr(at, SHOWN_WORD + 1) + "...'";
        at = close + 1;
    }
    return shown;
}

void refuse(const std::string& source, const std::string& message, AsmRun& run) {
    run.errors += source + ":" + std::to_string(run.lines) + ": " + with_words_cut(message) + "\n";
    ++run.refused;
}

}  // namespace

void refuse_long_line(const std::string& source, AsmRun& run) {
    ++run.lines;
    refuse(source, "the line is longer than " + std::to_string(ASM_LINE_BOUND) + " bytes", run);
}

void assemble_next_line(const IncludeTables& t, std::string_view line, const std::string& source,
                        const AsmOptions& options, AsmRun& run) {
    ++run.lines;
    std::string_view text = trimmed(line);
    Assembled& out = run.line;
    assemble_line(t, text, run.address, options.cpu, out);
    if (out.refusal != Refusal::none) {
        refuse(source, out.message, run);
        return;
    }
    if (out.bytes.empty()) return;
    if (run.keep_listing)
        append_listing_row(run.listing, run.address, out.bytes.data(), out.bytes.size(), listed_text(run, out, text));
    if (run.keep_bytes)
        for (uint8_t byte : out.bytes) run.bytes.push_back(byte);  // a few bytes: no call to copy them
    run.address = listing_address_after(run.address, out.bytes.size());
}

AsmRun assemble_lines(const IncludeTables& t, const std::vector<std::string>& lines, const std::string& source,
                      const AsmOptions& options) {
    AsmRun run;
    // Replaces the default origin before the first line. The keep flags stay at their defaults, so
    // both listing and bytes are collected.
    run.address = options.org;
    for (const std::string& line : lines) assemble_next_line(t, line, source, options, run);
    return run;
}

}  // namespace opforge::consumer
