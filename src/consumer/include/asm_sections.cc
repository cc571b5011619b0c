// The sections of the include file that the line assembler reads: the operand
// lists, the group table and the mnemonic list with its variants.
#include "base/diagnostics.h"
#include "consumer/include/section_reading.h"

namespace opforge::consumer::reading {
namespace {

// Searched in both directions: head_word goes by the text and head_text by the value, so that a
// line can be written back with the word it was read from. A text or a value may stand here once,
// since both searches stop at the first match.
constexpr std::pair<std::string_view, Head> HEAD_WORDS[] = {
    {"ASM_D16", Head::d16}, {"ASM_D32", Head::d32}, {"ASM_WAIT", Head::wait}, {"ASM_SPECIAL", Head::special}};

// Leaves head unset when the word is unknown, so a caller may use it after true alone. On false
// read_mnemonic goes on to try the word as a special opcode byte.
bool head_word(std::string_view word, Head& head) {
    for (const auto& [text, value] : HEAD_WORDS)
        if (word == text) {
            head = value;
            return true;
        }
    return false;
}

// A Head without a row in HEAD_WORDS comes back as empty text, so a new value needs its row there
// before a mne line can be rebuilt from it.
std::string_view head_text(Head head) {
    for (const auto& [text, value] : HEAD_WORDS)
        if (value == head) return text;
    return {};
}

// The ranges of a variant's first argument, as the mnlist comment of the file gives
// them: the assembler's table holds every opcode form in one word, a byte of the
// one-byte map below 100h, a byte of the 0Fh map from 100h, a coprocessor memory
// form from 200h (the escape's low three bits, then the ModR/M digit) and a group
// member AGRP(i,d) from 240h (8 numbers a group). An agroups value takes the first
// two forms. The reader takes them apart here, and nothing after it does.
constexpr unsigned TWO_BYTE_FIRST = 0x100;
constexpr unsigned COPROCESSOR_MEMORY_FIRST = 0x200;
constexpr unsigned GROUP_MEMBER_FIRST = 0x240;
constexpr uint8_t TWO_BYTE_ESCAPE = 0x0F;
// Eight escapes with eight ModR/M digits make 64 forms, which fill 200h to 23Fh exactly; that is
// why the group members can begin at 240h.
constexpr unsigned COPROCESSOR_ESCAPE_FIRST = 0xD8, COPROCESSOR_ESCAPE_LAST = 0xDF;

// The opcode of a value below GROUP_MEMBER_FIRST.
VariantOpcode decoded_opcode(unsigned value) {
    // The one-byte branch sets just the first byte. Form, length and digit then keep the defaults
    // of VariantOpcode, which therefore have to describe a one-byte opcode.
    VariantOpcode opcode;
    // The ranges are tested from the highest down, because a test gives a lower bound alone: 22Bh
    // would also pass the two-byte test.
    if (value >= COPROCESSOR_MEMORY_FIRST) {
        opcode.form = OpcodeForm::coprocessor_memory;
        // For 22Bh the distance from 200h is 43: 43 % 8 = 3 gives the escape 0DBh, and 43 / 8 = 5
        // gives the digit.
        opcode.bytes[0] = static_cast<uint8_t>(COPROCESSOR_ESCAPE_FIRST + (value - COPROCESSOR_MEMORY_FIRST) % 8);
        opcode.digit = static_cast<int>((value - COPROCESSOR_MEMORY_FIRST) / 8);
    } else if (value >= TWO_BYTE_FIRST) {
        opcode.form = OpcodeForm::two_byte;
        // 1A3h becomes the bytes 0Fh, 0A3h.
        opcode.bytes = {TWO_BYTE_ESCAPE, static_cast<uint8_t>(value - TWO_BYTE_FIRST)};
        opcode.length = 2;
    } else {
        opcode.bytes[0] = static_cast<uint8_t>(value);
    }
    return opcode;
}

// Takes the value as written, before it is split into bytes, so 1D8h, the two-byte opcode 0Fh
// 0D8h, does not count as an escape.
bool is_coprocessor_escape(unsigned value) {
    return value >= COPROCESSOR_ESCAPE_FIRST && value <= COPROCESSOR_ESCAPE_LAST;
}

// A mne line whose only word is ASM_SPECIAL.
bool is_special_only(const Mnemonic& mn) { return mn.heads.size() == 1 && mn.heads[0] == Head::special; }

// The first name of a '/', '#' or '*' pair, which carries no variants itself.
bool is_pair_first(const Mnemonic& mn) {
    // ASM_D32 is left out because it marks the second name of a pair. A line with two words is no
    // first name either, even if one of them is ASM_WAIT.
    return mn.heads.size() == 1 && (mn.heads[0] == Head::d16 || mn.heads[0] == Head::wait);
}

}  // namespace

// Has to run before read_variant and type_item, which hold their list numbers against the size of
// tables.oplists. It takes opl lines until one starts otherwise and leaves the cursor there.
void LineCursor::read_oplists() {
    expect_block(
        "\n;--- Operand type lists.\n;--- They were read from file INSTR.KEY.\n\noplists label byte\n"
        "\topl\t;void - for instructions without operands");
    // The void list, matched in the block above, takes index 0 and has no items, so the first line
    // the loop reads must carry idx=1.
    tables.oplists.push_back({});
    while (starts_with(peek(), "\topl ")) {
        std::string_view line = peek();
        size_t comment = last_tab_text(line, "\t; idx=");
        if (comment == std::string_view::npos) fail("an operand list line without its comment " + quoted("\t; idx=N, ofs=Xh"));
        Oplist entry;
        // 5 is the length of the line's lead, and 7 below that of the comment's opening up to and
        // including "idx=".
        entry.text = line.substr(5, comment - 5);
        Pieces fields = pieces(line.substr(comment + 7), ", ofs=");
        unsigned idx = 0;
        if (fields.size() != 2 || !number(fields[0], 10, idx) || !read_hex_h(fields[1], entry.ofs))
            fail("the comment of an operand list line is not " + quoted("; idx=N, ofs=Xh") +
                 ", a decimal index and a hexadecimal offset");
        // The line is built again from the parsed values, so that another spelling of the same
        // number, such as idx=07 for idx=7, does not pass as the form opforge writes.
        require_form(
            [&](auto& out) {
                // The text as far as a NUL, which opforge never writes.
                out.text("\topl ").text(entry.text.substr(0, entry.text.find('\0'))).text("\t; idx=").decimal(idx);
                out.text(", ofs=").hex(entry.ofs, 1, true).text("h");
            },
            "an operand list line");
        // Keeps index and position equal, so that the number in a variant or an OT item can
        // subscript the table directly.
        if (idx != tables.oplists.size()) fail(format("the operand list's idx is out of sequence: %u is due", count(tables.oplists.size())));
        // Kept for check_capacities, which names this line when there are too many lists.
        entry.line = line_number();
        read_items(entry);
        tables.oplists.push_back(std::move(entry));
        ++at;
    }
}

// The items of an operand list, which the consumer's opl macro makes into bytes.
void LineCursor::read_items(Oplist& entry) {
    // Splits at commas by hand. Text without a comma is one item, and empty text is one empty
    // item, which goes to parse_operand_item like the others.
    for (size_t start = 0;;) {
        size_t comma = entry.text.find(',', start);
        OperandItem item;
        std::string error;
        // A bad item does not stop the reading. The first error is kept in entry.problem, and the
        // item is still added, so that the items after it keep their positions.
        if (!parse_operand_item(entry.text.substr(start, comma == std::string_view::npos ? comma : comma - start), item,
                                error) &&
            entry.problem.empty())
            entry.problem = error;
        entry.items.push_back(std::move(item));
        if (comma == std::string_view::npos) break;
        start = comma + 1;
    }
    // An item's own error, being found earlier, takes precedence over this one.
    if (entry.items.size() > MAX_OPERANDS && entry.problem.empty())
        entry.problem = format("more than %u operands", count(MAX_OPERANDS));
}

// Has to run before read_mnlist, since read_variant looks up the opcode of AGRP(i,d) in this
// table. The index in a line's comment must equal its position for that lookup to find the right
// group.
void LineCursor::read_agroups() {
    expect_block(
        "\nASMMOD\tEQU opidx\n\n;--- Assembler: data on groups.\n;--- If > 100h, it's a \"0F-prefix\" group.\n"
        "\nagroups label word");
    while (starts_with(peek(), "\tdw ")) {
        std::string_view line = peek();
        Pieces fields = pieces(line.substr(4), "\t;");
        unsigned value = 0, index = 0;
        if (fields.size() != 2 || !read_hex_h(fields[0], value) || !number(fields[1], 10, index))
            fail_expected("a line of agroups, " + quoted("\tdw 0A3h\t;N") + " (a hexadecimal value, its index)");
        require_form([&](auto& out) { out.text("\tdw ").hex(value, 3, true).text("h\t;").decimal(index); },
                     "a line of agroups");
        if (index != tables.agroups.size()) fail(format("the agroups index is out of sequence: %u is due", count(tables.agroups.size())));
        // From 200h on, decoded_opcode would give a coprocessor form with a digit of its own, and
        // read_variant replaces both form and digit for a group member, so such a value would lose
        // its meaning.
        if (value >= COPROCESSOR_MEMORY_FIRST) fail("the agroups value is past the two-byte opcodes (at most 1FFh)");
        tables.agroups.push_back(value);
        ++at;
    }
}

// Turns the line at the cursor into a Variant and moves past it; read_mnemonic stores the result.
// The operand lists and agroups must be complete by now, as both indexes are checked against them.
Variant LineCursor::read_variant() {
    std::string_view line = peek();
    Variant v;
    bool fp = starts_with(line, "\t fpvariant ");
    std::string_view rest;
    if (starts_with(line, "\t variant ")) {
        rest = line.substr(10);
    } else if (fp) {
        rest = line.substr(12);
    } else {
        // A list without its endvariant line ends here as well, because read_mnemonic calls this
        // method for whatever line comes before endvariant.
        fail_expected("a variant, fpvariant or endvariant line of the mnemonic");
    }
    Pieces args = pieces(rest, ", ");
    // The count of required arguments is also the position where the optional flags begin.
    size_t fixed = fp ? 3 : 2;
    if (args.size() < fixed) fail(fp ? "too few arguments of an fpvariant: an opcode, an operand list and a second byte"
                                 : "too few arguments of a variant: an opcode and an operand list");
    // The comma inside AGRP has no blank after it, so the split at ", " leaves the group in one
    // piece. The test of the start comes first because back() needs text that is not empty.
    bool group_member = starts_with(args[0], "AGRP(") && args[0].back() == ')';
    if (group_member) {
        Pieces inner = pieces(args[0].substr(5, args[0].size() - 6), ',');
        unsigned index = 0, digit = 0;
        if (inner.size() != 2 || !number(inner[0], 10, index) || !number(inner[1], 10, digit) || digit > 7)
            fail("the group " + quoted(args[0]) + " is not AGRP(index,digit), a digit being 0 to 7");
        if (index >= tables.agroups.size()) fail(format("AGRP names group %u, beyond agroups, which holds %u", index, count(tables.agroups.size())));
        // AGRP(3,5) gives 240h + 24 + 5 = 25Dh.
        v.value = GROUP_MEMBER_FIRST + 8 * index + digit;
        // The group's agroups value supplies the opcode bytes and their length, one or two. The
        // form, digit and group have to be set after this assignment, which replaces the whole
        // opcode.
        v.opcode = decoded_opcode(tables.agroups[index]);
        v.opcode.form = OpcodeForm::group_member;
        v.opcode.digit = static_cast<int>(digit);
        v.opcode.group = index;
    } else {
        unsigned a = 0;
        if (!read_hex_h(args[0], a)) fail("the opcode " + quoted(args[0]) + " is not a hexadecimal number such as 0a3h");
        if (a >= GROUP_MEMBER_FIRST) fail("an opcode of 240h or more: a group member is written AGRP(index,digit)");
        v.value = a;
        v.opcode = decoded_opcode(a);
        // The escape was decoded as a one-byte opcode; the form set here tells it apart, and
        // check_capacities counts three bytes for it instead of two. Whether the opcode is an
        // escape at all is tested further down.
        if (fp) v.opcode.form = OpcodeForm::coprocessor_register;
    }
    if (!number(args[1], 10, v.oplist)) fail("the operand list " + quoted(args[1]) + " is not a decimal index");
    if (v.oplist >= tables.oplists.size()) fail(format("operand list %u is beyond oplists, which holds %u", v.oplist, count(tables.oplists.size())));
    if (fp && (!read_hex_h(args[2], v.fpu_byte) || v.fpu_byte > 0xFF)) fail("the second byte " + quoted(args[2]) + " is not a hexadecimal byte such as 0c0h");
    size_t k = fixed;
    // Both flags are optional, and k passes over those found. In the order ASM_MACH3, ASM_LOCKABLE
    // the second test takes ASM_MACH3, and the other flag is left over for the count below to
    // refuse.
    if (k < args.size() && args[k] == "ASM_LOCKABLE") v.lockable = true, ++k;
    if (k < args.size()) {
        unsigned level = 0;
        if (!starts_with(args[k], "ASM_MACH") || !number(args[k].substr(8), 10, level) || level < 1 || level > 6)
            fail("the flag " + quoted(args[k]) + " is none of ASM_LOCKABLE and ASM_MACH1 to ASM_MACH6");
        // Levels start at 1, so that 0 can mean a variant without the flag, as the rebuilt line
        // below takes it.
        v.machine = static_cast<int>(level);
        ++k;
    }
    if (k != args.size()) fail("more arguments than a variant has (flags go ASM_LOCKABLE first, then ASM_MACHn)");
    require_form(
        [&](auto& out) {
            out.text(fp ? "\t fpvariant " : "\t variant ");
            if (group_member)
                out.text("AGRP(").decimal(v.opcode.group).text(",").decimal(static_cast<unsigned>(v.opcode.digit)).text(")");
            else
                out.hex(v.value, 3, false).text("h");
            out.text(", ").decimal(v.oplist);
            if (fp) out.text(", ").hex(v.fpu_byte, 3, false).text("h");
            if (v.lockable) out.text(", ASM_LOCKABLE");
            if (v.machine) out.text(", ASM_MACH").decimal(static_cast<unsigned>(v.machine));
        },
        "a variant line");
    // The two have to agree in both directions: an escape needs fpvariant, and fpvariant needs an
    // escape. An fpvariant of AGRP(i,d) fails here too, since a group member does not count as an
    // escape.
    bool escape = !group_member && is_coprocessor_escape(v.value);
    if (fp != escape) fail(fp ? "an fpvariant of an opcode that is no coprocessor escape (0D8h to 0DFh)"
                   : "a coprocessor escape (0D8h to 0DFh) not written as fpvariant");
    // A ModR/M byte below 0C0h addresses memory, and those coprocessor forms are written as a
    // variant from 200h on.
    if (fp && v.fpu_byte < 0xC0) fail("the second byte of an fpvariant is below 0C0h");
    // The cursor moves after the last test, so that the failures above name this line.
    ++at;
    return v;
}

// Reads a mne line and the variant list under it. The variants go into the store shared by all
// mnemonics, and mn.variants stays unset until read_mnlist has read the last group.
void LineCursor::read_mnemonic(SuffixGroup group) {
    std::string_view line = peek();
    Mnemonic mn;
    mn.group = group;
    mn.line = line_number();
    size_t comment = last_tab_text(line, "\t; ofs=");
    if (comment == std::string_view::npos || !read_hex_h(line.substr(comment + 7), mn.ofs))
        fail("a mne line without its comment " + quoted("\t; ofs=Xh"));
    // The name, then the words after it, each after a ", ".
    std::string_view words = line.substr(5, comment - 5);
    // Without a ", " end is npos: the name is then the whole text, and the loop over the words
    // does not run.
    size_t end = words.find(", ");
    mn.name = words.substr(0, end);
    if (mn.name.find_first_of("\t ") != std::string_view::npos) fail("a blank in the mnemonic's name");
    // A pair written with nothing after its # leaves its second name empty: the
    // listing would show an instruction as nothing, and no line could name it.
    if (mn.name.empty()) fail("a mne line without the mnemonic's name");
    // i counts the words after the name from 1, and end becomes npos once the last word has been
    // cut out.
    for (size_t i = 1; end != std::string_view::npos; ++i) {
        size_t start = end + 2;
        end = words.find(", ", start);
        std::string_view w = words.substr(start, end == std::string_view::npos ? end : end - start);
        unsigned byte = 0;
        Head head;
        if (head_word(w, head)) {
            mn.heads.push_back(head);
        } else if (i == 2 && end == std::string_view::npos && mn.heads.size() == 1 && mn.heads[0] == Head::special &&
                   read_hex_h(w, byte) && byte <= 0xFF) {
            mn.special_byte = static_cast<int>(byte);
        } else {
            fail("unknown mne argument " + quoted(w) + ": expected ASM_D16, ASM_D32, ASM_WAIT or ASM_SPECIAL");
        }
    }
    require_form(
        [&](auto& out) {
            out.text("\tmne ").text(mn.name);
            for (Head head : mn.heads) out.text(", ").text(head_text(head));
            // A negative special_byte means none, because 0 is a possible opcode byte.
            if (mn.special_byte >= 0) out.text(", ").hex(static_cast<unsigned>(mn.special_byte), 3, false).text("h");
            out.text("\t; ofs=").hex(mn.ofs, 1, true).text("h");
        },
        "a mne line");
    // From here on the cursor stands below the mne line, so a failure about the name itself has to
    // give mn.line.
    ++at;
    bool pair_first = is_pair_first(mn);
    bool list_follows =
        starts_with(peek(), "\t variant ") || starts_with(peek(), "\t fpvariant ") || peek() == "\t endvariant";
    // Three cases: a pair's first name or a special opcode must have no list, a lone ASM_SPECIAL
    // may have one or not, and any other line must have one. A bare endvariant counts as a list,
    // with no variants in it.
    if (list_follows) {
        if (pair_first || mn.special_byte >= 0) fail("a variant list after a mne line that takes none (a pair's first name, a special opcode)");
        mn.has_variant_list = true;
        while (peek() != "\t endvariant") tables.variant_store.push_back(read_variant());
        ++at;
    } else if (!pair_first && mn.special_byte < 0 && !is_special_only(mn)) {
        fail_expected("the variant list of the mnemonic above, ending in endvariant");
    }
    // A word of the syntax may name a special mnemonic of the assembler's own (the
    // data lines DB, DW, DD), never one with an opcode or variants: the assembler
    // reads the word as itself, so they could not be reached.
    const char* kind = reserved_word_kind(mn.name);
    // Stays true once a reserved name has been read, whatever names follow.
    reserved_name_read = reserved_name_read || kind;
    bool bare_special = is_special_only(mn) && mn.special_byte < 0 && !mn.has_variant_list;
    if (kind && !bare_special)
        fail_at(mn.line, "the mnemonic " + quoted(mn.name) + " is " + kind +
                             ", which the listing and the assembler reserve: only a special mnemonic without an "
                             "opcode or variants may be named so");
    tables.mnemonics.push_back(std::move(mn));
    // Keeps one end for each mnemonic, in the same order. Ends of 3, 3 and 5 mean variants 0 to 2
    // for the first, none for the second and 3 to 4 for the third. Spans made now could dangle
    // when the store grows.
    variant_ends.push_back(tables.variant_store.size());
}

void LineCursor::read_mnlist() {
    expect_block(
        "\n;--- List of assembler mnemonics and data.\n;--- variant's 1. argument (=a):\n"
        ";---   if a < 0x100: one byte opcode.\n;---   if a >= 0x100 && a < 0x200: two byte \"0F\"-opcode.\n"
        ";---   if a >= 0x200 && a < 0x240: fp instruction.\n"
        ";---   if a >= 0x240: refers to agroups [macro AGRP() is used].\n"
        ";--- variant's 2. argument is index into array opindex.\n\nmnlist label near");
    // The text at position g closes group g and, but for the last, opens the next one. The order
    // has to match the values of SuffixGroup, to which the loop converts its counter.
    const char* after_group[] = {
        "\n; The following mnemonics allow an address size suffix\n; but do not require it.\n\n"
        "mnlist_a_suffix_allowed label near\n",
        "\n; The following mnemonics allow an operand size suffix\n; but do not require it.\n\n"
        "mnlist_o_suffix_allowed label near\n",
        "\n; The following mnemonics require an operand size suffix.\n\nmnlist_o_suffix_required label near\n",
        "\nend_mnlist label near\n",
    };
    for (int group = 0; group < 4; ++group) {
        // The pairs are checked from here on, before the next label is read, so a pair cannot
        // reach across two groups: its first name would be the last entry so far and fail.
        size_t first = tables.mnemonics.size();
        while (starts_with(peek(), "\tmne ")) read_mnemonic(static_cast<SuffixGroup>(group));
        // The first name of a pair has no variants; the second, one byte later, has
        // them, unless the line is a special opcode and both are written bare.
        for (size_t i = first; i < tables.mnemonics.size(); ++i) {
            const Mnemonic& mn = tables.mnemonics[i];
            if (!is_pair_first(mn)) continue;
            // A first name at offset 2Ah needs its second at 2Bh. The test for the end comes
            // first, as it guards the access to the next entry.
            if (i + 1 == tables.mnemonics.size() || tables.mnemonics[i + 1].ofs != mn.ofs + 1)
                fail_at(mn.line, "the first name of a pair is not followed by its second one, one byte later");
            const Mnemonic& second = tables.mnemonics[i + 1];
            // A second name without a variant list is exempt, and so are ASM_WAIT pairs. The test
            // for empty heads must stand before the access to heads[0].
            if (mn.heads[0] == Head::d16 && second.has_variant_list &&
                (second.heads.empty() || second.heads[0] != Head::d32))
                fail_at(second.line, "the second name of an ASM_D16 pair does not start with ASM_D32");
        }
        expect_block(after_group[group]);
    }
    // The variants stand in one array, which stops growing here.
    for (size_t i = 0, first = 0; i < tables.mnemonics.size(); first = variant_ends[i++])
        tables.mnemonics[i].variants =
            std::span<const Variant>(tables.variant_store.data() + first, variant_ends[i] - first);
}


}  // namespace opforge::consumer::reading
