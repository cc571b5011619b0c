/*
 * Parses the text of the include file into IncludeTables with one cursor that only moves forward:
 * each section method consumes its own lines and leaves the cursor on the first line after them.
 * The order of the sections matters, because operand lists and agroups must be loaded before
 * variants and type items can be checked against their sizes. Data rows are parsed, written back
 * in the file's format and compared with the original line. Once the text is used up, check_tables
 * compares the tables with each other, and fill_positions then builds the view by unsqueezed
 * number.
 */
#include "consumer/include_reader.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>

#include "base/diagnostics.h"
#include "base/platform.h"

namespace opforge::consumer {

namespace {

// The section names of the direct optypes rows, by first number.
struct SectionName {
    // The first number of the row that carries the name; a multiple of 8, since a row holds 8
    // items.
    int number;
    const char* name;
};
// Must stay sorted by number: read_optypes walks the list with one index that advances only on a
// match, so an entry out of order would keep the names after it from being expected.
constexpr SectionName SECTION_NAMES[] = {
    {0x000, "main opcode part"},   {0x100, "Intel group 1"},  {0x110, "Intel group 2"},  {0x120, "Intel group 2a"},
    {0x128, "Intel group 3"},      {0x130, "Intel group 5"},  {0x138, "Intel group 6"},  {0x140, "Intel group 7"},
    {0x148, "Coprocessor d8"},     {0x158, "Coprocessor d9"}, {0x168, "Coprocessor da"}, {0x178, "Coprocessor db"},
    {0x188, "Coprocessor dc"},     {0x198, "Coprocessor dd"}, {0x1A8, "Coprocessor de"}, {0x1B8, "Coprocessor df"},
    {0x1C8, "Coprocessor groups"},
};

// 1E0h is 480, so the direct numbers fill 60 rows of 8 types and 120 rows of 4 info words.
constexpr int DIRECT_TYPE_ROWS = 0x1E0 / 8;
constexpr int DIRECT_INFO_ROWS = 0x1E0 / 4;
// 350h - 1E0h is 170h, or 368 numbers, which makes 46 rows of 8.
constexpr int SQZTAB_ROWS = (N_UNSQUEEZED - SPARSE_BASE) / 8;

// Keeps empty parts, so "a,,b" gives three and an empty text gives one empty part. The result
// therefore has at least one element, which read_mnemonic relies on when it takes words[0]. The
// parts are views into text and must not outlive it.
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

bool starts_with(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// Reads digits of the given base; the re-rendering check afterwards enforces case,
// width and leading zeros, so this may accept a little more than the format.
bool number(std::string_view digits, int base, unsigned& value) {
    // Eight digits at most: FFFFFFFFh still fits 32 bits, so the narrowing cast below loses
    // nothing.
    if (digits.empty() || digits.size() > 8) return false;
    // strtoul needs a terminated string, which a view into the file's text does not give.
    std::string copy(digits);
    char* end = nullptr;
    unsigned long v = std::strtoul(copy.c_str(), &end, base);
    // A stop before the end means a character that is no digit of the base. strtoul takes a
    // leading sign by itself, so signs are refused by hand.
    if (*end != '\0' || copy[0] == '-' || copy[0] == '+' || copy[0] == ' ') return false;
    value = static_cast<unsigned>(v);
    return true;
}

// A table size or index for a message; the tables stay far below 2^32 entries, and
// %u prints the same on every C library, where %zu does not.
unsigned count(size_t n) { return static_cast<unsigned>(n); }

// The h is required and cut off before the digits are read: 0138h gives 138h, and a bare h fails
// because number refuses an empty text.
bool hex_h(std::string_view item, unsigned& value) {
    return !item.empty() && item.back() == 'h' && number(item.substr(0, item.size() - 1), 16, value);
}

// Compares whole words and writes head only on a match, so read_mnemonic can go on to try the same
// word as a raw byte.
bool head_word(std::string_view word, Head& head) {
    static constexpr std::pair<const char*, Head> HEAD_WORDS[] = {
        {"ASM_D16", Head::d16}, {"ASM_D32", Head::d32}, {"ASM_WAIT", Head::wait}, {"ASM_SPECIAL", Head::special}};
    for (const auto& [text, value] : HEAD_WORDS)
        if (word == text) {
            head = value;
            return true;
        }
    return false;
}

// The first name of a '/', '#' or '*' pair, which carries no variants itself.
bool is_pair_first(const Mnemonic& mn) {
    // The head must stand alone: a line with ASM_D16 or ASM_WAIT and a further head word is not
    // treated as a pair's first name and needs a variant list like other lines.
    return mn.heads.size() == 1 && (mn.heads[0] == Head::d16 || mn.heads[0] == Head::wait);
}

// Holds the cursor and the model under construction. The lines are views into the caller's text,
// which has to live until reading ends; names and operand texts that the model keeps are copied
// into strings.
struct Reader {
    std::string name;
    std::vector<std::string_view> lines;
    // Zero-based index of the next unread line; messages add 1. A line is stepped over only after
    // its own checks have passed, so fail names the line at fault.
    size_t at = 0;
    IncludeTables model;
    // Collected while the tables are read and looked up in check_tables. By then the cursor has
    // moved on, so each name keeps its line for the message.
    std::vector<std::pair<std::string, int>> symbol_uses;  // MN_ names and their lines
    // Grows in step with model.opinfo, the placeholder included, so that one index serves both.
    std::vector<int> info_lines;                           // the line of each opinfo item
    // The line of the first sqztab row; entry i stands on this line plus i / 8.
    int sqztab_line = 0;
    int squeezed_types_line = 0;  // the last squeezed optypes row

    [[noreturn]] void fail(const std::string& what) const { fail_at(static_cast<int>(at) + 1, what); }
    // Takes the line explicitly, for checks made after the cursor has passed the line they
    // complain about.
    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw FatalError(format("%s:%d: %s\n", name.c_str(), line, what.c_str()));
    }
    // Looks without advancing. Running out of lines is an error here, so loops that test peek()
    // end with a message when the file is cut short.
    std::string_view peek() const {
        if (at >= lines.size()) fail("unexpected end of file");
        return lines[at];
    }
    int line_number() const { return static_cast<int>(at) + 1; }

    void expect(std::string_view exact) {
        if (peek() != exact) fail("expected \"" + std::string(exact) + "\"");
        ++at;
    }
    // A fixed text of several lines, written with \n between them.
    void expect_block(std::string_view text) {
        // Blank lines count: a block that begins or ends with \n demands an empty line there,
        // because split keeps the empty part.
        for (std::string_view line : split(text, "\n")) expect(line);
    }
    // The parsed pieces, written back in the file's format, must give the line again.
    void require_rendering(const std::string& rendered, const char* form) const {
        // Catches what the field parsers let through. For example idx=07 parses as 7 but is
        // rendered as idx=7, so the line is refused.
        if (peek() != rendered) fail(std::string("not in the form ") + form + " (expected \"" + rendered + "\")");
    }

    void read_header();
    void read_oplists();
    void read_agroups();
    void read_mnlist();
    void read_mnemonic(SuffixGroup group);
    Variant read_variant();
    void read_optypes();
    TypeItem type_item(std::string_view item);
    void read_opinfo();
    InfoItem info_item(std::string_view item);
    void read_sqztab();
    std::vector<unsigned> read_word_rows(std::string_view label);
    void read_items(Oplist& entry);
    std::vector<Alternate> read_alternates(const char* name, const char* equate);
    void read_closing();
    void check_tables();
};

void Reader::read_header() {
    expect("");
    expect(";--- This file was generated by opforge.exe.");
    expect("");
    std::string_view line = peek();
    std::string_view prefix = "OPTYPES_BASE\tEQU 0";
    unsigned base = 0;
    if (!starts_with(line, prefix) || !hex_h(line.substr(prefix.size()), base))
        fail("expected the OPTYPES_BASE equate");
    require_rendering(format("OPTYPES_BASE\tEQU 0%Xh", base), "OPTYPES_BASE\\tEQU 0%Xh");
    // The limit is also built into type_item, so a file with another base is refused even when its
    // equate is well formed.
    if (base != OPTYPES_BASE) fail("OPTYPES_BASE is not 0Ch");
    ++at;
}

void Reader::read_oplists() {
    expect_block(
        "\n;--- Operand type lists.\n;--- They were read from file INSTR.KEY.\n\noplists label byte\n"
        "\topl\t;void - for instructions without operands");
    // The void list has no idx in the file, so it is entered here. The first numbered list is then
    // due as idx=1, and a list's place in the vector equals the k of OT(k).
    model.oplists.push_back({});
    while (starts_with(peek(), "\topl ")) {
        std::string_view line = peek();
        size_t comment = line.rfind("\t; idx=");
        if (comment == std::string_view::npos) fail("opl line without its idx comment");
        Oplist entry;
        // 5 is the length of "\topl " and 7 below that of "\t; idx=". What lies between them is
        // kept as written and split into items by read_items.
        entry.text = std::string(line.substr(5, comment - 5));
        auto fields = split(line.substr(comment + 7), ", ofs=");
        unsigned idx = 0;
        if (fields.size() != 2 || !number(fields[0], 10, idx) || !hex_h(fields[1], entry.ofs))
            fail("opl comment is not \"; idx=%u, ofs=%Xh\"");
        require_rendering(format("\topl %s\t; idx=%u, ofs=%Xh", entry.text.c_str(), idx, entry.ofs),
                          "\\topl %s\\t; idx=%u, ofs=%Xh");
        // Variants and type items refer to a list by its position, so a gap or repeat would shift
        // the later ones.
        if (idx != model.oplists.size()) fail("opl idx out of sequence");
        entry.line = line_number();
        read_items(entry);
        model.oplists.push_back(entry);
        ++at;
    }
}

// The items of an operand list, which the consumer's opl macro makes into bytes.
void Reader::read_items(Oplist& entry) {
    for (std::string_view text : split(entry.text, ",")) {
        OperandItem item;
        std::string error;
        // Only the first problem is kept, and it does not stop the reading. The item is stored
        // either way, so items has as many entries as the list has operands.
        if (!parse_operand_item(text, item, error) && entry.problem.empty()) entry.problem = error;
        entry.items.push_back(std::move(item));
    }
}

void Reader::read_agroups() {
    expect_block(
        "\nASMMOD\tEQU opidx\n\n;--- Assembler: data on groups.\n;--- If > 100h, it's a \"0F-prefix\" group.\n"
        "\nagroups label word");
    while (starts_with(peek(), "\tdw ")) {
        std::string_view line = peek();
        auto fields = split(line.substr(4), "\t;");
        unsigned value = 0, index = 0;
        if (fields.size() != 2 || !hex_h(fields[0], value) || !number(fields[1], 10, index))
            fail("agroups line is not \"\\tdw %03Xh\\t;%u\"");
        require_rendering(format("\tdw %03Xh\t;%u", value, index), "\\tdw %03Xh\\t;%u");
        // AGRP(i,d) names a group by its position here, so the written index must match it.
        if (index != model.agroups.size()) fail("agroups index out of sequence");
        // A value is a one-byte opcode or 100h plus the byte after 0Fh, which makes 1FFh the
        // highest.
        if (value > 0x1FF) fail("agroups value beyond a 0Fh opcode");
        model.agroups.push_back(value);
        ++at;
    }
}

// Reads the line under the cursor: opcode, operand list, a second byte for fpvariant, then the
// optional flags. The whole line is then rebuilt from the parsed fields and compared, and the
// cursor moves on only at the end.
Variant Reader::read_variant() {
    std::string_view line = peek();
    Variant v;
    std::string_view rest;
    if (starts_with(line, "\t variant ")) {
        rest = line.substr(10);
    } else if (starts_with(line, "\t fpvariant ")) {
        v.fp = true;
        rest = line.substr(12);
    } else {
        fail("expected a variant, fpvariant or endvariant line");
    }
    auto args = split(rest, ", ");
    size_t fixed = v.fp ? 3 : 2;
    if (args.size() < fixed) fail("too few variant arguments");
    std::string first;
    if (starts_with(args[0], "AGRP(") && args[0].back() == ')') {
        // Strips the 5 characters of "AGRP(" and the closing parenthesis: AGRP(3,2) leaves "3,2".
        // The digit is a ModR/M reg field, hence at most 7.
        auto inner = split(args[0].substr(5, args[0].size() - 6), ",");
        unsigned index = 0, digit = 0;
        if (inner.size() != 2 || !number(inner[0], 10, index) || !number(inner[1], 10, digit) || digit > 7)
            fail("bad AGRP(i,d) argument");
        if (index >= model.agroups.size()) fail("AGRP index beyond agroups");
        v.agrp = true;
        // AGRP(3,2) becomes 240h + 18h + 2 = 25Ah. Group members so lie above the plain values,
        // and group and digit can be taken apart again: 1Ah / 8 is 3, remainder 2.
        v.value = 0x240 + 8 * index + digit;
        first = format("AGRP(%u,%u)", index, digit);
    } else {
        unsigned a = 0;
        if (!hex_h(args[0], a)) fail("bad first variant argument");
        // Raw values from 240h up would collide with the numbering of group members, so only AGRP
        // may produce them.
        if (a >= 0x240) fail("a group member not written with AGRP");
        v.value = a;
        // Variant opcodes are written in lower case and padded to three digits, as 0d8h, whereas
        // agroups uses upper case.
        first = format("%03xh", a);
    }
    if (!number(args[1], 10, v.oplist)) fail("bad operand-list argument");
    // The number indexes oplists, which is complete by now; 0 is valid and means the void list.
    if (v.oplist >= model.oplists.size()) fail("operand-list argument beyond oplists");
    if (v.fp && !hex_h(args[2], v.fpu_byte)) fail("bad fpvariant second byte");
    size_t k = fixed;
    // Both flags are optional, but their order is fixed. With ASM_MACH3 before ASM_LOCKABLE the
    // level is taken first, the other word is left over, and the line fails as too long.
    if (k < args.size() && args[k] == "ASM_LOCKABLE") v.lockable = true, ++k;
    if (k < args.size()) {
        unsigned level = 0;
        if (!starts_with(args[k], "ASM_MACH") || !number(args[k].substr(8), 10, level) || level < 1 || level > 6)
            fail("bad variant flag");
        v.machine = static_cast<int>(level);
        ++k;
    }
    if (k != args.size()) fail("too many variant arguments");
    std::string rendered = std::string(v.fp ? "\t fpvariant " : "\t variant ") + first + format(", %u", v.oplist);
    if (v.fp) rendered += format(", %03xh", v.fpu_byte);
    if (v.lockable) rendered += ", ASM_LOCKABLE";
    if (v.machine) rendered += format(", ASM_MACH%d", v.machine);
    require_rendering(rendered, "of a variant line");
    // D8h to DFh are the coprocessor escape bytes. The two conditions must agree: fpvariant takes
    // nothing else, and a plain variant may not have them. A group member is exempt, since its
    // value is a group number.
    bool escape = !v.agrp && v.value >= 0xD8 && v.value <= 0xDF;
    if (v.fp != escape) fail(v.fp ? "fpvariant of a non-escape opcode" : "escape opcode not written as fpvariant");
    // From C0h up the two top bits of a ModR/M byte are 11, the register form; a lower byte would
    // address memory.
    if (v.fp && v.fpu_byte < 0xC0) fail("fpvariant second byte below 0C0h");
    ++at;
    return v;
}

// Reads one mne line and the variant list that may follow it, and appends a single entry. The
// entry is added only after the list is complete, so the pair check in read_mnlist sees finished
// entries.
void Reader::read_mnemonic(SuffixGroup group) {
    std::string_view line = peek();
    Mnemonic mn;
    mn.group = group;
    mn.line = line_number();
    size_t comment = line.rfind("\t; ofs=");
    if (comment == std::string_view::npos || !hex_h(line.substr(comment + 7), mn.ofs))
        fail("mne line without \"\\t; ofs=%Xh\"");
    auto words = split(line.substr(5, comment - 5), ", ");
    // 5 is the length of "\tmne ". The first word is the name, and those after it are head words
    // or a raw byte.
    mn.name = std::string(words[0]);
    if (mn.name.find_first_of("\t ") != std::string::npos) fail("blank in a mnemonic name");
    std::string rendered = "\tmne " + mn.name;
    for (size_t i = 1; i < words.size(); ++i) {
        std::string_view w = words[i];
        unsigned byte = 0;
        Head head;
        if (head_word(w, head)) {
            mn.heads.push_back(head);
            rendered += ", " + std::string(w);
        } else if (i == 2 && i + 1 == words.size() && mn.heads.size() == 1 && mn.heads[0] == Head::special &&
                   hex_h(w, byte) && byte <= 0xFF) {
            // A raw byte is taken only as the last word, directly after ASM_SPECIAL as the sole
            // head: "ASM_SPECIAL, 0f0h" gives F0h. In another place it counts as an unknown
            // argument.
            mn.special_byte = static_cast<int>(byte);
            rendered += format(", %03xh", byte);
        } else {
            fail("unknown mne argument \"" + std::string(w) + "\"");
        }
    }
    require_rendering(rendered + format("\t; ofs=%Xh", mn.ofs), "\\tmne %s[, word...]\\t; ofs=%Xh");
    ++at;
    bool pair_first = is_pair_first(mn);
    // The cursor is past the mne line now, so peek() shows what follows it. A bare endvariant also
    // counts as a list, an empty one.
    bool list_follows =
        starts_with(peek(), "\t variant ") || starts_with(peek(), "\t fpvariant ") || peek() == "\t endvariant";
    if (list_follows) {
        // A pair's first name gets its variants from the second, and a raw byte is already the
        // whole opcode, so a list here would contradict the head.
        if (pair_first || mn.special_byte >= 0) fail("variant list after a mne line that takes none");
        // Set apart from the vector's size, because an empty list and a missing one are different
        // things to the pair check.
        mn.has_variant_list = true;
        while (peek() != "\t endvariant") mn.variants.push_back(read_variant());
        ++at;
    } else if (!pair_first && mn.special_byte < 0 && mn.heads != std::vector<Head>{Head::special}) {
        // The list may be missing in three cases: a pair's first name, a raw byte, and a line
        // whose only head is ASM_SPECIAL.
        fail("mne line without its variant list");
    }
    model.mnemonics.push_back(std::move(mn));
}

void Reader::read_mnlist() {
    expect_block(
        "\n;--- List of assembler mnemonics and data.\n;--- variant's 1. argument (=a):\n"
        ";---   if a < 0x100: one byte opcode.\n;---   if a >= 0x100 && a < 0x200: two byte \"0F\"-opcode.\n"
        ";---   if a >= 0x200 && a < 0x240: fp instruction.\n"
        ";---   if a >= 0x240: refers to agroups [macro AGRP() is used].\n"
        ";--- variant's 2. argument is index into array opindex.\n\nmnlist label near");
    // Entry i closes group i and opens the next one; the last closes the list. The order must
    // match SuffixGroup, because the loop's index is cast to it.
    const char* after_group[] = {
        "\n; The following mnemonics allow an address size suffix\n; but do not require it.\n\n"
        "mnlist_a_suffix_allowed label near\n",
        "\n; The following mnemonics allow an operand size suffix\n; but do not require it.\n\n"
        "mnlist_o_suffix_allowed label near\n",
        "\n; The following mnemonics require an operand size suffix.\n\nmnlist_o_suffix_required label near\n",
        "\nend_mnlist label near\n",
    };
    for (int group = 0; group < 4; ++group) {
        // The pairs are checked after the whole group is read, since the check looks one entry
        // ahead. A first name at the end of its group fails, even if the next group starts one
        // byte later.
        size_t first = model.mnemonics.size();
        while (starts_with(peek(), "\tmne ")) read_mnemonic(static_cast<SuffixGroup>(group));
        // The first name of a pair has no variants; the second, one byte later, has
        // them, unless the line is a special opcode and both are written bare.
        for (size_t i = first; i < model.mnemonics.size(); ++i) {
            const Mnemonic& mn = model.mnemonics[i];
            if (!is_pair_first(mn)) continue;
            // With the first name at offset 120h, the next entry must be at 121h.
            if (i + 1 == model.mnemonics.size() || model.mnemonics[i + 1].ofs != mn.ofs + 1)
                fail_at(mn.line, "pair's first name not followed by its second one byte later");
            const Mnemonic& second = model.mnemonics[i + 1];
            // Only a second name that has variants is held to ASM_D32. WAIT pairs, and names
            // without a list, are not tested for it.
            if (mn.heads[0] == Head::d16 && second.has_variant_list &&
                (second.heads.empty() || second.heads[0] != Head::d32))
                fail_at(second.line, "second name of a D16 pair does not start with ASM_D32");
        }
        expect_block(after_group[group]);
    }
}

// Tells the two kinds of item apart by their shape: "OT(1F)" is operand list 31, and two blanks
// with a hex value are a dispatch kind. Neither result depends on the row, so direct and squeezed
// rows share this method.
TypeItem Reader::type_item(std::string_view item) {
    TypeItem t;
    unsigned value = 0;
    if (starts_with(item, "OT(") && item.size() == 6 && item[5] == ')' && number(item.substr(3, 2), 16, value)) {
        t.is_oplist = true;
        // number also takes lower-case digits, so OT(1f) gets this far and is refused because it
        // renders as OT(1F).
        if (format("OT(%02X)", value) != item) fail("type item \"" + std::string(item) + "\" is not OT(%02X)");
        if (value >= model.oplists.size()) fail("OT index beyond oplists");
    } else if (starts_with(item, "  ") && hex_h(item.substr(2), value)) {
        if (format("  %03Xh", value) != item) fail("type item \"" + std::string(item) + "\" is not \"  %03Xh\"");
        // Dispatch kinds are the even values 0 to 10, all below OPTYPES_BASE.
        if (value >= 12 || value % 2 != 0) fail("type item is not a dispatch kind");
    } else {
        fail("unknown type item \"" + std::string(item) + "\"");
    }
    t.value = value;
    return t;
}

// Splits off an optional CPU level first; the remainder must be an MN_ symbol or a number of four
// lower-case hex digits after one blank.
InfoItem Reader::info_item(std::string_view item) {
    InfoItem info;
    std::string_view rest = item;
    if (starts_with(rest, " P") && rest.size() > 7 && rest.substr(3, 4) == "86 +") {
        unsigned cpu = 0;
        if (!number(rest.substr(2, 1), 10, cpu) || cpu < 1 || cpu > 6) fail("bad CPU level in info item");
        info.cpu = static_cast<int>(cpu);
        // For " P486 + MN_X" the level is 4, and the cut after 7 characters leaves " MN_X" with
        // its leading blank, which the tests below expect.
        rest = rest.substr(7);
    }
    if (starts_with(rest, " MN_") && rest.size() > 4) {
        info.mnemonic = std::string(rest.substr(4));
        // Whether mnlist defines the name is settled later, in check_tables.
        symbol_uses.emplace_back(info.mnemonic, line_number());
    } else if (!starts_with(rest, " ") || !hex_h(rest.substr(1), info.value) || format(" %04xh", info.value) != rest) {
        fail("unknown info item \"" + std::string(item) + "\"");
    }
    return info;
}

// Reads the direct rows, whose number is fixed, then as many squeezed rows as there are, then the
// six CPU equates. Items are appended in file order, so an item's place in model.optypes is its
// item index.
void Reader::read_optypes() {
    expect_block(
        ";--- Disassembler: compressed table of the opcode types.\n"
        ";--- If the item has the format OT(xx), it refers to table 'oplists'.\n"
        ";--- Otherwise it's an offset for internal table 'disjmp'.\n\noptypes label byte");
    size_t section = 0;
    for (int row = 0; row < DIRECT_TYPE_ROWS; ++row) {
        int f = row * 8;
        std::string_view line = peek();
        if (!starts_with(line, "\tdb ")) fail("expected a direct optypes row");
        // The search starts at 1 to pass over the row's own leading tab; the next tab begins the
        // comment. Without one the rest of the line is split, and the comparison below then misses
        // the comment.
        size_t tab = line.find('\t', 1);
        auto items = split(line.substr(4, tab == std::string_view::npos ? std::string_view::npos : tab - 4), ",");
        if (items.size() != 8) fail("direct optypes row without 8 items");
        std::string rendered = "\tdb ";
        for (size_t i = 0; i < 8; ++i) {
            model.optypes.push_back(type_item(items[i]));
            rendered += (i ? "," : "") + std::string(items[i]);
        }
        rendered += format("\t; %02x - %02x", f, f + 7);
        // The first row of a section also carries its name, so row 0 must end in "; 00 - 07 (main
        // opcode part)".
        if (section < std::size(SECTION_NAMES) && SECTION_NAMES[section].number == f)
            rendered += format(" (%s)", SECTION_NAMES[section++].name);
        require_rendering(rendered, "of a direct optypes row");
        ++at;
    }
    expect(";--- The rest of these are squeezed.");
    for (int row = 0; starts_with(peek(), "\tdb "); ++row) {
        std::string_view line = peek();
        size_t tab = line.find('\t', 1);
        auto items = split(line.substr(4, tab == std::string_view::npos ? std::string_view::npos : tab - 4), ",");
        bool complete = tab != std::string_view::npos;
        // A tab marks the comment, and only a full row has one. A short row with a comment, or a
        // full row without, is refused.
        if (items.size() > 8 || complete != (items.size() == 8))
            fail("squeezed optypes row: a full row has 8 items and a comment, a last one fewer and none");
        std::string rendered = "\tdb ";
        for (size_t i = 0; i < items.size(); ++i) {
            if (row == 0 && i == 0) {
                if (items[0] != "     0") fail("squeezed optypes must open with the placeholder \"     0\"");
                // Takes index 1E0h, so that squeezed number s lies at 1E0h + s, where item_index
                // looks, and 0 stays free to mean "no item".
                model.optypes.push_back({});
            } else {
                model.optypes.push_back(type_item(items[i]));
            }
            rendered += (i ? "," : "") + std::string(items[i]);
        }
        if (complete) rendered += format("\t;%02X", row * 8);
        require_rendering(rendered, "of a squeezed optypes row");
        squeezed_types_line = line_number();
        ++at;
        // A short row ends the table. A further row would then fail the check for the blank line.
        if (!complete) break;
    }
    expect("");
    for (unsigned level = 1; level <= 6; ++level) {
        // The level goes into bits 12 to 15 of an info word: P486 is 4000h.
        std::string expected = format("P%u86\tequ %Xh", level, 0x1000 * level);
        expect(expected);
        model.cpu_equates[level] = 0x1000 * level;
    }
}

// Goes through the same numbers in the same order as read_optypes, with 4 words to a row instead
// of 8 bytes, so that one index finds the type and the info of an item.
void Reader::read_opinfo() {
    expect_block(
        "\n;--- Disassembler: compressed table of additional information.\n"
        ";--- Bits 0-11 usually are the offset of the mnemonics table.\n"
        ";--- Bits 12-15 are the CPU which introduced this opcode.\n\nopinfo label word");
    for (int row = 0; row < DIRECT_INFO_ROWS; ++row) {
        std::string_view line = peek();
        if (!starts_with(line, "\tdw ")) fail("expected a direct opinfo row");
        size_t tab = line.find('\t', 1);
        if (tab == std::string_view::npos) fail("direct opinfo row without comment");
        auto items = split(line.substr(4, tab - 4), ",");
        if (items.size() != 4) fail("direct opinfo row without 4 items");
        std::string rendered = "\tdw ";
        for (size_t i = 0; i < 4; ++i) {
            model.opinfo.push_back(info_item(items[i]));
            info_lines.push_back(line_number());
            rendered += (i ? "," : "") + std::string(items[i]);
        }
        require_rendering(rendered + format("\t; %02x", row * 4), "of a direct opinfo row");
        ++at;
    }
    expect(";--- The rest of these are squeezed.");
    for (int row = 0; starts_with(peek(), "\tdw "); ++row) {
        std::string_view line = peek();
        size_t tab = line.find('\t', 1);
        auto items = split(line.substr(4, tab == std::string_view::npos ? std::string_view::npos : tab - 4), ",");
        bool complete = tab != std::string_view::npos;
        if (items.size() > 4 || complete != (items.size() == 4))
            fail("squeezed opinfo row: a full row has 4 items and a comment, a last one fewer and none");
        std::string rendered = "\tdw ";
        for (size_t i = 0; i < items.size(); ++i) {
            if (row == 0 && i == 0) {
                if (items[0] != " 0") fail("squeezed opinfo must open with the placeholder \" 0\"");
                // Keeps the indexes level with optypes, which has its placeholder at the same
                // place.
                model.opinfo.push_back({});
            } else {
                model.opinfo.push_back(info_item(items[i]));
            }
            info_lines.push_back(line_number());
            rendered += (i ? "," : "") + std::string(items[i]);
        }
        if (complete) rendered += format("\t;%02X", row * 4);
        require_rendering(rendered, "of a squeezed opinfo row");
        ++at;
        if (!complete) break;
    }
}

// Reads one entry for each number from 1E0h to 34Fh. The values are only parsed here; check_tables
// tests that they count up and fit the squeezed tables.
void Reader::read_sqztab() {
    expect_block("\n;--- Disassembler: table converts unsqueezed numbers to squeezed.\n\nsqztab label byte");
    sqztab_line = line_number();
    for (int row = 0; row < SQZTAB_ROWS; ++row) {
        int f = SPARSE_BASE + row * 8;
        std::string_view line = peek();
        size_t tab = line.find('\t', 1);
        if (!starts_with(line, "\tdb ") || tab == std::string_view::npos) fail("expected a sqztab row");
        auto items = split(line.substr(4, tab - 4), ",");
        if (items.size() != 8) fail("sqztab row without 8 items");
        std::string rendered = "\tdb ";
        for (size_t i = 0; i < 8; ++i) {
            // Items are padded to a width of 3, so the blanks are skipped before the number is
            // read. The rendering demands them again: 7 must stand as "  7".
            size_t digits = items[i].find_first_not_of(' ');
            unsigned value = 0;
            if (digits == std::string_view::npos || !number(items[i].substr(digits), 10, value))
                fail("bad sqztab item");
            model.sqztab.push_back(value);
            rendered += format("%s%3u", i ? "," : "", value);
        }
        require_rendering(rendered + format("\t;%X", f), "of a sqztab row");
        ++at;
    }
}

// put_word_rows: the label, then rows of at most 8 "0%xh" values.
std::vector<unsigned> Reader::read_word_rows(std::string_view label) {
    std::vector<unsigned> values;
    // A label ending in \n stands on a line of its own with plain rows below it. Without it the
    // first row shares the label's line, as in "wtab1\tdw ...".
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
            // A label of this form needs at least one row, because the empty list has its own
            // spelling, handled above.
            if (first) fail("expected \"" + bare + "\\tdw ...\" or \"" + bare + " label word\"");
            break;
        }
        // A row of symbols is no part of a list of numbers and is left to the caller.
        if (starts_with(line, "\tdw MN_")) break;
        auto items = split(line.substr(lead_text.size()), ",");
        if (items.size() > 8) fail("more than 8 values in a dw row");
        std::string rendered = lead_text;
        for (size_t i = 0; i < items.size(); ++i) {
            unsigned value = 0;
            if (!hex_h(items[i], value)) fail("bad value in a dw row");
            // This bound lets fill_positions index positions with the numbers directly.
            if (value >= N_UNSQUEEZED) fail("value beyond the unsqueezed numbers");
            values.push_back(value);
            rendered += format("%s0%xh", i ? "," : "", value);
        }
        require_rendering(rendered, "of a dw row of 0%xh values");
        if (values.size() % 8 != 0 && items.size() == 8) fail("dw row after an incomplete one");
        ++at;
        first = false;
        // A short row ends the list. After a full one the next line decides, so a list of exactly
        // 8 or 16 values ends at the first line that is no dw row.
        if (items.size() < 8) break;
    }
    return values;
}

