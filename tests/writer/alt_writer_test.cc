/*
 * Checks the text of the alternate-mnemonic, lock and equate tables that the assembly source
 * includes. Each test compiles small key and set texts or takes plain numbers, lets the writer
 * fill a string through write_section, and compares the result byte for byte, tabs and line ends
 * included.
 */
#include <gtest/gtest.h>

#include "writer/writer_support.h"

namespace opforge {
namespace {

using testing::between;
using testing::write_section;
using testing::compiled;

// The counts sit around the row limit of eight. A count of 0 leaves the bare label without a line
// end, 8 must not open a second row, 9 puts one value on it, and 16 ends after two full rows. The
// leading 0 keeps a value such as 0ffffh from being read as a symbol by the assembler.
TEST(PutWordRows, EightValuesToALine) {
    const uint16_t values[20] = {0x90, 0x2EC, 0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 0xFFFF, 0x348};
    struct {
        int count;
        const char* expected;
    } cases[] = {
        {0, "L"},
        {3, "L\tdw 090h,02ech,00h\n"},
        {8, "L\tdw 090h,02ech,00h,01h,02h,03h,04h,05h\n"},
        {9, "L\tdw 090h,02ech,00h,01h,02h,03h,04h,05h\n\tdw 06h\n"},
        {16, "L\tdw 090h,02ech,00h,01h,02h,03h,04h,05h\n\tdw 06h,07h,08h,09h,0ah,0bh,0ch,0dh\n"},
        {20,
         "L\tdw 090h,02ech,00h,01h,02h,03h,04h,05h\n\tdw 06h,07h,08h,09h,0ah,0bh,0ch,0dh\n"
         "\tdw 0eh,0fh,0ffffh,0348h\n"},
    };
    for (const auto& c : cases) {
        std::string out;
        write_section(out, [&](TextBuffer& text) { put_word_rows(text, "L", values, c.count); });
        EXPECT_EQ(out, c.expected) << c.count << " values";
    }
}

// The set has no pairs and no lockable variants, so each list is empty. The labels must still be
// there, because the N_ equates subtract them from $ and then come to 0.
TEST(WriteAltTables, EmptyListsKeepTheirLabels) {
    auto gen = compiled("k OP_A\n", "nop 90.\n");
    std::string out;
    write_section(out, [&](TextBuffer& text) { write_alt_tables(*gen, text); });
    EXPECT_EQ(out,
              "\n;--- Disassembler: table of mnemonics that change in the presence of a WAIT\n"
              ";--- instruction.\n"
              "\n"
              "wtab1 label word\n"
              "wtab2 label word\n"
              "N_WTAB\tequ ($ - wtab2) / 2\n"
              "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
              ";--- their 32 bit versions (66h prefix).\n"
              "\n"
              "ltabo1 label word\n"
              "ltabo2 label word\n"
              "N_LTABO\tequ ($ - ltabo2) / 2\n"
              "\n;--- Disassembler: table for operands which have a different mnemonic for\n"
              ";--- their 32 bit versions (67h prefix).\n"
              "\n"
              "ltaba1 label word\n"
              "ltaba2 label word\n"
              "N_LTABA\tequ ($ - ltaba2) / 2\n"
              "\n;--- Disassembler: table of lockable instructions\n"
              "\n"
              "locktab label word\n"
              "N_LOCK\tequ ($ - locktab) / 2\n"
              "\n;--- Equates used in the assembly-language code.\n"
              "\n"
              "SPARSE_BASE\tequ 01e0h\n"
              "SFPGROUP3\tequ 0338h\n"
              "\n");
}

// In each pair of tables, entry i of the first list (opcode numbers) belongs to entry i of the
// second (mnemonics), so both must keep the same order. The WAIT table names the first mnemonic of
// a pair, such as FCLEX, while the two prefix tables name the second, such as PUSHAD.
TEST(WriteAltTables, ListsWithTheirMnemonics) {
    auto gen = compiled("k OP_A\nr OP_R_ADD\n",
                        "fclex*fnclex dbe2.\n"
                        "finit*fninit dbe3.\n"
                        "fstsw*fnstsw dfe0.\n"
                        "pusha/pushad 60.\n"
                        "inc/incd 40:r\n"
                        "jcxz#jecxz e3:k\n"
                        "add L00:k\nor L08:k\nadc L10:k\nsbb L18:k\nand L20:k\nsub L28:k\nxor L30:k\n"
                        "xchg L86:k\nxadd L0fc0:k;4\n");
    std::string out;
    write_section(out, [&](TextBuffer& text) { write_alt_tables(*gen, text); });
    EXPECT_EQ(between(out, ";--- instruction.", "N_WTAB"),
              "\n"
              "wtab1\tdw 033ah,033bh,0348h\n"
              "wtab2 label word\n"
              "\tdw MN_FCLEX\n"
              "\tdw MN_FINIT\n"
              "\tdw MN_FSTSW\n");
    // One entry per variant, even when its key covers eight numbers.
    EXPECT_EQ(between(out, "(66h prefix)", "N_LTABO"),
              "\n"
              "ltabo1\tdw 060h,040h\n"
              "ltabo2 label word\n"
              "\tdw MN_PUSHAD\n"
              "\tdw MN_INCD\n");
    EXPECT_EQ(between(out, "(67h prefix)", "N_LTABA"), "\nltaba1\tdw 0e3h\nltaba2 label word\n\tdw MN_JECXZ\n");
    // The ninth lockable opcode starts a second row. A two-byte opcode is numbered 1E0h plus its
    // second byte, so 0fc0 appears as 1E0h + C0h = 2A0h.
    EXPECT_EQ(between(out, "table of lockable instructions", "N_LOCK"),
              "\n"
              "locktab label word\n"
              "\tdw 00h,08h,010h,018h,020h,028h,030h,086h\n"
              "\tdw 02a0h\n");
}

}  // namespace
}  // namespace opforge
