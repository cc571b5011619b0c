#include "consumer/workbench/table_diff.h"

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <thread>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/compare/byte_strings.h"
#include "consumer/workbench/sample_lines.h"

namespace opforge::workbench {

namespace {

using consumer::DisasmTables;
using consumer::IncludeTables;

// The address every string and line is read and assembled at.
constexpr uint32_t ADDRESS = 0x100;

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

std::string reading_text(const consumer::Instruction& in, bool show_length) {
    std::string out = in.text;
    if (in.valid) out += std::string(" (") + consumer::cpu_name(in.cpu_level) + ")";
    if (show_length) out += ", " + std::to_string(in.length) + (in.length == 1 ? " byte" : " bytes");
    return out;
}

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

// One line a position: its first changed string, and how many more changed.
std::vector<std::string> decoding_changes(const DisasmTables& a, const DisasmTables& b) {
    struct Change {
        std::string first;
        size_t more = 0;
    };
    // By the opcode's label, then the prefixes': 66 0F BA /4 beside 0F BA /4.
    std::map<std::pair<std::string, std::string>, Change> by_position;
    for (const std::vector<uint8_t>& s : strings_of_both(a, b)) {
        consumer::Instruction x = consumer::decode_instruction(a, s.data(), s.size(), ADDRESS);
        consumer::Instruction y = consumer::decode_instruction(b, s.data(), s.size(), ADDRESS);
        if (same_reading(x, y)) continue;
        std::string label = position_label(s);
        auto [at, fresh] = by_position.try_emplace({opcode_label(s), label});
        if (!fresh) {
            ++at->second.more;
            continue;
        }
        size_t shown = std::min(s.size(), std::max(x.length, y.length));
        std::string bytes = hex(s.data(), shown);
        bool lengths = x.valid && y.valid && x.length != y.length;
        at->second.first = label + "  " + (bytes == label ? "" : "[" + bytes + "] ") + reading_text(x, lengths) +
                           " -> " + reading_text(y, lengths);
    }
    std::vector<std::string> lines;
    for (const auto& [key, change] : by_position)
        lines.push_back(change.first +
                        (change.more ? " (and " + std::to_string(change.more) + " more strings of " + key.second + ")" : ""));
    return lines;
}

std::string assembled_text(const consumer::Assembled& a) {
    if (!a.bytes.empty()) return hex(a.bytes.data(), a.bytes.size());
    return "refused (" + a.message + ")";
}

// The sample lines of both sets, by mnemonic and text.
std::set<std::pair<std::string, std::string>> lines_of_both(const IncludeTables& a, const IncludeTables& b) {
    std::set<std::pair<std::string, std::string>> lines;
    for (const IncludeTables* t : {&a, &b})
        for (const Sample& s : make_samples(*t).samples) lines.emplace(s.mnemonic, s.line(Syntax::ours, ADDRESS));
    return lines;
}

std::vector<std::string> assembling_changes(const IncludeTables& a, const IncludeTables& b) {
    std::vector<std::string> out;
    for (const auto& [mnemonic, line] : lines_of_both(a, b)) {
        consumer::Assembled x = consumer::assemble_line(a, line, ADDRESS, consumer::CPU_686);
        consumer::Assembled y = consumer::assemble_line(b, line, ADDRESS, consumer::CPU_686);
        if (x.bytes == y.bytes && x.refusal == y.refusal && x.message == y.message) continue;
        out.push_back(line + "  " + assembled_text(x) + " -> " + assembled_text(y));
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
    auto count = [](size_t n, const char* one, const char* many) { return std::to_string(n) + " " + (n == 1 ? one : many); };
    out += count(diff.decoding.size() + diff.assembling.size(), "change", "changes") + ": " +
           count(diff.decoding.size(), "position", "positions") + " decoded differently, " +
           count(diff.assembling.size(), "line", "lines") + " assembled differently\n";
    return out;
}

}  // namespace opforge::workbench
