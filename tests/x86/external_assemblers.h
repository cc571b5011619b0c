// NASM and GNU as over many lines at once. Every line gets a 16-byte slot of its
// own at ORIGIN + 16 * i (no instruction is longer than 15 bytes), followed by a
// label; a table of those labels at the end of the image tells where each
// instruction ends. A line the assembler refuses is dropped and the file
// assembled again, so one refusal costs no other line its bytes.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace opforge::testing {

constexpr uint32_t SLOT_ORIGIN = 0x1000;  // the ORG 1000h of NASM_DIALECT
constexpr size_t SLOT_SIZE = 16;
// Slots of one file; the image and jump targets up to 1000h away stay below 64K.
constexpr size_t SLOTS_PER_FILE = 3500;

struct ExternalLine {
    std::string text;
    int level = 6;  // the CPU level the assembler is told (NASM only)
};

struct ExternalResult {
    bool ran = false;
    std::string failure;  // why the assembler could not be run at all
    std::vector<std::optional<std::vector<uint8_t>>> bytes;  // no value: refused
    std::vector<std::string> messages;                      // the refusal, per line
};

inline uint32_t slot_address(size_t i) { return SLOT_ORIGIN + static_cast<uint32_t>(SLOT_SIZE * (i % SLOTS_PER_FILE)); }

inline const char* nasm_cpu(int level) {
    static const char* const names[] = {"8086", "186", "286", "386", "486", "586", "686"};
    return names[level < 0 ? 0 : level > 6 ? 6 : level];
}

// "file:LINE: error: text" (NASM) or "file:LINE: Error: text" (GNU as): the line
// numbers that carry an error, with the first error's text.
inline std::map<int, std::string> error_lines(const std::string& output) {
    std::map<int, std::string> errors;
    std::istringstream in(output);
    for (std::string line; std::getline(in, line);) {
        size_t e = line.find(": error: ");
        if (e == std::string::npos) e = line.find(": Error: ");
        if (e == std::string::npos) continue;
        size_t colon = line.rfind(':', e - 1);
        if (colon == std::string::npos) continue;
        int number = std::atoi(line.substr(colon + 1, e - colon - 1).c_str());
        if (number > 0 && !errors.count(number)) errors[number] = line.substr(e + 9);
    }
    return errors;
}

// How one assembler is told where a slot begins and is made to list the labels.
struct Dialect {
    const char* name;
    const char* header;
    bool cpu_lines;         // a CPU line before each line, with the line's level
    const char* move_to;    // followed by the slot's offset in the image
    const char* move_fill;  // after the offset
    const char* word;       // the directive of a 16-bit word
    std::string (*command)(const std::filesystem::path& src, const std::filesystem::path& bin);
};

// The source of one file; line_of_source maps each source line number to the
// sample on it, or -1.
inline std::string slot_source(const Dialect& d, const std::vector<ExternalLine>& lines,
                               const std::vector<bool>& dropped, std::vector<int>& line_of_source) {
    std::string src = d.header;
    line_of_source.assign(1 + std::count(src.begin(), src.end(), '\n'), -1);
    auto add = [&](const std::string& text, int sample) {
        src += text + "\n";
        line_of_source.push_back(sample);
    };
    auto move_to = [&](size_t slot) { add(d.move_to + std::to_string(SLOT_SIZE * slot) + d.move_fill, -1); };
    for (size_t i = 0; i < lines.size(); ++i) {
        if (d.cpu_lines) add("CPU " + std::string(nasm_cpu(lines[i].level)), -1);
        move_to(i);
        add(dropped[i] ? "" : lines[i].text, static_cast<int>(i));
        add("e" + std::to_string(i) + ":", -1);
    }
    move_to(lines.size());
    for (size_t i = 0; i < lines.size(); ++i) add(d.word + std::string(" e") + std::to_string(i), -1);
    return src;
}

