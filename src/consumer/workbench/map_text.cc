/*
 * Lays opcode maps out as fixed-width text. map_text cuts each map into blocks of at most eight
 * columns and hands each block to append_block, which asks cell_lines for the text of the cells,
 * measures the columns and then prints row by row. Cells are stored row by row, so the cell at row
 * r and column c has index r * columns + c throughout.
 */
#include "consumer/workbench/map_text.h"

#include <algorithm>

#include "consumer/asm/assembler.h"

namespace opforge::workbench {

namespace {

constexpr size_t HALF = 8;  // columns of one block of a wide map

const char* const LEGEND =
    "Each cell: the mnemonic, the operands, the CPU level (L: takes LOCK), and the\n"
    "mnemonic under 66h (66:), under 67h (67:) and after WAIT (9B:) where the tables\n"
    "have one. -- is a free position; -> names the map that a group or escape opens.\n";

// Text longer than width is returned whole; the test also keeps the unsigned subtraction from
// wrapping round.
std::string pad(const std::string& s, size_t width) { return s + std::string(width > s.size() ? width - s.size() : 0, ' '); }

// Appends the columns first to first + count - 1 of the map. Two passes are needed, since a
// column's width is known only after its cells in every row have been measured.
void append_block(std::string& out, const OpcodeMap& map, size_t first, size_t count) {
    size_t columns = map.column_labels.size();
    size_t label_width = 3;
    for (const std::string& label : map.row_labels) label_width = std::max(label_width, label.size() + 1);
    std::vector<std::vector<std::string>> lines;
    std::vector<size_t> widths(count, 0);
    for (size_t c = 0; c < count; ++c) widths[c] = map.column_labels[first + c].size();
    for (size_t i = 0; i < map.cells.size(); ++i) {
        // Lines are kept even for cells outside the block, so that lines has the same indexes as
        // map.cells when the rows are printed.
        lines.push_back(cell_lines(map.cells[i]));
        size_t c = i % columns;
        if (c < first || c >= first + count) continue;
        for (const std::string& line : lines.back()) widths[c - first] = std::max(widths[c - first], line.size());
    }
    std::string header = pad("", label_width);
    for (size_t c = 0; c < count; ++c) header += pad(map.column_labels[first + c], widths[c] + 2);
    while (!header.empty() && header.back() == ' ') header.pop_back();
    out += header + "\n";
    size_t rows = map.cells.size() / columns;
    for (size_t r = 0; r < rows; ++r) {
        size_t height = 0;
        for (size_t c = 0; c < count; ++c) height = std::max(height, lines[r * columns + first + c].size());
        for (size_t k = 0; k < height; ++k) {
            // The row label stands beside the first line of its cells only; a group map has one
            // empty label.
            std::string row = pad(k == 0 && r < map.row_labels.size() ? map.row_labels[r] : "", label_width);
            for (size_t c = 0; c < count; ++c) {
                const std::vector<std::string>& cell = lines[r * columns + first + c];
                row += pad(k < cell.size() ? cell[k] : "", widths[c] + 2);
            }
            while (!row.empty() && row.back() == ' ') row.pop_back();
            out += row + "\n";
        }
        // A blank line parts rows of several lines, but does not follow the last row.
        if (height > 1 && r + 1 < rows) out += "\n";
    }
}

}  // namespace

std::vector<std::string> cell_lines(const MapCell& cell) {
    switch (cell.kind) {
    case CellKind::free: return {"--"};
    case CellKind::escape:
    case CellKind::group: return {cell_kind_name(cell.kind), "-> " + cell.leads_to};
    case CellKind::coprocessor: return {"fpu escape", "-> " + cell.leads_to};
    case CellKind::prefix: return {cell.mnemonic, "prefix", opforge::cpu_name(cell.level)};
    case CellKind::instruction: break;
    }
    std::vector<std::string> lines = {cell.mnemonic};
    // Each operand has its own line, with a comma after all but the last: "r/m8," and then "r8".
    for (size_t i = 0; i < cell.operands.size(); ++i)
        lines.push_back(cell.operands[i] + (i + 1 < cell.operands.size() ? "," : ""));
    lines.push_back(std::string(opforge::cpu_name(cell.level)) + (cell.lockable ? " L" : ""));
    if (!cell.operand_size_form.empty()) lines.push_back("66:" + cell.operand_size_form);
    if (!cell.address_size_form.empty()) lines.push_back("67:" + cell.address_size_form);
    if (!cell.wait_form.empty()) lines.push_back("9B:" + cell.wait_form);
    return lines;
}

std::string map_text(const std::vector<OpcodeMap>& maps) {
    std::string out = LEGEND;
    for (const OpcodeMap& map : maps) {
        size_t columns = map.column_labels.size();
        for (size_t first = 0; first < columns; first += HALF) {
            // A map of 16 columns gives blocks at 0 and 8; one of 8 columns gives a single block
            // and no column range in its title.
            size_t count = std::min(HALF, columns - first);
            out += "\n" + map.title;
            if (columns > HALF) out += ", columns " + map.column_labels[first] + " to " + map.column_labels[first + count - 1];
            out += "\n\n";
            append_block(out, map, first, count);
        }
    }
    return out;
}

}  // namespace opforge::workbench
