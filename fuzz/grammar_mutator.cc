/*
 * Changes one fuzz input while keeping it close to the syntax of the program's input files. The
 * text is split into lines, each with a section that selects its FileKind. Keys found in a leading
 * key section feed the Grammar, so that generated rules and variants can refer to them. Then one
 * edit is applied, and the lines are joined back into the caller's buffer. Choices come from one
 * generator seeded by the caller, so the same input, sections, size limit and seed give the same
 * result.
 */
#include "grammar_mutator.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>

#include "fuzz_checks.h"

namespace opforge::fuzz {
namespace {

struct Line {
    std::string text;
    // Index into the sections given to grammar_mutate; a separator line carries the index of the
    // text it closes.
    int section = 0;
    bool separator = false;
};

using Rng = std::minstd_rand;

// n must be above 0, since the remainder of a division by 0 is undefined.
int pick(Rng& rng, int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); }
bool chance(Rng& rng, int one_in) { return pick(rng, one_in) == 0; }

template <typename T, size_t N>
const T& one_of(Rng& rng, const T (&items)[N]) {
    return items[pick(rng, static_cast<int>(N))];
}

std::string hex_byte(Rng& rng, int value) {
    // Room for two digits and the terminator; the mask below keeps the value to one byte.
    char buf[3];
    std::snprintf(buf, sizeof buf, chance(rng, 4) ? "%02X" : "%02x", value & 0xFF);
    return buf;
}

struct Grammar {
    Rng& rng;
    std::vector<std::string> keys;

