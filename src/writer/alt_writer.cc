/*
 * Writes the assembler source of the alternate-mnemonic tables, the lock table and two equates,
 * appending to the output in the order the assembler will see it. Each alternate table is a list
 * of numbers followed by a list of mnemonics of the same length, paired by position. The N_
 * equates measure from a label to the current place, so they must directly follow their list.
 */
#include <string_view>

#include "base/line_format.h"
#include "writer/sections.h"

namespace opforge {
namespace {

constexpr int WORDS_PER_ROW = 8;

// wtab1, ltabo1 and ltaba1 carry their label on the first dw line; an empty list
// still needs the label, on a line of its own.
void put_number_list(TextBuffer& out, const char* label, const uint16_t* values, int count) {
    // With no values put_word_rows would write the bare label and no line end, and the next label
    // would run into it.
    if (count == 0) {
        put<"%s label word\n">(out, label);
        return;
    }
    put_word_rows(out, label, values, count);
}

void put_mnemonic_list(const Generator& gen, TextBuffer& out, const char* label, const uint16_t* mnemonics,
                       int count) {
    put<"%s label word\n">(out, label);
    for (int i = 0; i < count; ++i) {
        const MnEntry& entry = gen.mntab[mnemonics[i]];
        // The name is passed with its stored length, so the output does not depend on a closing
        // NUL.
        put<"\tdw MN_%s\n">(out, std::string_view(entry.name, static_cast<size_t>(entry.len)));
    }
}

}  // namespace

// The label is written as it stands: "wtab1" shares its line with the first dw, while a label text
// ending in a newline puts the rows below it. Ten values give a row of 8 and a row of 2.
void put_word_rows(TextBuffer& out, const char* label, const uint16_t* values, int count) {
    out += label;
    for (; count > 0; count -= WORDS_PER_ROW) {
        int row = count < WORDS_PER_ROW ? count : WORDS_PER_ROW;
        for (int i = 0; i < row; ++i) {
            // The 0 before the digits is needed because an assembler takes a number that begins
            // with a letter for a name: F0h is written as 0f0h.
            if (i == 0)
                put<"\tdw 0%xh">(out, values[i]);
            else
                put<",0%xh">(out, values[i]);
        }
        values += row;
        out += "\n";
    }
}

void write_alt_tables(const Generator& gen, TextBuffer& out) {
    struct AlternateList {
        const char* heading;
        const char* numbers_label;
        const char* mnemonics_label;
        const char* count_equate;
        const uint16_t* numbers;
        const uint16_t* mnemonics;
        int count;
    };
    // Each row keeps its labels, its equate and both arrays together; the label inside the equate
    // text must match mnemonics_label.
    const AlternateList lists[] = {
        {"\n;--- Disassembler: table of mnemonics that change in the presence of a WAIT\n"
         ";--- instruction.\n\n",
         "wtab1", "wtab2", "N_WTAB\tequ ($ - wtab2) / 2\n", gen.wtab1, gen.wtab2, gen.n_wtab},
        {"\n;--- Disassembler: table for operands which have a different mnemonic for\n"
         ";--- their 32 bit versions (66h prefix).\n\n",
         "ltabo1", "ltabo2", "N_LTABO\tequ ($ - ltabo2) / 2\n", gen.ltabo1, gen.ltabo2, gen.n_ltabo},
        {"\n;--- Disassembler: table for operands which have a different mnemonic for\n"
         ";--- their 32 bit versions (67h prefix).\n\n",
         "ltaba1", "ltaba2", "N_LTABA\tequ ($ - ltaba2) / 2\n", gen.ltaba1, gen.ltaba2, gen.n_ltaba},
    };
    for (const AlternateList& list : lists) {
        out += list.heading;
        put_number_list(out, list.numbers_label, list.numbers, list.count);
        put_mnemonic_list(gen, out, list.mnemonics_label, list.mnemonics, list.count);
        // Entries are words, hence the division by 2: three mnemonics take 6 bytes and give 3.
        // Without mnemonics the label and $ coincide and the result is 0.
        out += list.count_equate;
    }

    out += "\n;--- Disassembler: table of lockable instructions\n"
           "\n";
    // This label brings its own directive and line end, so an empty lock table still defines
    // locktab without the special case of put_number_list.
    put_word_rows(out, "locktab label word\n", gen.locktab, gen.n_lock);
    out += "N_LOCK\tequ ($ - locktab) / 2\n";

    out += "\n;--- Equates used in the assembly-language code.\n"
           "\n";
    put<"SPARSE_BASE\tequ 0%xh\nSFPGROUP3\tequ 0%xh\n\n">(out, static_cast<unsigned>(SPARSE_BASE),
                                                           static_cast<unsigned>(SFPGROUP3));
}

}  // namespace opforge
