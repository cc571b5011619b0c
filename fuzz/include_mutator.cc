/*
 * Turns a string of bytes into edits of an include file's text, and builds the fixed set of
 * instruction bytes to decode with the result. Bit flips and cuts work on the raw text; the other
 * edits split it into lines tagged with their table, change one or two of them and join them
 * again. Each edit starts from the text that the one before left, so a table header damaged early
 * can hide its rows from later edits. Nothing random takes part: the same text and commands give
 * the same result, which lets a finding repeat.
 */
#include "include_mutator.h"

#include <cctype>
#include <cstdio>
#include <vector>

namespace opforge::fuzz {
namespace {

enum class Section { other, optypes, opinfo, sqztab };

struct Line {
    std::string text;
    Section section;
};

// A table header starts its section and belongs to it; data rows and ";---" lines keep the current
// section, and any other line, even an empty one, ends it. A final newline adds no empty line, so
// "a\nb\n" and "a\nb" both give two lines and only ends_with_newline tells them apart.
std::vector<Line> lines_of(const std::string& text, bool& ends_with_newline) {
    std::vector<Line> lines;
    Section section = Section::other;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (line == "optypes label byte") section = Section::optypes;
        else if (line == "opinfo label word") section = Section::opinfo;
        else if (line == "sqztab label byte") section = Section::sqztab;
        else if (line.rfind("\tdb ", 0) != 0 && line.rfind("\tdw ", 0) != 0 && line.rfind(";---", 0) != 0)
            section = Section::other;
        lines.push_back({line, section});
        start = end + 1;
    }
    ends_with_newline = !text.empty() && text.back() == '\n';
    return lines;
}

std::string text_of(const std::vector<Line>& lines, bool ends_with_newline) {
    std::string text;
    for (size_t i = 0; i < lines.size(); ++i) {
        text += lines[i].text;
        // The last line gets its newline only if the text had one, so splitting and joining
        // without an edit gives the same bytes back. With no lines left the result is empty
        // whatever the flag says.
        if (i + 1 < lines.size() || ends_with_newline) text += '\n';
    }
    return text;
}

std::string hex_item(const char* form, unsigned value) {
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, form, value);
    return buffer;
}

