#include "driver/diagnostics.h"
#include "writer/include_writer.h"
#include "writer/text_out.h"

namespace opforge {
namespace {

constexpr int WORDS_PER_ROW = 8;

// wtab1, ltabo1 and ltaba1 carry their label on the first dw line; an empty list
// still needs the label, on a line of its own.
void put_number_list(std::string& out, const char* label, const uint16_t* values, int count) {
    if (count == 0) {
        append_format(out, "%s label word\n", label);
        return;
    }
    put_word_rows(out, label, values, count);
}

void put_mnemonic_list(const Generator& gen, std::string& out, const char* label, const uint16_t* mnemonics,
                       int count) {
    append_format(out, "%s label word\n", label);
    for (int i = 0; i < count; ++i) append_format(out, "\tdw MN_%s\n", gen.mntab[mnemonics[i]].name);
}

}  // namespace

void put_word_rows(std::string& out, const char* label, const uint16_t* values, int count) {
    out += label;
    for (; count > 0; count -= WORDS_PER_ROW) {
        int row = count < WORDS_PER_ROW ? count : WORDS_PER_ROW;
        for (int i = 0; i < row; ++i) {
            out += i == 0 ? "\tdw 0" : ",0";  // "%s0%xh"
            put_hex(out, values[i], 1, false);
            out += 'h';
        }
        values += row;
        out += "\n";
    }
}

void write_alt_tables(const Generator& gen, std::string& out) {
    out += "\n;--- Disassembler: table of mnemonics that change in the presence of a WAIT\n"
           ";--- instruction.\n"
           "\n";
    put_number_list(out, "wtab1", gen.wtab1, gen.n_wtab);
    put_mnemonic_list(gen, out, "wtab2", gen.wtab2, gen.n_wtab);
    out += "N_WTAB\tequ ($ - wtab2) / 2\n";

    out += "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
           ";--- their 32 bit versions (66h prefix).\n"
           "\n";
    put_number_list(out, "ltabo1", gen.ltabo1, gen.n_ltabo);
    put_mnemonic_list(gen, out, "ltabo2", gen.ltabo2, gen.n_ltabo);
    out += "N_LTABO\tequ ($ - ltabo2) / 2\n";

    out += "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
           ";--- their 32 bit versions (67h prefix).\n"
           "\n";
    put_number_list(out, "ltaba1", gen.ltaba1, gen.n_ltaba);
    put_mnemonic_list(gen, out, "ltaba2", gen.ltaba2, gen.n_ltaba);
    out += "N_LTABA\tequ ($ - ltaba2) / 2\n";

    out += "\n;--- Disassembler: table of lockable instructions\n"
           "\n";
    put_word_rows(out, "locktab label word\n", gen.locktab, gen.n_lock);
    out += "N_LOCK\tequ ($ - locktab) / 2\n";

    append_format(out,
                  "\n;--- Equates used in the assembly-language code.\n"
                  "\n"
                  "SPARSE_BASE\tequ 0%xh\n"
                  "SFPGROUP3\tequ 0%xh\n"
                  "\n",
                  static_cast<unsigned>(SPARSE_BASE), static_cast<unsigned>(SFPGROUP3));
}

}  // namespace opforge