// Joins two parallel tables: the number at place i of the first belongs to the symbol at place i
// of the second. The lengths must therefore agree in both directions.
std::vector<Alternate> Reader::read_alternates(const char* name, const char* equate) {
    std::vector<unsigned> numbers = read_word_rows(std::string(name) + "1");
    expect(std::string(name) + "2 label word");
    std::vector<Alternate> list;
    while (starts_with(peek(), "\tdw MN_")) {
        // Tested before numbers is indexed with the list's size on the next line.
        if (list.size() == numbers.size()) fail(std::string(name) + "2 longer than " + name + "1");
        list.push_back({numbers[list.size()], std::string(peek().substr(7))});
        symbol_uses.emplace_back(list.back().mnemonic, line_number());
        ++at;
    }
    if (list.size() != numbers.size()) fail(std::string(name) + "2 shorter than " + name + "1");
    // The equate is compared as text, not computed. It divides by 2 because the table consists of
    // two-byte words.
    expect(std::string(equate) + format("\tequ ($ - %s2) / 2", name));
    return list;
}

// Reads the rest of the file in its fixed order and insists that nothing follows it.
void Reader::read_closing() {
    expect_block("\n;--- Disassembler: table of mnemonics that change in the presence of a WAIT\n;--- instruction.\n");
    model.wtab = read_alternates("wtab", "N_WTAB");
    expect_block(
        "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
        ";--- their 32 bit versions (66h prefix).\n");
    model.ltabo = read_alternates("ltabo", "N_LTABO");
    expect_block(
        "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
        ";--- their 32 bit versions (67h prefix).\n");
    model.ltaba = read_alternates("ltaba", "N_LTABA");
    expect_block("\n;--- Disassembler: table of lockable instructions\n");
    // The \n in the label selects the form with the label on a line of its own, so an empty list
    // is simply a label without rows.
    model.locktab = read_word_rows("locktab label word\n");
    expect("N_LOCK\tequ ($ - locktab) / 2");
    expect_block("\n;--- Equates used in the assembly-language code.\n");
    expect("SPARSE_BASE\tequ 01e0h");
    expect("SFPGROUP3\tequ 0338h");
    expect("");
    // The two lines above are matched exactly, so the values are already known and need no
    // parsing.
    model.sparse_base = 0x1E0;
    model.sfpgroup3 = 0x338;
    if (at != lines.size()) fail("text after the closing equates");
}