    std::string key() {
        // Seven times in eight a known key is used, so that lines refer to each other. Otherwise a
        // new one of one to three characters is made; three is more than grammar_mutate collects
        // as a key.
        if (!keys.empty() && !chance(rng, 8)) return keys[static_cast<size_t>(pick(rng, static_cast<int>(keys.size())))];
        static const char CHARS[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789_+-*/.:#^\\";
        std::string k(1, CHARS[pick(rng, sizeof CHARS - 1)]);
        int extra = chance(rng, 10) ? 2 : pick(rng, 2);
        for (int i = 0; i < extra; ++i) k += CHARS[pick(rng, sizeof CHARS - 1)];
        return k;
    }

    std::string oplist() {
        static const char* const ITEMS[] = {"OP_R", "OP_M", "OP_IMM", "OP_ALL", "OP_R_ADD", "OP_1CHK",
                                            "OP_ALLX", "OP_M16", "", "OP_R,OP_ALL"};
        std::string text = one_of(rng, ITEMS);
        int more = pick(rng, 4);
        // An empty item leaves two commas together: OP_R, the empty item and OP_M give
        // `OP_R,,OP_M'.
        for (int i = 0; i < more; ++i) text += std::string(chance(rng, 5) ? ", " : ",") + one_of(rng, ITEMS);
        return text;
    }

    std::string key_line() {
        static const char* const GAPS[] = {" ", "\t", "  ", " \t"};
        std::string line = key();
        if (chance(rng, 6)) return chance(rng, 2) ? line : line + ";";
        line += one_of(rng, GAPS) + oplist();
        if (chance(rng, 3)) line += chance(rng, 2) ? " ; note" : ";";
        if (chance(rng, 10)) line += " ";
        return line;
    }

    std::string order_line() {
        static const char* const GAPS[] = {" ", "\t", "  "};
        std::string line = key() + one_of(rng, GAPS) + key();
        if (chance(rng, 12)) line += chance(rng, 2) ? " " : " ; x";
        return line;
    }

    std::string opcode() {
        static const int GROUPS[] = {0x80, 0x81, 0x83, 0xD0, 0xD1, 0xD2, 0xD3, 0xC0, 0xC1,
                                     0xF6, 0xF7, 0xFF, 0xFE, 0x8F, 0xC6, 0xC7};
        static const int GROUPS_0F[] = {0x00, 0x01, 0xBA, 0xC7, 0x71, 0x72, 0x73};
        // Draws 5 and 6 fall to the default, so a plain one-byte opcode comes up two times in
        // seven.
        switch (pick(rng, 7)) {
        case 0: return hex_byte(rng, one_of(rng, GROUPS)) + "/" + std::to_string(pick(rng, 8));
        case 1: return "0f" + hex_byte(rng, one_of(rng, GROUPS_0F)) + "/" + std::to_string(pick(rng, 8));
        case 2: return "0f" + hex_byte(rng, pick(rng, 256));
        // The digit after the slash stands where the three-bit reg field of ModRM goes, so 8 and
        // 9, possible in one draw of eight, are out of range.
        case 3: return "d" + std::string(1, "89abcdef"[pick(rng, 8)]) + "/" + std::to_string(pick(rng, chance(rng, 8) ? 10 : 8));
        // C0 to FF as the second byte are the register forms of the x87 opcodes D8 to DF.
        case 4: return "d" + std::string(1, "89abcdef"[pick(rng, 8)]) + hex_byte(rng, 0xC0 + pick(rng, 64));
        default: return hex_byte(rng, pick(rng, 256));
        }
    }

    std::string machine() {
        if (!chance(rng, 3)) return "";
        // Seven times in eight a digit from 1 to 6, otherwise one of 0, 7, 9 and x.
        return ";" + std::string(1, chance(rng, 8) ? "079x"[pick(rng, 4)] : static_cast<char>('1' + pick(rng, 6)));
    }

    std::string variant() {
        static const char* const MARKS[] = {"", "", "", "_", "D", "L", "DL", "_L"};
        // For example the mark `_', the opcode `0fba/4', the key `ab' and the machine `;3' give
        // `_0fba/4:ab;3'.
        std::string v = one_of(rng, MARKS) + opcode();
        if (chance(rng, 2)) v += ":" + key();
        else v += ".";
        return v + machine();
    }

    std::string name() {
        static const char* const NAMES[] = {"nop", "add", "mov", "fadd", "push", "lock", "cmpsb", "x"};
        std::string n = one_of(rng, NAMES);
        if (chance(rng, 4)) n += std::to_string(pick(rng, 100));
        // The steps build on each other: add, the number 7, this plus and a second name give
        // `+add7/mov'.
        if (chance(rng, 8)) n = "+" + n;
        if (chance(rng, 4)) {
            n += "/#*"[pick(rng, 3)];
            n += one_of(rng, NAMES);
        }
        return n;
    }

    std::string flag_item() {
        // Usually 0 to 15; one time in eight 13 to 20, so that values above 15 turn up too.
        int item = chance(rng, 8) ? 13 + pick(rng, 8) : pick(rng, 16);
        return "^" + std::to_string(item);
    }

    std::string set_line() {
        std::string line = chance(rng, 8) ? "_" : "";
        int flags = chance(rng, 3) ? 1 + pick(rng, 2) : 0;
        for (int i = 0; i < flags; ++i) line += flag_item();
        line += name();
        int variants = pick(rng, 5);
        for (int i = 0; i < variants; ++i) line += " " + variant();
        if (chance(rng, 5)) line += "\t# note";
        return line;
    }

    std::string line(FileKind kind) {
        switch (kind) {
        case FileKind::key: return key_line();
        case FileKind::order: return order_line();
        case FileKind::set: return set_line();
        }
        return "";
    }

    // A piece to insert into an existing line; unlike the result of line(), it need not be
    // complete by itself.
    std::string fragment(FileKind kind) {
        static const char* const KEY_BITS[] = {",OP_ALL", " OP_R_ADD", ";", " ", "\t", ",", "OP_ALL"};
        static const char* const ORDER_BITS[] = {" ", "\t", ";"};
        static const char* const SET_BITS[] = {" ", ".", ":", "/", "L", "D", "_", "0f", "\t#", "#", "^", ";3", "  "};
        switch (kind) {
        case FileKind::key: return chance(rng, 2) ? key() : one_of(rng, KEY_BITS);
        case FileKind::order: return chance(rng, 2) ? key() : one_of(rng, ORDER_BITS);
        case FileKind::set:
            switch (pick(rng, 6)) {
            case 0: return " " + variant();
            case 1: return flag_item();
            case 2: return ":" + key();
            case 3: return opcode();
            default: return one_of(rng, SET_BITS);
            }
        }
        return "";
    }
};

std::vector<Line> split_lines(const std::string& text, size_t kinds, bool& final_newline) {
    std::vector<Line> lines;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        lines.push_back({text.substr(start, end - start), 0, false});
        start = end + 1;
    }
    // The loop makes no empty line after a closing line end, so its presence is remembered here
    // for the rebuild.
    final_newline = !text.empty() && text.back() == '\n';
    std::string marker(SEPARATOR.substr(0, SEPARATOR.size() - 1));
    int separators = 0;
    // The inner assignment marks the line, and its value, 0 or 1, is what gets counted.
    for (Line& line : lines) separators += line.separator = line.text == marker;
    // With too few separators the texts are taken for the last sections: with three kinds and one
    // separator, counting starts at 3 - 1 - 1 = 1, so the two texts are sections 1 and 2. With too
    // many it starts at 0, and the surplus texts stay in the last section.
    int section = std::max(0, static_cast<int>(kinds) - 1 - separators);
    for (Line& line : lines) {
        line.section = std::min(section, static_cast<int>(kinds) - 1);
        if (line.separator) ++section;
    }
    return lines;
}

}  // namespace

