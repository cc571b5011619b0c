#include "consumer/include/reader.h"

#include <algorithm>

#include "base/diagnostics.h"
#include "base/numbers.h"
#include "base/platform.h"
#include "consumer/include/capacities.h"
#include "consumer/include/section_reading.h"

namespace opforge::consumer {
namespace reading {

// Keeps empty parts: "a,,b" gives three parts and an empty text gives one. The parts are views
// into text, which must outlive them, and sep must not be empty, or start would never advance.
std::vector<std::string_view> split(std::string_view text, std::string_view sep) {
    std::vector<std::string_view> parts;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (at == std::string_view::npos) {
            parts.push_back(text.substr(start));
            return parts;
        }
        parts.push_back(text.substr(start, at - start));
        start = at + sep.size();
    }
}

namespace {

template <class Separator>
Pieces pieces_at(std::string_view text, Separator sep, size_t sep_size) {
    Pieces p;
    size_t start = 0;
    for (;;) {
        size_t at = text.find(sep, start);
        if (p.count < Pieces::KEPT) p.kept[p.count] = text.substr(start, at == std::string_view::npos ? at : at - start);
        ++p.count;
        if (at == std::string_view::npos) return p;
        start = at + sep_size;
    }
}

}  // namespace

Pieces pieces(std::string_view text, char sep) { return pieces_at(text, sep, 1); }
Pieces pieces(std::string_view text, std::string_view sep) { return pieces_at(text, sep, sep.size()); }

// The limit counts characters of the source, so a line with tabs, each shown as two characters,
// can come out longer than 72.
std::string quoted(std::string_view text) {
    constexpr size_t LONGEST = 72;
    std::string shown = "`";
    for (char c : text.substr(0, LONGEST)) shown += c == '\t' ? std::string("\\t") : std::string(1, c);
    return shown + (text.size() > LONGEST ? "...'" : "'");
}

std::string described(std::string_view line) {
    if (line.empty()) return "an empty line";
    if (line == HEADER_LINE) return "the header line " + quoted(line);
    if (line[0] == ';') return "the comment line " + quoted(line);
    return "the line " + quoted(line);
}

// Digits alone, as the file writes its numbers: no 0x and no radix letter, and at
// most 8, so that no value passes 32 bits. The loop is read_number's for these, as
// each of the file's thousands of numbers comes through here.
bool number(std::string_view digits, int base, unsigned& value) {
    if (digits.empty() || digits.size() > 8) return false;
    unsigned read = 0;
    for (char c : digits) {
        int digit = hex_digit_value(c);
        if (digit < 0 || digit >= base) return false;
        read = read * static_cast<unsigned>(base) + static_cast<unsigned>(digit);
    }
    value = read;
    return true;
}

bool read_hex_h(std::string_view item, unsigned& value) {
    return !item.empty() && item.back() == 'h' && number(item.substr(0, item.size() - 1), 16, value);
}

char* put_hex(char* end, unsigned value, unsigned digits, bool upper) {
    const char* symbols = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    char* start = end;
    do {
        *--start = symbols[value & 0xF];
        value >>= 4;
    } while (value != 0);
    while (end - start < static_cast<ptrdiff_t>(digits)) *--start = '0';
    return start;
}

char* put_decimal(char* end, unsigned value, unsigned width) {
    char* start = end;
    do {
        *--start = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (end - start < static_cast<ptrdiff_t>(width)) *--start = ' ';
    return start;
}

void LineCursor::check_start() const {
    // Any other start is some other file (an instr.* file, a listing, a program), not
    // a damaged include file: say so rather than what the first line lacks.
    if (lines.size() < 2 || !lines[0].empty() || lines[1] != HEADER_LINE)
        fail_at(lines.size() < 2 || !lines[0].empty() ? 1 : 2,
                "not an include file written by opforge: it does not start with an empty line and the header line " +
                    quoted(HEADER_LINE));
}

void LineCursor::read_header() {
    at = 2;
    expect("");
    std::string_view line = peek();
    std::string_view prefix = "OPTYPES_BASE\tEQU 0";
    unsigned base = 0;
    if (!starts_with(line, prefix) || !read_hex_h(line.substr(prefix.size()), base))
        fail_expected("the equate " + quoted("OPTYPES_BASE\tEQU 0Ch"));
    require_form([&](auto& out) { out.text(prefix).hex(base, 1, true).text("h"); }, "the OPTYPES_BASE equate");
    if (base != OPTYPES_BASE) fail("OPTYPES_BASE is not 0Ch");
    ++at;
}


// put_word_rows: the label, then rows of at most 8 "0%xh" values.
std::vector<unsigned> LineCursor::read_word_rows(std::string_view label) {
    std::vector<unsigned> values;
    bool own_line = label.back() == '\n';
    std::string bare(own_line ? label.substr(0, label.size() - 1) : label);
    if (own_line) {
        expect(bare);
    } else if (peek() == bare + " label word") {
        // An empty list is written as a label of its own.
        ++at;
        return values;
    }
    bool first = !own_line;
    for (;;) {
        std::string_view line = peek();
        // A string, not a view: the first row's lead is a temporary.
        std::string lead_text = first ? bare + "\tdw " : std::string("\tdw ");
        if (!starts_with(line, lead_text)) {
            if (first) fail_expected("the list " + bare + ", " + quoted(bare + "\tdw ...") + " or " + quoted(bare + " label word"));
            break;
        }
        if (starts_with(line, "\tdw MN_")) break;
        Pieces items = pieces(line.substr(lead_text.size()), ',');
        if (items.size() > 8) fail("more than 8 values in a row of dw values");
        for (size_t i = 0; i < items.size(); ++i) {
            unsigned value = 0;
            if (!read_hex_h(items[i], value))
                fail("the value " + quoted(items[i]) + " is not a hexadecimal number such as 0a3h");
            if (value >= N_UNSQUEEZED) fail(format("the value %Xh is past the last opcode position, 34Fh", value));
            values.push_back(value);
        }
        size_t first_value = values.size() - items.size();
        require_form(
            [&](auto& out) {
                out.text(lead_text);
                for (size_t i = first_value; i < values.size(); ++i)
                    out.text(i > first_value ? ",0" : "0").hex(values[i], 1, false).text("h");
            },
            "a row of dw values");
        if (values.size() % 8 != 0 && items.size() == 8) fail("a full row of dw values after one of fewer than 8");
        ++at;
        first = false;
        if (items.size() < 8) break;
    }
    return values;
}

std::vector<Alternate> LineCursor::read_alternates(const char* name, const char* equate) {
    std::vector<unsigned> numbers = read_word_rows(std::string(name) + "1");
    expect(std::string(name) + "2 label word");
    std::vector<Alternate> list;
    while (starts_with(peek(), "\tdw MN_")) {
        if (list.size() == numbers.size())
            fail(format("%s2 names more mnemonics than %s1 has numbers (%u)", name, name, count(numbers.size())));
        list.push_back({numbers[list.size()], peek().substr(7), {}});
        symbol_uses.emplace_back(peek().substr(7), line_number());
        ++at;
    }
    if (list.size() != numbers.size())
        fail_expected(format("a further mnemonic of %s2, which names %u where %s1 has %u numbers", name,
                             count(list.size()), name, count(numbers.size())));
    expect(std::string(equate) + format("\tequ ($ - %s2) / 2", name));
    return list;
}

void LineCursor::read_closing() {
    expect_block("\n;--- Disassembler: table of mnemonics that change in the presence of a WAIT\n;--- instruction.\n");
    tables.wtab = read_alternates("wtab", "N_WTAB");
    expect_block(
        "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
        ";--- their 32 bit versions (66h prefix).\n");
    tables.ltabo = read_alternates("ltabo", "N_LTABO");
    expect_block(
        "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
        ";--- their 32 bit versions (67h prefix).\n");
    tables.ltaba = read_alternates("ltaba", "N_LTABA");
    expect_block("\n;--- Disassembler: table of lockable instructions\n");
    tables.locktab = read_word_rows("locktab label word\n");
    expect("N_LOCK\tequ ($ - locktab) / 2");
    expect_block("\n;--- Equates used in the assembly-language code.\n");
    expect("SPARSE_BASE\tequ 01e0h");
    expect("SFPGROUP3\tequ 0338h");
    expect("");
    // The two equates were matched as fixed text above, so their values are set here rather than
    // parsed.
    tables.sparse_base = 0x1E0;
    tables.sfpgroup3 = 0x338;
    // The final line end was dropped before splitting, so the empty line just read must be the
    // last; one more would fail here.
    if (at != lines.size()) fail("text after the closing equates, the end of an include file");
}

// The squeezed parts and sqztab must describe the same numbers, and every MN_
// symbol must be one that mnlist defines.
void LineCursor::check_tables() {
    size_t squeezed = tables.optypes.size() - SPARSE_BASE - 1;
    if (tables.opinfo.size() != tables.optypes.size())
        fail_at(squeezed_types_line,
                format("optypes holds %u items, opinfo %u", count(tables.optypes.size()), count(tables.opinfo.size())));
    unsigned expected = 1;
    int last_row = sqztab_line;
    for (size_t i = 0; i < tables.sqztab.size(); ++i) {
        unsigned s = tables.sqztab[i];
        if (s == 0) continue;
        last_row = sqztab_line + static_cast<int>(i / 8);
        if (s != expected)
            fail_at(sqztab_line + static_cast<int>(i / 8),
                    format("sqztab maps %03Xh to %u where %u is due", count(SPARSE_BASE + i), s, expected));
        ++expected;
    }
    if (expected - 1 != squeezed)
        fail_at(last_row,
                format("sqztab names %u squeezed numbers, the squeezed tables hold %u", expected - 1, count(squeezed)));
    for (size_t i = 0; i < tables.optypes.size(); ++i) {
        if (i == SPARSE_BASE) continue;  // the placeholder
        const TypeItem& t = tables.optypes[i];
        const InfoItem& info = tables.opinfo[i];
        if (t.is_oplist != !info.mnemonic.empty())
            fail_at(info_lines[i],
                    format("item %03Xh: an instruction needs an MN_ symbol, and only an instruction has one", count(i)));
        if (!t.is_oplist && t.value == 0 && i > SPARSE_BASE)
            fail_at(info_lines[i], format("squeezed item %03Xh is a free position", count(i)));
    }
    // Each MN_ name is one of mnlist's, so that when none of those is reserved no
    // use is.
    for (const auto& [name, line] : symbol_uses) {
        if (!tables.mnemonic_entries.contains(name)) fail_at(line, "MN_" + std::string(name) + " names no mnemonic of mnlist");
        // The listing would write the instruction as the word (a valid one as db al,5fh).
        if (!reserved_name_read) continue;
        if (const char* kind = reserved_word_kind(name))
            fail_at(line, "MN_" + std::string(name) + " names " + kind +
                              ", which the listing reserves: no instruction may be shown so");
    }
}

// Each name's entries stand together in entry_store, in file order: the entries of
// each name are counted, then put in place.
void fill_mnemonic_entries(IncludeTables& tables) {
    size_t count = tables.mnemonics.size();
    std::vector<unsigned> name_of(count);  // each mnemonic's name, as a number in file order
    std::vector<std::string_view> names;   // the names by number
    std::vector<size_t> starts;            // each name's first place in entry_store, once counted
    tables.mnemonic_entries.reserve(count);
    tables.entry_store.resize(count);
    for (size_t i = 0; i < count; ++i) {
        bool fresh = false;
        NameIndex::Entry& entry = tables.mnemonic_entries.add(tables.mnemonics[i].name, fresh);
        // Until the entries are in place, a name's span holds the name's number as its
        // size (below count, so the span stays inside entry_store).
        if (fresh) {
            entry.second = MnemonicEntries(tables.entry_store.data(), names.size());
            names.push_back(entry.first);
            starts.push_back(0);
        }
        name_of[i] = static_cast<unsigned>(entry.second.size());
        ++starts[name_of[i]];
    }
    size_t place = 0;
    for (size_t& start : starts) place += std::exchange(start, place);
    std::vector<size_t> filled = starts;
    for (size_t i = 0; i < count; ++i) tables.entry_store[filled[name_of[i]]++] = static_cast<unsigned>(i);
    for (size_t id = 0; id < names.size(); ++id) {
        bool fresh = false;
        tables.mnemonic_entries.add(names[id], fresh).second =
            MnemonicEntries(tables.entry_store.data() + starts[id], filled[id] - starts[id]);
    }
}

namespace {

// The mnemonics' names in the lower case a disassembler shows, one after another in
// shown_names, which is sized first so that the views stay where they are.
void fill_shown_names(IncludeTables& tables) {
    size_t size = 0;
    for (const Mnemonic& mn : tables.mnemonics) size += mn.name.size();
    tables.shown_names.resize(size);
    char* at = tables.shown_names.data();
    for (Mnemonic& mn : tables.mnemonics) {
        char* start = at;
        for (char c : mn.name) *at++ = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
        mn.shown = std::string_view(start, mn.name.size());
    }
}

// The lower-case name of a mnemonic of mnlist.
std::string_view shown_name(const IncludeTables& tables, std::string_view mnemonic) {
    return tables.mnemonics[tables.mnemonic_entries.find(mnemonic)->second[0]].shown;
}

// The unsqueezed view a decoder works on, with the alternate lists and locktab
// attached to the numbers they name, and the mnemonics in the lower case a
// disassembler shows, made once here rather than for every instruction shown.
// Every mnemonic a position names is one of mnlist, and has its entries.
void fill_positions(IncludeTables& tables) {
    tables.positions.assign(N_UNSQUEEZED, Position{});
    for (int n = 0; n < N_UNSQUEEZED; ++n) {
        int index = item_index(tables, n);
        if (index < 0) continue;
        Position& pos = tables.positions[n];
        pos.type = tables.optypes[index];
        pos.info = tables.opinfo[index];
        pos.taken = pos.type.is_oplist || pos.type.value != OPTYPE_NONE;
    }
    auto attach = [&](std::vector<Alternate>& list, int Position::*field) {
        for (size_t i = 0; i < list.size(); ++i) {
            tables.positions[list[i].unsq].*field = static_cast<int>(i);
            list[i].shown = shown_name(tables, list[i].mnemonic);
        }
    };
    attach(tables.wtab, &Position::wait_alternate);
    attach(tables.ltabo, &Position::osize_alternate);
    attach(tables.ltaba, &Position::asize_alternate);
    for (unsigned n : tables.locktab) tables.positions[n].lockable = true;
    for (Position& pos : tables.positions) {
        if (pos.info.mnemonic.empty()) continue;
        MnemonicEntries entries = tables.mnemonic_entries.find(pos.info.mnemonic)->second;
        pos.shown_mnemonic = tables.mnemonics[entries[0]].shown;
        for (unsigned entry : entries) {
            SuffixGroup group = tables.mnemonics[entry].group;
            pos.a_suffix_allowed |= group == SuffixGroup::a_suffix_allowed;
            pos.o_suffix_allowed |= group == SuffixGroup::o_suffix_allowed;
            pos.o_suffix_required |= group == SuffixGroup::o_suffix_required;
        }
    }
}

}  // namespace
}  // namespace reading

namespace {

// The tables of the text, which they keep: their names are views of it.
IncludeTables read_own_text(std::string&& own, const std::string& name) {
    reading::LineCursor cursor;
    cursor.name = name;
    cursor.tables.text = std::move(own);
    std::string_view text = cursor.tables.text;
    if (text.empty()) cursor.fail_at(1, "the file is empty: not an include file written by opforge");
    // A file written with CR LF line ends reads as the same lines.
    bool line_end = text.back() == '\n';
    std::string_view body = text.substr(0, text.size() - (line_end ? 1 : 0));
    // The shipped file's lines average 28 bytes: room for one in 16 bytes spares the
    // copies of a list that grows.
    cursor.lines.reserve(body.size() / 16 + 1);
    for (size_t start = 0;;) {
        size_t end = body.find('\n', start);
        std::string_view line = body.substr(start, end == std::string_view::npos ? end : end - start);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        cursor.lines.push_back(line);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    // The lists that grow a line at a time get room for every line at once (up to
    // about twice the lines opforge writes), so that none is copied as it grows; the
    // room no line takes is never touched.
    size_t line_count = std::min<size_t>(cursor.lines.size(), 8192);
    cursor.tables.oplists.reserve(line_count);
    cursor.tables.mnemonics.reserve(line_count);
    cursor.tables.variant_store.reserve(line_count);
    cursor.variant_ends.reserve(line_count);
    cursor.symbol_uses.reserve(line_count);
    cursor.tables.optypes.reserve(N_UNSQUEEZED);
    cursor.tables.opinfo.reserve(N_UNSQUEEZED);
    cursor.info_lines.reserve(N_UNSQUEEZED);
    cursor.check_start();
    if (!line_end)
        cursor.fail_at(static_cast<int>(cursor.lines.size()), "the last line has no line end: the file is cut short");
    cursor.read_header();
    cursor.read_oplists();
    cursor.read_agroups();
    cursor.read_mnlist();
    cursor.read_optypes();
    cursor.read_opinfo();
    cursor.read_sqztab();
    cursor.read_closing();
    reading::fill_mnemonic_entries(cursor.tables);
    cursor.check_tables();
    cursor.check_numbers();
    reading::check_capacities(cursor);
    reading::fill_shown_names(cursor.tables);
    reading::fill_positions(cursor.tables);
    return std::move(cursor.tables);
}

}  // namespace

IncludeTables read_include_text(std::string_view text, const std::string& name) {
    return read_own_text(std::string(text), name);
}

IncludeTables read_include_file(const std::string& path) {
    std::string text;
    if (int error = read_file_bytes(path.c_str(), text, MAX_INCLUDE_BYTES)) {
        if (error == TOO_LARGE)
            throw FatalError(format("%s: more than %u bytes: larger than any include file written by opforge\n",
                                    path.c_str(), reading::count(MAX_INCLUDE_BYTES)));
        throw FatalError(system_error_text(path, error));
    }
    return read_own_text(std::move(text), path);
}

// Maps an opcode position to its index in optypes and opinfo, or -1 if it is free. If sqztab[3] is
// 2, position SPARSE_BASE + 3 has item SPARSE_BASE + 2. The placeholder at SPARSE_BASE is never
// returned, as 0 means free.
int item_index(const IncludeTables& tables, int n) {
    if (n < SPARSE_BASE) return n;
    unsigned s = tables.sqztab.at(n - SPARSE_BASE);
    return s == 0 ? -1 : SPARSE_BASE + static_cast<int>(s);
}

}  // namespace opforge::consumer