inline std::string nasm_command(const std::filesystem::path& src, const std::filesystem::path& bin) {
    return "nasm -f bin -o '" + bin.string() + "' '" + src.string() + "'";
}

inline std::string gas_command(const std::filesystem::path& src, const std::filesystem::path& bin) {
    std::string obj = bin.string() + ".o";
    char origin[32];
    std::snprintf(origin, sizeof origin, "0x%x", SLOT_ORIGIN);
    return "as --32 -o '" + obj + "' '" + src.string() + "' && ld -m elf_i386 -e " + origin + " -Ttext=" + origin +
           " --oformat=binary -o '" + bin.string() + "' '" + obj + "'";
}

inline const Dialect NASM_DIALECT{"nasm", "BITS 16\nORG 1000h\n", true, "times ", "-($-$$) db 90h", "dw",
                                  nasm_command};
inline const Dialect GAS_DIALECT{"as", ".code16\n.intel_syntax noprefix\n", false, ".org ", ", 0x90", ".word",
                                 gas_command};

// Assembles one file's lines; refused lines are dropped after the first run.
inline void assemble_file(const Dialect& dialect, const std::vector<ExternalLine>& lines,
                          const std::filesystem::path& dir, ExternalResult& result) {
    std::vector<bool> dropped(lines.size(), false);
    std::vector<std::string> messages(lines.size());
    std::filesystem::path src = dir / (std::string(dialect.name) + ".src"), bin = dir / (std::string(dialect.name) + ".bin"),
                          log = dir / (std::string(dialect.name) + ".log");
    for (int run = 0; run < 12; ++run) {
        std::vector<int> line_of_source;
        write_file(src, slot_source(dialect, lines, dropped, line_of_source));
        std::filesystem::remove(bin);
        int status = std::system(("(" + dialect.command(src, bin) + ") >'" + log.string() + "' 2>&1").c_str());
        std::map<int, std::string> errors = error_lines(read_file(log));
        bool more = false;
        for (const auto& [number, text] : errors) {
            int sample = number < static_cast<int>(line_of_source.size()) ? line_of_source[number] : -1;
            if (sample < 0 || dropped[sample]) continue;
            dropped[sample] = true;
            messages[sample] = text;
            more = true;
        }
        if (status == 0 && !more) break;
        if (!more) {
            result.failure = std::string(dialect.name) + " failed: " + read_file(log);
            return;
        }
    }
    std::string image = read_file(bin);
    size_t table = SLOT_SIZE * lines.size();
    if (image.size() < table + 2 * lines.size()) {
        result.failure = std::string(dialect.name) + " gave a short image";
        return;
    }
    for (size_t i = 0; i < lines.size(); ++i) {
        auto byte = [&](size_t at) { return static_cast<uint8_t>(image[at]); };
        uint32_t end = byte(table + 2 * i) | byte(table + 2 * i + 1) << 8;
        uint32_t start = SLOT_ORIGIN + static_cast<uint32_t>(SLOT_SIZE * i);
        if (dropped[i]) {
            result.bytes.emplace_back();
        } else {
            std::vector<uint8_t> bytes;
            for (uint32_t a = start; a < end && a < start + SLOT_SIZE; ++a) bytes.push_back(byte(a - SLOT_ORIGIN));
            result.bytes.emplace_back(bytes);
        }
        result.messages.push_back(messages[i]);
    }
}

// Line i is assembled at slot_address(i).
inline ExternalResult assemble_lines(const Dialect& dialect, const std::vector<ExternalLine>& lines,
                                     const std::filesystem::path& dir) {
    ExternalResult result;
    for (size_t first = 0; first < lines.size() && result.failure.empty(); first += SLOTS_PER_FILE) {
        size_t last = std::min(lines.size(), first + SLOTS_PER_FILE);
        assemble_file(dialect, std::vector<ExternalLine>(lines.begin() + first, lines.begin() + last), dir, result);
    }
    result.ran = result.failure.empty();
    return result;
}

}  // namespace opforge::testing
