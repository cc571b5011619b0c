#include "compiler/instr_parser.h"

#include "base/diagnostics.h"
#include "compiler/asm_table.h"
#include "compiler/key_index.h"
#include "compiler/numbering.h"
#include "compiler/variant_order.h"

namespace opforge {
namespace {

enum class Form { plain, operand_size_pair, address_size_pair, wait_pair };

constexpr int NO_MARKER = -1;

// What the head of a line settles for all its variants. The primary mnemonic goes into the opcode
// tables; the alternate is set for the pair forms and goes into the side table of its form.
struct LineState {
    uint16_t flags = 0;
    bool assembler_only = false;  // the line began with '_'
    // Held back until the names are registered; of several caret items that set it, the last one
    // wins.
    int head_marker = NO_MARKER;
    Form form = Form::plain;
    int primary = 0;
    int alternate = 0;
    // Cleared by a raw opcode, which closes the line's bytes without ASM_END.
    bool end_byte = true;
};

bool is_digit(char c) { return c >= '0' && c <= '9'; }

// The numbers of a line's ^N items, by what they mark. The others up to the highest
// mark the line special to the assembler as ^0 does, without its variants.
enum CaretItem : int {
    CARET_SPECIAL_WITH_VARIANTS = 0,
    CARET_32_BIT = 5,  // the assembler's D32 mark
    CARET_O_SUFFIX_ALLOWED = 10,
    CARET_O_SUFFIX_REQUIRED = 11,
    CARET_A_SUFFIX_ALLOWED = 12,
    CARET_A_SUFFIX_REQUIRED = 13,  // refused: not supported
    CARET_SPECIAL_OPCODE = 15,
    CARET_HIGHEST = 15,
};

void apply_flag_item(Generator& gen, LineState& line, int item) {
    switch (item) {
    case CARET_SPECIAL_WITH_VARIANTS:
        line.flags |= special_with_variants;
        line.head_marker = ASM_SPECIAL;
        break;
    case CARET_32_BIT: line.head_marker = ASM_D32; break;
    case CARET_O_SUFFIX_ALLOWED: line.flags |= o_suffix_allowed; break;
    case CARET_O_SUFFIX_REQUIRED: line.flags |= o_suffix_required; break;
    case CARET_A_SUFFIX_ALLOWED: line.flags |= a_suffix_allowed; break;
    case CARET_A_SUFFIX_REQUIRED: fatal_at_line<message::address_suffix_required>(gen.line);
    case CARET_SPECIAL_OPCODE: line.flags |= special_opcode; break;
    default: line.head_marker = ASM_SPECIAL; break;  // 1 to 4, 6 to 9 and 14
    }
}

void read_flag_items(Generator& gen, LineState& line, const char*& cursor) {
    while (*cursor == '^') {
        ++cursor;
        if (!is_digit(*cursor)) fatal_at_line<message::digit_expected_after_caret>(gen.line);
        int item = *cursor++ - '0';
        if (is_digit(*cursor)) item = item * 10 + (*cursor++ - '0');
        if (item > CARET_HIGHEST) fatal_at_line<message::caret_number_too_high>(gen.line, item);
        apply_flag_item(gen, line, item);
    }
}

// The deciding character by priority, not by position: '/', then '#', then '*'.
const char* find_pair_split(const char* start, const char* end, Form& form) {
    const char* slash = nullptr;
    const char* hash = nullptr;
    const char* star = nullptr;
    // Scanned from the end, so each pointer is left at the first of its character.
    for (const char* p = end; p-- != start;) {
        if (*p == '/') slash = p;
        if (*p == '#') hash = p;
        if (*p == '*') star = p;
    }
    // In "A*B/C" the slash decides, so the names are "A*B" and "C".
    form = slash ? Form::operand_size_pair : hash ? Form::address_size_pair : star ? Form::wait_pair : Form::plain;
    return slash ? slash : hash ? hash : star;
}

// The order of calls fixes what each name's offset points at, since add_mnemonic records the
// current end of asmtab. The variants are put after both names and so serve the two of them.
void read_names(Generator& gen, LineState& line, const char*& cursor) {
    const char* start = cursor;
    const char* end = start;
    while (*end != ' ' && *end != '\0') ++end;
    const char* split = find_pair_split(start, end, line.form);
    if (line.form == Form::plain) {
        line.primary = add_mnemonic(gen, start, end, line.flags);
    } else if (line.form == Form::wait_pair) {
        // The disassembler shows the form without WAIT; the WAIT form is the alternate.
        line.alternate = add_mnemonic(gen, start, split, line.flags);
        // Lies between the two offsets: the alternate's bytes start with this marker, the
        // primary's just behind it.
        put_asm_byte(gen, ASM_WAIT);
        line.primary = add_mnemonic(gen, split + 1, end, line.flags);
    } else {
        line.primary = add_mnemonic(gen, start, split, line.flags);
        // The first name's offset points at this marker and the second name's at ASM_D32, which is
        // followed by the shared variants.
        put_asm_byte(gen, ASM_D16);
        line.alternate = add_mnemonic(gen, split + 1, end, line.flags);
        put_asm_byte(gen, ASM_D32);
    }
    cursor = end;
}

// Pairs the opcode number with the alternate mnemonic, at the same index of two parallel arrays.
// The limits are checked before the append, which does not check them itself.
void append_alternate(Generator& gen, const LineState& line, int unsq) {
    auto append = [&](uint16_t* numbers, uint16_t* mnemonics, int& count) {
        numbers[count] = static_cast<uint16_t>(unsq);
        mnemonics[count] = static_cast<uint16_t>(line.alternate);
        ++count;
    };
    switch (line.form) {
    case Form::plain: break;
    case Form::operand_size_pair:
        if (gen.n_ltabo >= MAX_LTABO) fatal_at_line<message::too_many_slash_entries>(gen.line);
        append(gen.ltabo1, gen.ltabo2, gen.n_ltabo);
        break;
    case Form::address_size_pair:
        if (gen.n_ltaba >= MAX_LTABA) fatal_at_line<message::too_many_hash_entries>(gen.line);
        append(gen.ltaba1, gen.ltaba2, gen.n_ltaba);
        break;
    case Form::wait_pair:
        if (gen.n_wtab >= MAX_WTAB) fatal_at_line<message::too_many_star_entries>(gen.line);
        append(gen.wtab1, gen.wtab2, gen.n_wtab);
        break;
    }
}

// Reads one variant; returns false when it was the raw opcode of a special line,
// which ends the line's variants.
bool read_variant(Generator& gen, LineState& line, const char*& cursor) {
    while (*cursor == ' ') ++cursor;
    VariantToStore store;
    store.assembler_only = line.assembler_only;
    store.primary = line.primary;
    bool disassembler_only = false;
    // '_' and 'D' exclude each other here, and 'L' is recognized only after them.
    if (*cursor == '_') {
        store.assembler_only = true;
        ++cursor;
    } else if (*cursor == 'D') {
        disassembler_only = true;
        ++cursor;
    }
    if (*cursor == 'L') {
        store.lockable = true;
        ++cursor;
        // Markers go in ahead of the variant's value: this one first, then the CPU level from
        // put_machine, then put_variant.
        if (!disassembler_only) put_asm_byte(gen, ASM_LOCKABLE);
    }
    NumberedVariant numbered = number_variant(gen, cursor);
    if (line.flags & special_opcode) {
        put_asm_byte(gen, ASM_SPECIAL);
        // The value is put as a single byte, so one above 0xFF ends the run.
        put_asm_byte(gen, numbered.asm_value);
        line.end_byte = false;
        return false;
    }
    store.unsq = numbered.unsq;
    uint16_t oplist_number = 0;
    char tail = *cursor;
    // At the end of the line the cursor stays on the terminator.
    if (tail != '\0') ++cursor;
    if (tail == ':') {
        store.tail = Tail::with_operands;
        store.key = find_key(gen, get_key(gen.line, cursor));
        store.level = put_machine(gen, cursor, !disassembler_only);
        // Only variants that reach the assembler stream take part in the order check.
        if (!disassembler_only) check_variant_order(gen, store.key);
        // Shifted by one because 0 stands for a variant without operands.
        oplist_number = static_cast<uint16_t>(store.key->oplist + 1);
    } else if (tail == '.') {
        store.tail = Tail::without_operands;
        store.level = put_machine(gen, cursor, !disassembler_only);
    } else {
        fatal_at_line<message::unhandled_character>(gen.line, tail);
    }
    store_variant(gen, store);
    if (!disassembler_only) put_variant(gen, numbered.asm_value, oplist_number, numbered.second_byte);
    append_alternate(gen, line, numbered.unsq);
    return true;
}

}  // namespace

// For "^10NAME 90." the item sets o_suffix_allowed, NAME is registered, and 90h is stored without
// operands; its value and ASM_END follow in asmtab.
void parse_instr_line(Generator& gen) {
    LineState line;
    const char* cursor = gen.line.linebuf;
    if (*cursor == '_') {
        line.assembler_only = true;
        ++cursor;
    }
    read_flag_items(gen, line, cursor);
    read_names(gen, line, cursor);
    // Put after both names are registered, so it lies behind either offset.
    if (line.head_marker != NO_MARKER) put_asm_byte(gen, static_cast<uint32_t>(line.head_marker));
    reset_variant_order(gen);
    while (*cursor == ' ')
        if (!read_variant(gen, line, cursor)) break;
    // A raw opcode leaves the loop early, possibly in front of blanks.
    cursor = skip_blanks(cursor);
    if (*cursor != '\0' && *cursor != '#') fatal_at_line<message::trailing_garbage>(gen.line);
    if (line.end_byte) put_asm_byte(gen, ASM_END);
}

void read_instr_set(Generator& gen, InputFile& in) {
    // Group and coprocessor opcodes are recognized by their seeded types, so no line can be parsed
    // before this.
    seed_fixed_entries(gen);
    while (read_line(gen.line, in)) parse_instr_line(gen);
    // Counted once all lines are in, because each stored variant can take another sparse number.
    int squeezed = count_squeezed(gen);
    if (squeezed > MAX_SQUEEZED) fatal<message::too_many_squeezed>(squeezed);
}

}  // namespace opforge
