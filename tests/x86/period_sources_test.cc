// Programs written as they were in the days of DOS (tests/x86/realcode/sources: a
// boot sector, a .COM program, a TSR and a mode switch) give NASM's bytes, line by
// line. Each file starts with ";; org ADDR". A line is given to NASM with `ptr'
// dropped, a segment override moved into the brackets (es:[di] is [es:di]) and
// a jump target counted from the start of the image ($$+...), which NASM reads
// as the address; where NASM spells a line otherwise, the line says so in a
// comment, "; nasm: TEXT". The same prefixes in another order count as NASM's
// bytes.
#include <gtest/gtest.h>

#include <map>
#include <regex>
#include <sstream>
#include <vector>

#include "consumer/asm/assembler.h"
#include "consumer/include/reader.h"
#include "support/test_support.h"
#include "consumer/compare/assembly_differences.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {
namespace {
using workbench::only_prefix_order;

namespace fs = std::filesystem;

// Lines that do not give NASM's bytes, each with its reason. None at present; a
// row that no line needs fails the test.
struct SourceDifference {
    const char* file;
    const char* line;  // the line without its comment
    const char* reason;
};

const std::vector<SourceDifference> SOURCE_DIFFERENCES = {};

const SourceDifference* difference_for(const std::string& file, const std::string& line) {
    for (const SourceDifference& d : SOURCE_DIFFERENCES)
        if (file == d.file && line == d.line) return &d;
    return nullptr;
}

std::string without_comment(const std::string& line) {
    // A quote may hold a semicolon: only one outside quotes starts the comment.
    char quote = 0;
    for (size_t i = 0; i < line.size(); ++i) {
        char c = line[i];
        if (quote) {
            if (c == quote) quote = 0;
        } else if (c == '\'' || c == '"') {
            quote = c;
        } else if (c == ';') {
            std::string text = line.substr(0, i);
            while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.pop_back();
            return text;
        }
    }
    return line;
}

std::string nasm_spelling(const std::string& line, uint32_t org) {
    size_t given = line.find("; nasm: ");
    if (given != std::string::npos) return line.substr(given + 8);
    std::string text = without_comment(line);
    text = std::regex_replace(text, std::regex(" ptr\\b"), "");
    text = std::regex_replace(text, std::regex("\\b([cdefgs]s):\\["), "[$1:");
    static const std::regex jump("^((j[a-z]+|call|loop[a-z]*) (short |near )?)([0-9][0-9a-f]*h?)$");
    std::smatch m;
    if (std::regex_match(text, m, jump))
        text = m[1].str() + "$$+" + m[4].str() + "-" + std::to_string(org);
    return text;
}

// The bytes NASM gives each line of its listing, by line number.
std::map<int, std::vector<uint8_t>> nasm_listing_bytes(const std::string& listing) {
    std::map<int, std::vector<uint8_t>> bytes;
    static const std::regex row("^ *([0-9]+) [0-9A-F]{8} ([0-9A-F\\[\\]()]+)-?( |$)");
    std::istringstream in(listing);
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (!std::regex_search(line, m, row)) continue;
        std::vector<uint8_t>& out = bytes[std::stoi(m[1].str())];
        std::string hex;
        for (char c : m[2].str())
            if (std::isxdigit(static_cast<unsigned char>(c))) hex += c;
        for (size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(static_cast<uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
    }
    return bytes;
}

std::string hex(const std::vector<uint8_t>& bytes) {
    std::string out;
    for (uint8_t b : bytes) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X ", b);
        out += text;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

TEST(PeriodSources, EveryLineGivesTheBytesOfNasm) {
    if (!have_program("nasm")) GTEST_SKIP() << "nasm is not available";
    const consumer::IncludeTables& tables = shipped_tables();
    TempDir dir;
    std::string failures;
    size_t lines_compared = 0, rows_used = 0, files = 0;
    for (const auto& entry : fs::directory_iterator(OPFORGE_SOURCE_DIR "/tests/x86/realcode/sources")) {
        std::string name = entry.path().filename().string();
        std::vector<std::string> lines;
        std::istringstream in(read_file(entry.path()));
        for (std::string line; std::getline(in, line);) lines.push_back(line);
        ASSERT_FALSE(lines.empty()) << name;
        ASSERT_EQ(lines[0].rfind(";; org ", 0), 0u) << name << " does not start with \";; org ADDR\"";
        uint32_t org = static_cast<uint32_t>(std::stoul(lines[0].substr(7), nullptr, 16));
        ++files;

        // NASM's line n + 2 is the source's line n (two header lines come first).
        std::string src = "BITS 16\nORG " + std::to_string(org) + "\n";
        for (const std::string& line : lines) src += nasm_spelling(line, org) + "\n";
        dir.write(name + ".nasm", src);
        std::string command = "nasm -f bin -o '" + (dir.path / (name + ".bin")).string() + "' -l '" +
                              (dir.path / (name + ".lst")).string() + "' '" + (dir.path / (name + ".nasm")).string() +
                              "' 2>&1";
        ASSERT_EQ(std::system(command.c_str()), 0) << "nasm refuses " << name;
        std::map<int, std::vector<uint8_t>> theirs = nasm_listing_bytes(dir.read(name + ".lst"));

        uint32_t address = org;
        for (size_t i = 0; i < lines.size(); ++i) {
            std::string text = without_comment(lines[i]);
            consumer::Assembled ours = consumer::assemble_line(tables, text, address, opforge::CPU_686);
            const std::vector<uint8_t>& expected = theirs[static_cast<int>(i) + 3];
            std::string where = name + ":" + std::to_string(i + 1) + ": " + text;
            bool same = ours.refusal == consumer::Refusal::none &&
                        (ours.bytes == expected || only_prefix_order(ours.bytes, expected));
            if (same) {
                if (!expected.empty()) ++lines_compared;
            } else if (difference_for(name, text)) {
                ++rows_used;
            } else if (ours.refusal != consumer::Refusal::none) {
                failures += "  " + where + ": refused: " + ours.message + " (NASM: " + hex(expected) + ")\n";
            } else {
                failures += "  " + where + ": " + hex(ours.bytes) + " (NASM: " + hex(expected) + ")\n";
            }
            // Both go on from NASM's address, so that one difference costs no other line.
            address += static_cast<uint32_t>(expected.size());
        }
    }
    std::printf("period sources: %zu files, %zu lines give NASM's bytes, %zu rows\n", files, lines_compared,
                rows_used);
    EXPECT_EQ(rows_used, SOURCE_DIFFERENCES.size()) << "a row of SOURCE_DIFFERENCES that no line needs";
    EXPECT_TRUE(failures.empty()) << "lines that do not give NASM's bytes:\n" << failures;
}

}  // namespace
}  // namespace opforge::testing
