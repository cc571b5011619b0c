// NASM and GNU as over many lines at once. Every line gets a 16-byte slot of its
// own at ORIGIN + 16 * i (no instruction is longer than 15 bytes), followed by a
// label; a table of those labels at the end of the image tells where each
// instruction ends. A line the assembler refuses is dropped and the file
// assembled again, so one refusal costs no other line its bytes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace opforge::workbench {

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

// The name of NASM's CPU directive for a level, "8086" to "686".
const char* nasm_cpu(int level);

// "file:LINE: error: text" (NASM) or "file:LINE: Error: text" (GNU as): the line
// numbers that carry an error, with the first error's text.
std::map<int, std::string> error_lines(const std::string& output);

// How one assembler is told where a slot begins and is made to list the labels.
struct Dialect {
    const char* name;
    const char* header;
    bool cpu_lines;         // a CPU line before each line, with the line's level
    const char* move_to;    // followed by the slot's offset in the image
    const char* move_fill;  // after the offset
    const char* word;       // the directive of a 16-bit word
    // The runs that make the image bin of the source src: argument vectors.
    std::vector<std::vector<std::string>> (*commands)(const std::filesystem::path& src, const std::filesystem::path& bin);
};

extern const Dialect NASM_DIALECT;
extern const Dialect GAS_DIALECT;

// Line i is assembled at slot_address(i), in files of SLOTS_PER_FILE lines in dir;
// a line the assembler refuses has no bytes and its message. ran is false, with the
// failure said, when the assembler could not be run or gave no image.
ExternalResult assemble_lines(const Dialect& dialect, const std::vector<ExternalLine>& lines,
                              const std::filesystem::path& dir);

}  // namespace opforge::workbench