// Replaces item which of the items of a "\tdb a,b,c\t; comment" row for which fits
// holds (all of them when none does).
template <typename Fits>
void replace_row_item(std::string& line, unsigned which, const std::string& item, Fits fits) {
    if (line.size() < 4) return;
    // The search starts at 1 to skip the row's leading tab. In "\tdb 1,2\t; x" it finds the tab at
    // 7, so the items are the three characters from 4 on. The caller must pass a row that begins
    // with "\tdb " or "\tdw ", or a tab before column 4 would make the length wrap around.
    size_t tab = line.find('\t', 1);
    std::string items = line.substr(4, tab == std::string::npos ? std::string::npos : tab - 4);
    std::vector<std::string> parts;
    for (size_t start = 0;;) {
        size_t comma = items.find(',', start);
        parts.push_back(items.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    std::vector<size_t> fitting;
    for (size_t i = 0; i < parts.size(); ++i)
        if (fits(parts[i])) fitting.push_back(i);
    // The split yields at least one part, even for an empty list, so neither modulo divides by
    // zero.
    parts[fitting.empty() ? which % parts.size() : fitting[which % fitting.size()]] = item;
    std::string rebuilt = line.substr(0, 4);
    for (size_t i = 0; i < parts.size(); ++i) rebuilt += (i ? "," : "") + parts[i];
    if (tab != std::string::npos) rebuilt += line.substr(tab);
    line = rebuilt;
}

const char* const HUGE_HEX[] = {"80000000h", "7fffffffh", "0ffffffffh", "100000000h", "34fh", "350h",
                                "0fffh",     "1000h",     "0",          "0ffh",       "100h", "0fffffffh"};
const char* const HUGE_DECIMAL[] = {"4294967295", "2147483647", "99999999", "65535", "256", "255", "0", "848"};

// Replaces the which-th number of the line (hex digits starting with a digit, with an
// optional h, not inside a name) by an edge value of the same style.
void replace_number(std::string& line, unsigned which, unsigned value) {
    struct Token {
        size_t at, size;
        bool hex;
    };
    std::vector<Token> tokens;
    for (size_t i = 0; i < line.size();) {
        // The character before must not belong to a name: in "x86" the 8 follows a letter and the
        // 6 follows a digit, so neither starts a number.
        bool starts = std::isdigit(static_cast<unsigned char>(line[i])) &&
                      (i == 0 || !(std::isalnum(static_cast<unsigned char>(line[i - 1])) || line[i - 1] == '_'));
        if (!starts) {
            ++i;
            continue;
        }
        size_t end = i;
        while (end < line.size() && std::isxdigit(static_cast<unsigned char>(line[end]))) ++end;
        // The h counts as part of the token, so that "34fh" is replaced as a whole and its edge
        // value brings its own h. Without an h the token takes a decimal edge, even if it holds
        // letters, as the 1A in "OT(1A)" does.
        bool hex = end < line.size() && line[end] == 'h';
        tokens.push_back({i, end - i + (hex ? 1 : 0), hex});
        i = end + (hex ? 1 : 0);
    }
    if (tokens.empty()) return;
    const Token& token = tokens[which % tokens.size()];
    std::string edge = token.hex ? HUGE_HEX[value % std::size(HUGE_HEX)] : HUGE_DECIMAL[value % std::size(HUGE_DECIMAL)];
    line.replace(token.at, token.size, edge);
}

// A dispatch kind, mostly one of the six the format has, sometimes an odd one.
std::string kind_item(unsigned value) {
    static const unsigned KINDS[] = {0, 2, 4, 6, 8, 10, 12, 1};
    // Seven of eight values pick from the table: 2 gives 4, written "  004h". A remainder of 7
    // takes the high byte instead, so 0307h gives "  003h".
    unsigned kind = value % 8 < 7 ? KINDS[value % 8] : (value >> 8) & 0xFFF;
    return hex_item("  %03Xh", kind);
}

std::string info_item(unsigned which, unsigned value) {
    static const unsigned EDGES[] = {0x80000000u, 0x7FFFFFFFu, 0xFFFFFFFFu, 0x34F, 0x350, 0x340, 0xFFF, 0x701, 0x0F01};
    // The top bit of which chooses between an edge value and the raw 16 bits, while the whole byte
    // still selects the item in the row. With which 83h and value 3 the item is " 034fh".
    unsigned v = which & 0x80 ? EDGES[value % std::size(EDGES)] : value;
    return hex_item(" %04xh", v);
}

// The lines of a section, for the edits that write its items.
std::vector<size_t> rows_of(const std::vector<Line>& lines, Section section) {
    std::vector<size_t> rows;
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].section == section && (lines[i].text.rfind("\tdb ", 0) == 0 || lines[i].text.rfind("\tdw ", 0) == 0))
            rows.push_back(i);
    return rows;
}

}  // namespace