// data must have room for max_size bytes, as the result can be longer than size, and sections must
// not be empty, because front() is read.
size_t grammar_mutate(uint8_t* data, size_t size, size_t max_size, unsigned seed,
                      const std::vector<FileKind>& sections) {
    Rng rng(seed + 1);
    std::string text(reinterpret_cast<const char*>(data), size);
    bool final_newline = true;
    std::vector<Line> lines = split_lines(text, sections.size(), final_newline);

    Grammar grammar{rng, {}};
    bool keys_given = sections.front() == FileKind::key && sections.size() > 1;
    for (const Line& line : lines) {
        if (line.separator || line.section != 0 || !keys_given) continue;
        size_t end = line.text.find_first_of(" \t;");
        std::string k = line.text.substr(0, end);
        // Longer names and lines that begin with # are passed over. A key listed twice is stored
        // twice and so drawn more often.
        if (!k.empty() && k.size() <= 2 && k[0] != '#') grammar.keys.push_back(k);
    }
    if (grammar.keys.empty()) grammar.keys = {"a", "b", "w", "r", "ab", "m"};

    auto kind_of = [&](const Line& line) { return sections[static_cast<size_t>(line.section)]; };
    std::vector<size_t> plain;
    for (size_t i = 0; i < lines.size(); ++i)
        if (!lines[i].separator) plain.push_back(i);
    // Needs at least one entry in plain, as pick would divide by zero; with none, op is set to 1,
    // the insertion, which does not call this.
    auto some_line = [&]() { return plain[static_cast<size_t>(pick(rng, static_cast<int>(plain.size())))]; };

    int op = plain.empty() ? 1 : pick(rng, 8);
    switch (op) {
    case 0: {
        Line& line = lines[some_line()];
        line.text = grammar.line(kind_of(line));
        break;
    }
    case 1: {
        int section = pick(rng, static_cast<int>(sections.size()));
        auto at = lines.begin();
        // Each line of the section has an even chance to move the insertion point behind it, and
        // the last hit wins. Without a hit the new line goes to the top of the text.
        for (auto it = lines.begin(); it != lines.end(); ++it)
            if (it->section == section && !it->separator && chance(rng, 2)) at = it + 1;
        lines.insert(at, {grammar.line(sections[static_cast<size_t>(section)]), section, false});
        break;
    }
    case 2:
    case 3: {
        Line& line = lines[some_line()];
        size_t at = line.text.empty() ? 0 : static_cast<size_t>(pick(rng, static_cast<int>(line.text.size()) + 1));
        if (chance(rng, 2)) at = line.text.size();
        line.text.insert(at, grammar.fragment(kind_of(line)));
        break;
    }
    case 4: {
        // Repeats reach the table limits: 100 keys, 30 rules, 419 mnemonics, ...
        size_t i = some_line();
        // 1 to 8 copies or 20 to 439, in addition to the line already there.
        int copies = chance(rng, 2) ? 1 + pick(rng, 8) : 20 + pick(rng, 420);
        // insert with a count must not be given a reference to an element of the same vector, so
        // the line is copied first.
        Line copy = lines[i];
        lines.insert(lines.begin() + static_cast<long>(i), static_cast<size_t>(copies), copy);
        break;
    }
    case 5: lines.erase(lines.begin() + static_cast<long>(some_line())); break;
    case 6: {
        size_t a = some_line(), b = some_line();
        // A pair from two different sections is left alone, and this call then edits nothing.
        if (lines[a].section == lines[b].section) std::swap(lines[a].text, lines[b].text);
        break;
    }
    default: {
        Line& line = lines[some_line()];
        if (chance(rng, 2)) line.text = "#" + line.text;
        else line.text.append(static_cast<size_t>(pick(rng, 140)), chance(rng, 2) ? ' ' : 'x');
        break;
    }
    }

    std::string out;
    for (size_t i = 0; i < lines.size(); ++i) {
        out += lines[i].text;
        // The last line gets a line end if the input had one; after an insertion it gets one
        // regardless.
        if (i + 1 < lines.size() || final_newline || op == 1) out += '\n';
    }
    // The cut at max_size can fall in the middle of a line.
    size_t n = std::min(out.size(), max_size);
    std::memcpy(data, out.data(), n);
    return n;
}

}  // namespace opforge::fuzz
