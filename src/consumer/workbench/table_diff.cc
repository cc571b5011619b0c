#include "consumer/workbench/table_diff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/compare/assembly_differences.h"
#include "consumer/compare/byte_strings.h"
#include "consumer/workbench/sample_lines.h"

namespace opforge::workbench {

namespace {

using consumer::DisasmTables;
using consumer::IncludeTables;

// The address every string and line is read and assembled at.
constexpr uint32_t ADDRESS = 0x100;

// decoding_changes compares this text with a position label, so the upper-case digits and single
// spaces matter.
std::string hex(const uint8_t* bytes, size_t size) {
    std::string out;
    for (size_t i = 0; i < size; ++i) {
        char text[4];
        std::snprintf(text, sizeof text, "%02X", bytes[i]);
        if (i) out += ' ';
        out += text;
    }
    return out;
}

std::string count(size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); }

std::string reading_text(const consumer::Instruction& in, bool show_length) {
    std::string out = in.text;
    if (in.valid) out += std::string(" (") + opforge::cpu_name(in.cpu_level) + ")";
    if (show_length) out += ", " + std::to_string(in.length) + (in.length == 1 ? " byte" : " bytes");
    return out;
}

// The CPU level counts too: an instruction whose text and length agree but whose level moved is a
// change, and reading_text prints the level that shows it.
bool same_reading(const consumer::Instruction& a, const consumer::Instruction& b) {
    return a.valid == b.valid && a.length == b.length && a.text == b.text && a.cpu_level == b.cpu_level;
}

// Every string of the differential check, the lengths chosen by both decoders.
std::vector<std::vector<uint8_t>> strings_of_both(const DisasmTables& a, const DisasmTables& b) {
    auto probe = [&](const std::vector<uint8_t>& s) {
        consumer::Instruction x = consumer::decode_instruction(a, s.data(), s.size(), ADDRESS);
        consumer::Instruction y = consumer::decode_instruction(b, s.data(), s.size(), ADDRESS);
        return Reading{std::max(x.length, y.length), x.valid || y.valid, x.text + "|" + y.text};
    };
    std::vector<std::vector<uint8_t>> strings = position_strings(probe);
    for (auto& s : sib_strings()) strings.push_back(std::move(s));
    for (auto& s : special_strings()) strings.push_back(std::move(s));
    return strings;
}

// One line a position: its first changed string, the bare form's where it has one,
// and how many more strings and prefixed forms of it changed.
std::vector<std::string> decoding_changes(const DisasmTables& a, const DisasmTables& b) {
    struct Change {
        std::string first;
        bool bare = false;           // first is a string without prefixes
        size_t more_bare = 0;        // other changed strings without prefixes
        std::set<std::string> prefixed;  // the prefixed forms that changed: "66 0F BA /4"
    };
    std::map<std::string, Change> by_position;  // by the opcode's label: 0F BA /4
    for (const std::vector<uint8_t>& s : strings_of_both(a, b)) {
        consumer::Instruction x = consumer::decode_instruction(a, s.data(), s.size(), ADDRESS);
        consumer::Instruction y = consumer::decode_instruction(b, s.data(), s.size(), ADDRESS);
        if (same_reading(x, y)) continue;
        std::string label = position_label(s), opcode = opcode_label(s);
        bool bare = label == opcode;
        Change& change = by_position[opcode];
        if (!bare) change.prefixed.insert(label);
        bool first = change.first.empty() || (bare && !change.bare);
        if (!first) {
            change.more_bare += bare;
            continue;
        }
        size_t shown = std::min(s.size(), std::max(x.length, y.length));
        std::string bytes = hex(s.data(), shown);
        bool lengths = x.valid && y.valid && x.length != y.length;
        change.first = label + "  " + (bytes == label ? "" : "[" + bytes + "] ") + reading_text(x, lengths) + " -> " +
                       reading_text(y, lengths);
        change.bare = bare;
    }
    std::vector<std::string> lines;
    for (const auto& [opcode, change] : by_position) {
        std::vector<std::string> more;
        if (change.more_bare) more.push_back(count(change.more_bare, "more string", "more strings"));
        size_t prefixed = change.prefixed.size() - (change.bare ? 0 : 1);
        if (prefixed) more.push_back(count(prefixed, change.bare ? "prefixed form" : "more prefixed form",
                                           change.bare ? "prefixed forms" : "more prefixed forms"));
        std::string line = change.first;
        for (size_t i = 0; i < more.size(); ++i) line += (i ? ", " : " (and ") + more[i];
        lines.push_back(line + (more.empty() ? "" : ")"));
    }
    return lines;
}

// The lowest CPU level at which the line is taken; -1 where it is refused.
int level_taken(const IncludeTables& t, const std::string& line) {
    for (int level = opforge::CPU_8086; level <= opforge::CPU_686; ++level)
        if (!consumer::assemble_line(t, line, ADDRESS, level).bytes.empty()) return level;
    return -1;
}

std::string assembled_text(const consumer::Assembled& a, int level, bool show_level) {
    if (a.bytes.empty()) return "refused (" + a.message + ")";
    std::string out = hex(a.bytes.data(), a.bytes.size());
    return show_level ? out + " (from " + opforge::cpu_name(level) + ")" : out;
}

// The sample lines of both sets, by mnemonic and text.
std::set<std::pair<std::string, std::string>> lines_of_both(const IncludeTables& a, const IncludeTables& b) {
    // The set drops lines that both tables yield. Jump targets are rendered as absolute addresses,
    // $+81h as 181h, so the lines must be assembled at the same ADDRESS.
    std::set<std::pair<std::string, std::string>> lines;
    for (const IncludeTables* t : {&a, &b})
        for (const Sample& s : make_samples(*t).samples) lines.emplace(s.mnemonic, s.line(Syntax::ours, ADDRESS));
    return lines;
}

// One line a change of a mnemonic: its first line, and how many more lines changed
// alike (the same opcodes before and after, or the same change of level).
std::vector<std::string> assembling_changes(const IncludeTables& a, const IncludeTables& b) {
    struct Change {
        std::string first;
        size_t more = 0;
    };
    // Each line with both tables at the 686 and at the lowest level that takes it,
    // the lines shared out among a few threads.
    struct Both {
        consumer::Assembled x, y;
        int from_x = -1, from_y = -1;
    };
    std::vector<std::pair<std::string, std::string>> lines;
    for (const auto& named : lines_of_both(a, b)) lines.push_back(named);
    std::vector<Both> both(lines.size());
    constexpr size_t THREADS = 4;
    std::vector<std::thread> threads;
    for (size_t k = 0; k < THREADS; ++k)
        threads.emplace_back([&, k] {
            for (size_t i = k; i < lines.size(); i += THREADS) {
                const std::string& line = lines[i].second;
                Both& r = both[i];
                r.x = consumer::assemble_line(a, line, ADDRESS, opforge::CPU_686);
                r.y = consumer::assemble_line(b, line, ADDRESS, opforge::CPU_686);
                if (!r.x.bytes.empty()) r.from_x = level_taken(a, line);
                if (!r.y.bytes.empty()) r.from_y = level_taken(b, line);
            }
        });
    for (std::thread& t : threads) t.join();
    std::vector<std::string> order;
    std::map<std::string, Change> changes;
    for (size_t i = 0; i < lines.size(); ++i) {
        const auto& [mnemonic, line] = lines[i];
        const auto& [x, y, from_x, from_y] = both[i];
        bool same = x.bytes == y.bytes && x.refusal == y.refusal && x.message == y.message;
        if (same && from_x == from_y) continue;
        bool levels = from_x != from_y && from_x >= 0 && from_y >= 0;
        std::string key = mnemonic + " " + opcode_of(x.bytes) + (x.bytes.empty() ? x.message : "") + " -> " +
                          opcode_of(y.bytes) + (y.bytes.empty() ? y.message : "") +
                          (levels ? " " + std::to_string(from_x) + std::to_string(from_y) : "");
        auto [at, fresh] = changes.try_emplace(key);
        if (!fresh) {
            ++at->second.more;
            continue;
        }
        order.push_back(key);
        at->second.first = line + "  " + assembled_text(x, from_x, levels) + " -> " + assembled_text(y, from_y, levels);
    }
    std::vector<std::string> out;
    for (const std::string& key : order) {
        const Change& c = changes[key];
        out.push_back(c.first + (c.more ? " (and " + count(c.more, "more line", "more lines") + ")" : ""));
    }
    return out;
}

}  // namespace

TableDiff diff_tables(const DisasmTables& old_tables, const DisasmTables& new_tables) {
    TableDiff diff;
    // The two halves share nothing but the tables they read: the assembler's runs beside.
    std::thread assembling([&] { diff.assembling = assembling_changes(old_tables, new_tables); });
    diff.decoding = decoding_changes(old_tables, new_tables);
    assembling.join();
    return diff;
}

std::string diff_text(const TableDiff& diff) {
    if (diff.empty()) return "";
    std::string out;
    for (const std::string& line : diff.decoding) out += line + "\n";
    for (const std::string& line : diff.assembling) out += line + "\n";
    out += count(diff.decoding.size() + diff.assembling.size(), "change", "changes") + ": " +
           count(diff.decoding.size(), "position", "positions") + " decoded differently, " +
           count(diff.assembling.size(), "line", "lines") + " assembled differently\n";
    return out;
}

}  // namespace opforge::workbench
