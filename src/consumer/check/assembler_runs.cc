/*
 * Runs an external assembler over many lines and recovers the bytes of each. assemble_lines cuts
 * the lines into files; for each, assemble_file writes a source of padded slots, runs the
 * dialect's commands, traces the errors in the log back to lines, and repeats without those lines
 * until a run brings no new refusal. The image is then cut up by the label table at its end.
 * Results are appended in input order, so index i of the result belongs to line i. Scratch files
 * are named after the dialect, so two dialects can share a directory, but two simultaneous runs of
 * one dialect cannot.
 */
#include "consumer/check/assembler_runs.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "consumer/asm/assembler.h"
#include "consumer/check/tool_process.h"

namespace opforge::workbench {

const char* nasm_cpu(int level) { return opforge::cpu_name(std::clamp(level, opforge::CPU_8086, opforge::CPU_686)); }

std::map<int, std::string> error_lines(const std::string& output) {
    std::map<int, std::string> errors;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        // Both spellings are 9 characters long, hence the e + 9 below. In "a.src:12: error: bad" e
        // is 8 and the colon before it is at 5, which leaves "12" as the number.
        size_t e = line.find(": error: ");
        if (e == std::string::npos) e = line.find(": Error: ");
        if (e == std::string::npos) continue;
        size_t colon = line.rfind(':', e - 1);
        if (colon == std::string::npos) continue;
        int number = std::atoi(line.substr(colon + 1, e - colon - 1).c_str());
        // atoi gives 0 for text that is no number, so such a line is passed over.
        if (number > 0 && !errors.count(number)) errors[number] = line.substr(e + 9);
    }
    return errors;
}

namespace {

// The source of one file; line_of_source maps each source line number to the
// sample on it, or -1.
std::string slot_source(const Dialect& d, const std::vector<ExternalLine>& lines, const std::vector<bool>& dropped,
                        std::vector<int>& line_of_source) {
    std::string src = d.header;
    // Entry 0 is unused, as source lines count from 1. A header of two lines gives three entries,
    // and the next line added is number 3. Each add must therefore write exactly one line, or
    // every later error would be blamed on the wrong sample.
    line_of_source.assign(1 + std::count(src.begin(), src.end(), '\n'), -1);
    auto add = [&](const std::string& text, int sample) {
        src += text + "\n";
        line_of_source.push_back(sample);
    };
    // Pads with 90h up to the slot's offset, however short the line before it was. For slot 2,
    // NASM gets "times 32-($-$$) db 90h" and GNU as ".org 32, 0x90".
    auto move_to = [&](size_t slot) { add(d.move_to + std::to_string(SLOT_SIZE * slot) + d.move_fill, -1); };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (d.cpu_lines) add("CPU " + std::string(nasm_cpu(lines[i].level)), -1);
        move_to(i);
        // A dropped line stays as an empty one, so that the slots and labels of the others keep
        // their places.
        add(dropped[i] ? "" : lines[i].text, static_cast<int>(i));
        add("e" + std::to_string(i) + ":", -1);
    }
    move_to(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) add(d.word + std::string(" e") + std::to_string(i), -1);
    return src;
}

std::vector<std::vector<std::string>> nasm_commands(const std::filesystem::path& src, const std::filesystem::path& bin) {
    return {{"nasm", "-f", "bin", "-o", bin.string(), src.string()}};
}

std::vector<std::vector<std::string>> gas_commands(const std::filesystem::path& src, const std::filesystem::path& bin) {
    // as leaves an object file; ld then places its text at the origin, so that the label words
    // hold the same addresses as in NASM's image, and writes it without headers.
    std::string obj = bin.string() + ".o";
    char origin[32];
    std::snprintf(origin, sizeof origin, "0x%x", SLOT_ORIGIN);
    return {{"as", "--32", "-o", obj, src.string()},
            {"ld", "-m", "elf_i386", "-e", origin, std::string("-Ttext=") + origin, "--oformat=binary", "-o", bin.string(),
             obj}};
}

// Runs the commands one after the other into the log; "" when all ended well.
std::string run_commands(const std::vector<std::vector<std::string>>& commands, const std::filesystem::path& log) {
    std::string text;
    for (const std::vector<std::string>& argv : commands) {
        std::string why = run_program(argv, log);
        text += read_scratch_file(log);
        if (!why.empty()) {
            write_scratch_file(log, text);
            return argv[0] + " " + why;
        }
    }
    write_scratch_file(log, text);
    return "";
}