// The squeezed parts and sqztab must describe the same numbers, and every MN_
// symbol must be one that mnlist defines.
void Reader::check_tables() {
    // What remains after the 1E0h direct items and the placeholder: 531 items in optypes mean 531
    // - 480 - 1 = 50 squeezed ones.
    size_t squeezed = model.optypes.size() - SPARSE_BASE - 1;
    // Comes first, because the loop over the items below uses one index for optypes, opinfo and
    // info_lines.
    if (model.opinfo.size() != model.optypes.size())
        fail_at(squeezed_types_line,
                format("optypes holds %u items, opinfo %u", count(model.optypes.size()), count(model.opinfo.size())));
    // The nonzero entries must count up from 1 without gap or repeat: 0, 1, 0, 2 passes, while 0,
    // 1, 3 fails at the 3, where 2 is due.
    unsigned expected = 1;
    int last_row = sqztab_line;
    for (size_t i = 0; i < model.sqztab.size(); ++i) {
        unsigned s = model.sqztab[i];
        if (s == 0) continue;
        // Remembers the row of the last number used, so that a wrong total is reported there; with
        // no number at all it stays on the first row.
        last_row = sqztab_line + static_cast<int>(i / 8);
        if (s != expected)
            fail_at(sqztab_line + static_cast<int>(i / 8),
                    format("sqztab maps %03Xh to %u where %u is due", count(SPARSE_BASE + i), s, expected));
        ++expected;
    }
    // expected is one past the last number seen, so expected - 1 is how many sqztab uses. Equality
    // also guarantees that a squeezed number leads to an existing item.
    if (expected - 1 != squeezed)
        fail_at(last_row,
                format("sqztab names %u squeezed numbers, the squeezed tables hold %u", expected - 1, count(squeezed)));
    for (size_t i = 0; i < model.optypes.size(); ++i) {
        if (i == SPARSE_BASE) continue;  // the placeholder
        const TypeItem& t = model.optypes[i];
        const InfoItem& info = model.opinfo[i];
        // An operand list and a mnemonic must come together. A dispatch kind or a free number has
        // neither, and its info item is a plain number.
        if (t.is_oplist != !info.mnemonic.empty())
            fail_at(info_lines[i],
                    format("item %03Xh: an instruction needs an MN_ symbol, and only an instruction has one", count(i)));
        // Direct tables have an entry for each number and so may hold free ones. A free sparse
        // number is written as 0 in sqztab and takes no squeezed item.
        if (!t.is_oplist && t.value == 0 && i > SPARSE_BASE)
            fail_at(info_lines[i], format("squeezed item %03Xh is a free position", count(i)));
    }
    for (const auto& [name, line] : symbol_uses) {
        bool defined = false;
        // An entry in whichever suffix group is enough.
        for (const Mnemonic& mn : model.mnemonics) defined = defined || mn.name == name;
        if (!defined) fail_at(line, "MN_" + name + " names no mnemonic of mnlist");
    }
}