std::string mutate_include(const std::string& original, const uint8_t* commands, size_t size) {
    std::string text = original;
    constexpr size_t EDIT_SIZE = 6;
    for (size_t at = 0; at + EDIT_SIZE <= size; at += EDIT_SIZE) {
        const uint8_t* c = commands + at;
        // The edits that write items in the file's form come twice as often: they pass
        // the check of each line's form and reach the checks of the numbers.
        static const unsigned OPS[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 7, 8, 9, 11};
        unsigned op = OPS[c[0] % 16];
        // Layout of an edit: byte 0 is the operation, bytes 1 and 2 the place, byte 3 a selector,
        // bytes 4 and 5 a value, both pairs low byte first.
        unsigned where = static_cast<unsigned>(c[1] | c[2] << 8);
        unsigned which = c[3];
        unsigned value = static_cast<unsigned>(c[4] | c[5] << 8);
        // A cut or a deletion may have left nothing, and the modulo below needs a size above zero.
        if (text.empty()) break;
        if (op == 0) {  // flip a bit of a byte
            // Place and value together form a 32-bit offset, because 16 bits would reach only the
            // first 64 KiB of the text.
            text[(where | value << 16) % text.size()] ^= static_cast<char>(1u << (which & 7));
            continue;
        }
        if (op == 1) {  // cut the file
            // The new size is below the old one, so a cut removes at least one byte and may remove
            // them all.
            text.resize((where | value << 16) % text.size());
            continue;
        }
        bool ends_with_newline = false;
        std::vector<Line> lines = lines_of(text, ends_with_newline);
        if (lines.empty()) break;
        size_t line = where % lines.size();
        switch (op) {
        case 2:
            lines.erase(lines.begin() + static_cast<std::ptrdiff_t>(line));
            break;
        case 3:
            lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(line), lines[line]);
            break;
        case 4:
            // The partner lies 1 to 64 lines further on and wraps past the end; in a short file it
            // can be the line itself, which changes nothing.
            std::swap(lines[line], lines[(line + value % 64 + 1) % lines.size()]);
            break;
        case 5:
            if (lines[line].text.size() > which) lines[line].text.resize(which);
            break;
        case 6:
            replace_number(lines[line].text, which, value);
            break;
        default: {
            static const Section SECTIONS[] = {Section::optypes, Section::optypes, Section::opinfo, Section::opinfo,
                                               Section::sqztab};
            // Operations 7 to 11 alone get here: 7 and 8 write to optypes, 9 and 10 to opinfo, 11
            // to sqztab.
            Section section = SECTIONS[op - 7];
            std::vector<size_t> rows = rows_of(lines, section);
            if (rows.empty()) break;
            // A reference into lines, so that the replacement below lands in the text joined after
            // the switch.
            std::string& row = lines[rows[where % rows.size()]].text;
            std::string item = op == 7    ? kind_item(value)
                               : op == 8  ? hex_item("OT(%02X)", value & 0xFF)
                               : op == 9  ? info_item(which, value)
                               : op == 10 ? " MN_" + std::string(value % 2 ? "ADD" : "NOSUCH")
                                          : hex_item("%3u", value & 0xFF);
            // The kinds and numbers go where the file has no operand list and no
            // mnemonic, so that the item and its partner in the other table agree.
            auto numeric = [](const std::string& part) {
                return part.find("OT(") == std::string::npos && part.find("MN_") == std::string::npos;
            };
            auto oplist = [](const std::string& part) { return part.find("OT(") != std::string::npos; };
            auto any = [](const std::string&) { return true; };
            if (op == 8 || op == 10) replace_row_item(row, which, item, op == 8 ? oplist : any);
            else if (op == 11) replace_row_item(row, which, item, any);
            else replace_row_item(row, which, item, numeric);
            break;
        }
        }
        text = text_of(lines, ends_with_newline);
    }
    return text;
}

namespace {

std::vector<std::vector<uint8_t>> make_code_reaching_every_position() {
    std::vector<std::vector<uint8_t>> all;
    // Six bytes serve as displacement and immediate: after a ModR/M byte with a 16-bit address, 34
    // 12 is read as 1234h and four bytes remain.
    const std::vector<uint8_t> tail = {0x34, 0x12, 0x78, 0x56, 0x9A, 0xBC};
    auto add = [&](std::vector<uint8_t> lead) {
        lead.insert(lead.end(), tail.begin(), tail.end());
        all.push_back(lead);
    };
    for (unsigned b = 0; b < 256; ++b) {
        for (unsigned reg = 0; reg < 8; ++reg) {
            // Odd fields name the same register twice, so 3 gives DBh. Even ones use mod 0 with
            // r/m 6, so 2 gives 16h, which in 16-bit addressing is a bare displacement taken from
            // the tail.
            uint8_t modrm = static_cast<uint8_t>(reg % 2 ? 0xC0 | reg << 3 | reg : 0x06 | reg << 3);
            add({static_cast<uint8_t>(b), modrm});
            add({0x0F, static_cast<uint8_t>(b), modrm});
        }
        for (uint8_t prefix : {0x66, 0x67, 0xF0, 0xF3, 0x9B, 0x26}) add({prefix, static_cast<uint8_t>(b), 0x47});
    }
    // The loop above gives each escape just four register forms, but coprocessor instructions also
    // differ by the r/m field, so all 64 are added here.
    for (unsigned escape = 0xD8; escape <= 0xDF; ++escape)
        for (unsigned modrm = 0xC0; modrm <= 0xFF; ++modrm)
            add({static_cast<uint8_t>(escape), static_cast<uint8_t>(modrm)});
    return all;
}

}  // namespace

const std::vector<std::vector<uint8_t>>& code_reaching_every_position() {
    static const std::vector<std::vector<uint8_t>> pieces = make_code_reaching_every_position();
    return pieces;
}

}  // namespace opforge::fuzz