// Assembles one file's lines; refused lines are dropped after the first run.
void assemble_file(const Dialect& dialect, const std::vector<ExternalLine>& lines, const std::filesystem::path& dir,
                   ExternalResult& result) {
    std::vector<bool> dropped(lines.size(), false);
    std::vector<std::string> messages(lines.size());
    std::filesystem::path src = dir / (std::string(dialect.name) + ".src"), bin = dir / (std::string(dialect.name) + ".bin"),
                          log = dir / (std::string(dialect.name) + ".log");
    // Leaving out the refused lines can bring up errors that were not told before, so one repeat
    // may not be enough; the count bounds the repeats.
    for (int run = 0; run < 12; ++run) {
        std::vector<int> line_of_source;
        write_scratch_file(src, slot_source(dialect, lines, dropped, line_of_source));
        // Without this, a run that writes no image could be followed by reading the one of an
        // earlier run.
        std::error_code ec;
        std::filesystem::remove(bin, ec);
        std::string why = run_commands(dialect.commands(src, bin), log);
        std::map<int, std::string> errors = error_lines(read_scratch_file(log));
        bool more = false;
        for (const auto& [number, text] : errors) {
            // Errors on the header, padding, label and table lines belong to no sample and drop
            // nothing.
            int sample = number < static_cast<int>(line_of_source.size()) ? line_of_source[number] : -1;
            if (sample < 0 || dropped[sample]) continue;
            dropped[sample] = true;
            messages[sample] = text;
            more = true;
        }
        if (why.empty() && !more) break;
        // The commands failed and no further line can be blamed, so the fault lies with the run as
        // a whole.
        if (!more) {
            std::string output = read_scratch_file(log);
            result.failure = why + (output.empty() ? "" : ": " + output.substr(0, output.find('\n')));
            return;
        }
    }
    std::string image = read_scratch_file(bin);
    size_t table = SLOT_SIZE * lines.size();
    if (image.size() < table + 2 * lines.size()) {
        result.failure = std::string(dialect.name) + " gave a short image";
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        auto byte = [&](size_t at) { return static_cast<uint8_t>(image[at]); };
        // The table holds little-endian words. Slot 2 starts at 1020h; an end label of 1023h gives
        // the 3 bytes from image offset 20h, and the padding after them is left out.
        uint32_t end = byte(table + 2 * i) | byte(table + 2 * i + 1) << 8;
        uint32_t start = SLOT_ORIGIN + static_cast<uint32_t>(SLOT_SIZE * i);
        if (dropped[i]) {
            // No value marks a refusal, which keeps it apart from a line that assembled to zero
            // bytes.
            result.bytes.emplace_back();
        } else {
            std::vector<uint8_t> bytes;
            for (uint32_t a = start; a < end && a < start + SLOT_SIZE; ++a) bytes.push_back(byte(a - SLOT_ORIGIN));
            result.bytes.emplace_back(bytes);
        }
        result.messages.push_back(messages[i]);
    }
}

}  // namespace

const Dialect NASM_DIALECT{"nasm", "BITS 16\nORG 1000h\n", true, "times ", "-($-$$) db 90h", "dw", nasm_commands};
const Dialect GAS_DIALECT{"as", ".code16\n.intel_syntax noprefix\n", false, ".org ", ", 0x90", ".word", gas_commands};

ExternalResult assemble_lines(const Dialect& dialect, const std::vector<ExternalLine>& lines,
                              const std::filesystem::path& dir) {
    ExternalResult result;
    // The first failure ends the walk, so bytes and messages may then be shorter than lines. No
    // lines at all count as a successful run without results.
    for (size_t first = 0; first < lines.size() && result.failure.empty(); first += SLOTS_PER_FILE) {
        size_t last = std::min(lines.size(), first + SLOTS_PER_FILE);
        assemble_file(dialect, std::vector<ExternalLine>(lines.begin() + first, lines.begin() + last), dir, result);
    }
    result.ran = result.failure.empty();
    return result;
}

}  // namespace opforge::workbench
