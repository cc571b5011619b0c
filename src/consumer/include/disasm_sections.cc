// The sections of the include file that the disassembler reads: the operand
// types and information of every opcode position, and the map to squeezed numbers.
#include "base/diagnostics.h"
#include "consumer/include/section_reading.h"

namespace opforge::consumer::reading {
namespace {

// The section names of the direct optypes rows, by first number.
struct SectionName {
    // Compared with the first number of a row, so it has to be a multiple of 8 to be found.
    int number;
    const char* name;
};
// Must stay in ascending order: read_optypes moves through it one entry at a time, and an entry it
// passed by would keep all later names from matching.
constexpr SectionName SECTION_NAMES[] = {
    {0x000, "main opcode part"},   {0x100, "Intel group 1"},  {0x110, "Intel group 2"},  {0x120, "Intel group 2a"},
    {0x128, "Intel group 3"},      {0x130, "Intel group 5"},  {0x138, "Intel group 6"},  {0x140, "Intel group 7"},
    {0x148, "Coprocessor d8"},     {0x158, "Coprocessor d9"}, {0x168, "Coprocessor da"}, {0x178, "Coprocessor db"},
    {0x188, "Coprocessor dc"},     {0x198, "Coprocessor dd"}, {0x1A8, "Coprocessor de"}, {0x1B8, "Coprocessor df"},
    {0x1C8, "Coprocessor groups"},
};

// 1E0h is 480 opcode positions, or 60 rows of 8 types and 120 rows of 4 infos. Both tables
// therefore hold 480 direct items before their squeezed ones.
constexpr int DIRECT_TYPE_ROWS = 0x1E0 / 8;
constexpr int DIRECT_INFO_ROWS = 0x1E0 / 4;
constexpr int SQZTAB_ROWS = (N_UNSQUEEZED - SPARSE_BASE) / 8;

// How the squeezed rows of optypes and opinfo are written: a full row holds width
// items and a comment with the first squeezed number, the last row fewer items and
// no comment, and the first item stands in for squeezed number 0.
struct SqueezedRows {
    const char* table;
    const char* row_name;  // "a squeezed row of <table>"
    std::string_view lead;
    size_t width;
    // Compared with the item as it stands in the line, blanks included.
    std::string_view placeholder;
};

// Reads the squeezed rows of a table, handing each item to read_item while the
// cursor stands on its row, so that an item's message names its line; the
// placeholder comes as an item of its own. Returns the line of the last row.
// The items of a row, as they stand in the line, with commas between them.
template <class Out>
Out& write_items(Out& out, const Pieces& items) {
    // The comma goes before every item but the first, so a row of one item has none.
    for (size_t i = 0; i < items.size(); ++i) (i ? out.text(",") : out).text(items[i]);
    return out;
}

// Reading stops after a row without a comment or at a line with another lead. If no line has the
// lead, the result is 0 and nothing is handed to read_item.
template <class ReadItem>
int read_squeezed_rows(LineCursor& cursor, const SqueezedRows& rows, ReadItem read_item) {
    int last_line = 0;
    for (int row = 0; starts_with(cursor.peek(), rows.lead); ++row) {
        std::string_view line = cursor.peek();
        // The search starts at 1 because the lead itself begins with a tab.
        size_t tab = line.find('\t', 1);
        bool complete = tab != std::string_view::npos;
        size_t start = rows.lead.size();
        Pieces items = pieces(line.substr(start, complete ? tab - start : std::string_view::npos), ',');
        // With a width of 8, a row of 8 items needs the comment and a row of 5 must not have it;
        // the other two combinations fail.
        if (items.size() > rows.width || complete != (items.size() == rows.width))
            cursor.fail(format("a squeezed row of %s: a full row has %u items and a comment, the last one fewer"
                               " and none",
                               rows.table, count(rows.width)));
        for (size_t i = 0; i < items.size(); ++i) {
            bool placeholder = row == 0 && i == 0;
            if (placeholder && items[0] != rows.placeholder)
                cursor.fail(std::string("the squeezed ") + rows.table + " must open with the placeholder " +
                            quoted(rows.placeholder));
            // The flag lets the callback store an empty entry for the placeholder, which is
            // neither a type nor an information item that could be parsed.
            read_item(items[i], placeholder);
        }
        cursor.require_form(
            [&](auto& out) {
                write_items(out.text(rows.lead), items);
                // The fourth full row of optypes, row 3, carries 3 * 8 = 24, written as 18.
                if (complete) out.text("\t;").hex(count(row * rows.width), 2, true);
            },
            rows.row_name);
        // Taken before the cursor moves on, so that it is the line of this row.
        last_line = cursor.line_number();
        ++cursor.at;
        if (!complete) break;
    }
    return last_line;
}

}  // namespace

// Needs the operand lists to be read already. The result holds either a list index or a dispatch
// kind, told apart by is_oplist.
TypeItem LineCursor::type_item(std::string_view item) {
    TypeItem t;
    unsigned value = 0;
    // The length is tested before item[5] is touched. In OT(1F) the two digits give list 31, so at
    // least 32 lists must exist.
    if (starts_with(item, "OT(") && item.size() == 6 && item[5] == ')' && number(item.substr(3, 2), 16, value)) {
        t.is_oplist = true;
        // OT(1f) gives the same number but is refused, because it differs from the item as written
        // back.
        if (!written_as(item, [&](auto& out) { out.text("OT(").hex(value, 2, true).text(")"); }))
            fail("the operand list " + quoted(item) + " is not OT(xx) with two upper-case hexadecimal digits");
        if (value >= tables.oplists.size())
            fail(format("OT(%02X) is beyond oplists, which holds %u", value, count(tables.oplists.size())));
    } else if (starts_with(item, "  ") && read_hex_h(item.substr(2), value)) {
        if (!written_as(item, [&](auto& out) { out.text("  ").hex(value, 3, true).text("h"); }))
            fail("the dispatch kind " + quoted(item) + " is not two blanks and three upper-case hexadecimal digits");
        // Leaves six kinds: 0, 2, 4, 6, 8 and 10.
        if (value >= 12 || value % 2 != 0) fail(format("%03Xh is no dispatch kind: 000h to 00Ah, even", value));
    } else {
        fail("the optypes item " + quoted(item) + " is neither OT(xx) nor a dispatch kind such as `  004h'");
    }
    t.value = value;
    return t;
}

InfoItem LineCursor::info_item(std::string_view item) {
    InfoItem info;
    std::string_view rest = item;
    // In " P386 +" the level is the character at position 2. Cutting off these 7 characters leaves
    // the blank before the rest, so what follows parses alike with and without a CPU level.
    if (starts_with(rest, " P") && rest.size() > 7 && rest.substr(3, 4) == "86 +") {
        unsigned cpu = 0;
        if (!number(rest.substr(2, 1), 10, cpu) || cpu < 1 || cpu > 6) fail("the CPU level of an opinfo item is none of P186 to P686");
        info.cpu = static_cast<int>(cpu);
        rest = rest.substr(7);
    }
    if (starts_with(rest, " MN_") && rest.size() > 4) {
        info.mnemonic = rest.substr(4);
        // The name is not looked up here; it is noted with its line in symbol_uses.
        symbol_uses.emplace_back(rest.substr(4), line_number());
    } else if (!starts_with(rest, " ") || !read_hex_h(rest.substr(1), info.value) ||
               !written_as(rest, [&](auto& out) { out.text(" ").hex(info.value, 4, false).text("h"); })) {
        fail("the opinfo item " + quoted(item) + " is neither MN_name nor a number such as ` 01e0h', after an optional `P386 +'");
    }
    return info;
}

// Fills optypes so that a direct opcode position is its own subscript and squeezed number n stands
// at 1E0h + n.
void LineCursor::read_optypes() {
    expect_block(
        ";--- Disassembler: compressed table of the opcode types.\n"
        ";--- If the item has the format OT(xx), it refers to table 'oplists'.\n"
        ";--- Otherwise it's an offset for internal table 'disjmp'.\n\noptypes label byte");
    size_t section = 0;
    for (int row = 0; row < DIRECT_TYPE_ROWS; ++row) {
        int f = row * 8;
        std::string_view line = peek();
        if (!starts_with(line, "\tdb ")) fail_expected("a row of optypes, " + quoted("\tdb ..."));
        size_t tab = line.find('\t', 1);
        Pieces items = pieces(line.substr(4, tab == std::string_view::npos ? std::string_view::npos : tab - 4), ',');
        if (items.size() != 8) fail("a row of optypes that does not hold 8 items");
        for (size_t i = 0; i < 8; ++i) tables.optypes.push_back(type_item(items[i]));
        // The bound matters at the end: after the row at 1C8h the index is past the last name,
        // while the rows at 1D0h and 1D8h are still to come, without names.
        bool named = section < std::size(SECTION_NAMES) && SECTION_NAMES[section].number == f;
        require_form(
            [&](auto& out) {
                // The row at 100h ends in "100 - 107 (Intel group 1)", the next one in "108 - 10f"
                // without a name.
                write_items(out.text("\tdb "), items).text("\t; ").hex(count(f), 2, false).text(" - ");
                out.hex(count(f + 7), 2, false);
                if (named) out.text(" (").text(SECTION_NAMES[section].name).text(")");
            },
            "a row of optypes");
        section += named;
        ++at;
    }
    expect(";--- The rest of these are squeezed.");
    auto read_type = [&](std::string_view item, bool placeholder) {
        // The empty entry keeps squeezed number 0 occupied; without it, all later squeezed numbers
        // would be off by one.
        tables.optypes.push_back(placeholder ? TypeItem{} : type_item(item));
    };
    squeezed_types_line = read_squeezed_rows(*this, {"optypes", "a squeezed row of optypes", "\tdb ", 8, "     0"}, read_type);
    expect("");
    for (unsigned level = 1; level <= 6; ++level) {
        std::string expected = format("P%u86\tequ %Xh", level, 0x1000 * level);
        expect(expected);
        // The subscript is the CPU digit, as in InfoItem's cpu: P386 has 3000h at position 3,
        // which puts the level into bits 12 to 15.
        tables.cpu_equates[level] = 0x1000 * level;
    }
}

// Lays opinfo out like optypes, with the squeezed items from 1E0h on, so one subscript serves both
// tables.
void LineCursor::read_opinfo() {
    expect_block(
        "\n;--- Disassembler: compressed table of additional information.\n"
        ";--- Bits 0-11 usually are the offset of the mnemonics table.\n"
        ";--- Bits 12-15 are the CPU which introduced this opcode.\n\nopinfo label word");
    for (int row = 0; row < DIRECT_INFO_ROWS; ++row) {
        std::string_view line = peek();
        if (!starts_with(line, "\tdw ")) fail_expected("a row of opinfo, " + quoted("\tdw ..."));
        size_t tab = line.find('\t', 1);
        // Tested before the items are cut out, as the length of the cut is taken from the tab.
        if (tab == std::string_view::npos) fail("a row of opinfo without its comment");
        Pieces items = pieces(line.substr(4, tab - 4), ',');
        if (items.size() != 4) fail("a row of opinfo that does not hold 4 items");
        for (size_t i = 0; i < 4; ++i) {
            tables.opinfo.push_back(info_item(items[i]));
            // info_lines grows together with opinfo, so the same subscript gives an item's line.
            info_lines.push_back(line_number());
        }
        require_form([&](auto& out) { write_items(out.text("\tdw "), items).text("\t; ").hex(count(row * 4), 2, false); },
                     "a row of opinfo");
        ++at;
    }
    expect(";--- The rest of these are squeezed.");
    auto read_info = [&](std::string_view item, bool placeholder) {
        tables.opinfo.push_back(placeholder ? InfoItem{} : info_item(item));
        // Done for the placeholder as well, or the lines of the squeezed items would shift against
        // opinfo.
        info_lines.push_back(line_number());
    };
    read_squeezed_rows(*this, {"opinfo", "a squeezed row of opinfo", "\tdw ", 4, " 0"}, read_info);
}

// Entry i of the table belongs to the unsqueezed number SPARSE_BASE + i, and the comment of a row
// gives the number of its first entry.
void LineCursor::read_sqztab() {
    expect_block("\n;--- Disassembler: table converts unsqueezed numbers to squeezed.\n\nsqztab label byte");
    sqztab_line = line_number();
    for (int row = 0; row < SQZTAB_ROWS; ++row) {
        int f = SPARSE_BASE + row * 8;
        std::string_view line = peek();
        size_t tab = line.find('\t', 1);
        if (!starts_with(line, "\tdb ") || tab == std::string_view::npos) fail_expected("a row of sqztab, " + quoted("\tdb ...\t;NNN"));
        Pieces items = pieces(line.substr(4, tab - 4), ',');
        if (items.size() != 8) fail("a row of sqztab that does not hold 8 items");
        for (size_t i = 0; i < 8; ++i) {
            // The numbers are padded with blanks on the left to three places, so 7 stands as two
            // blanks and the digit. An item of blanks alone has no digit to start from and fails.
            size_t digits = items[i].find_first_not_of(' ');
            unsigned value = 0;
            if (digits == std::string_view::npos || !number(items[i].substr(digits), 10, value))
                fail("the sqztab item " + quoted(items[i]) + " is not a decimal number");
            tables.sqztab.push_back(value);
        }
        // Points at the 8 values just added. It is valid until the next push_back, which may move
        // the table, and so is taken anew in each row.
        const unsigned* values = &tables.sqztab[tables.sqztab.size() - 8];
        require_form(
            [&](auto& out) {
                out.text("\tdb ");
                for (size_t i = 0; i < 8; ++i) (i ? out.text(",") : out).decimal(values[i], 3);
                out.text("\t;").hex(count(f), 1, true);
            },
            "a row of sqztab");
        ++at;
    }
}


}  // namespace opforge::consumer::reading