// The unsqueezed view a decoder works on, with the alternate lists and locktab
// attached to the numbers they name.
void fill_positions(IncludeTables& tables) {
    tables.positions.assign(N_UNSQUEEZED, Position{});
    for (int n = 0; n < N_UNSQUEEZED; ++n) {
        int index = item_index(tables, n);
        // A free sparse number keeps the defaults: not taken, and -1 for its alternates.
        if (index < 0) continue;
        Position& pos = tables.positions[n];
        pos.type = tables.optypes[index];
        pos.info = tables.opinfo[index];
        // This matters for direct numbers, which have an item even when they are free.
        pos.taken = pos.type.is_oplist || pos.type.value != OPTYPE_NONE;
    }
    // The pointer to member lets one loop fill three different fields. If a list names a number
    // twice, the later entry wins.
    auto attach = [&](const std::vector<Alternate>& list, int Position::*field) {
        for (size_t i = 0; i < list.size(); ++i) tables.positions[list[i].unsq].*field = static_cast<int>(i);
    };
    attach(tables.wtab, &Position::wait_alternate);
    attach(tables.ltabo, &Position::osize_alternate);
    attach(tables.ltaba, &Position::asize_alternate);
    for (unsigned n : tables.locktab) tables.positions[n].lockable = true;
    // The keys are views of names held in tables, which must not change while the map is in use.
    std::map<std::string_view, std::vector<SuffixGroup>> groups;
    for (const Mnemonic& mn : tables.mnemonics) groups[mn.name].push_back(mn.group);
    for (Position& pos : tables.positions) {
        if (pos.info.mnemonic.empty()) continue;
        // A name may be listed in several groups, so the flags are gathered over all its entries.
        // check_tables has already made sure that the name exists.
        for (SuffixGroup group : groups[pos.info.mnemonic]) {
            pos.a_suffix_allowed |= group == SuffixGroup::a_suffix_allowed;
            pos.o_suffix_allowed |= group == SuffixGroup::o_suffix_allowed;
            pos.o_suffix_required |= group == SuffixGroup::o_suffix_required;
        }
    }
}

}  // namespace

IncludeTables read_include_text(std::string_view text, const std::string& name) {
    Reader reader;
    // Set before the first check, because messages begin with it.
    reader.name = name;
    // The final line end is required and cut off before splitting, as split would otherwise add an
    // empty line at the end.
    if (text.empty() || text.back() != '\n') {
        int last = 1;
        for (char c : text) last += c == '\n';
        reader.fail_at(last, "the file does not end with a line end");
    }
    // A file written with CR LF line ends reads as the same lines.
    for (std::string_view line : split(text.substr(0, text.size() - 1), "\n")) {
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        reader.lines.push_back(line);
    }
    reader.read_header();
    reader.read_oplists();
    reader.read_agroups();
    reader.read_mnlist();
    reader.read_optypes();
    reader.read_opinfo();
    reader.read_sqztab();
    reader.read_closing();
    // Must come before fill_positions, which indexes optypes and opinfo with the result of
    // item_index and makes no check of its own.
    reader.check_tables();
    fill_positions(reader.model);
    // The model is a member of a local object, so it would be copied without the explicit move.
    return std::move(reader.model);
}

IncludeTables read_include_file(const std::string& path) {
    std::string text;
    // A nonzero result is the error code, turned into the message. On success the path also serves
    // as the name in later messages.
    if (int error = read_file_bytes(path.c_str(), text)) throw FatalError(system_error_text(path, error));
    return read_include_text(text, path);
}

int item_index(const IncludeTables& model, int n) {
    if (n < SPARSE_BASE) return n;
    // With 3 at entry 5 of sqztab, number 1E5h gives item 1E3h; with 0 there it gives -1. at()
    // throws for a number beyond the table, that is from 350h up.
    unsigned s = model.sqztab.at(n - SPARSE_BASE);
    return s == 0 ? -1 : SPARSE_BASE + static_cast<int>(s);
}

}  // namespace opforge::consumer
