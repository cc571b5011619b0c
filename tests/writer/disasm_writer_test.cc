/*
 * Checks the text of the disassembler's tables: optypes, the CPU equates, opinfo and sqztab. The
 * numbers below 1E0h are written directly; from there on, only the taken numbers get an item,
 * after a placeholder, and sqztab maps each number to its place among them. The tests compile
 * small sets and compare whole rows, so changes in column widths or row comments show up too. The
 * last test damages a compiled generator to reach the error path.
 */
#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "writer/writer_support.h"

namespace opforge {
namespace {

using testing::between;
using testing::write_section;
using testing::compiled;
using testing::fatal_message;
using testing::line_with;

std::string disasm_tables(const Generator& gen) {
    std::string out;
    write_section(out, [&](TextBuffer& text) { write_disasm_tables(gen, text); });
    return out;
}

const char* const NOP_KEY = "k OP_A\n";

// Only the fixed entries are taken from SPARSE_BASE on: seven numbers, which with
// the placeholder fill one optypes row and two opinfo rows exactly.
TEST(WriteDisasmTables, FixedEntriesOnly) {
    // NOP is a direct opcode, so it adds nothing to the squeezed part.
    std::string out = disasm_tables(*compiled(NOP_KEY, "nop 90.\n"));
    EXPECT_EQ(between(out, "; 1d8 - 1df", "P186"),
              ";--- The rest of these are squeezed.\n"
              "\tdb      0,  004h,  004h,  004h,  004h,  004h,  004h,  004h\t;00\n"
              "\n");
    // An opinfo row holds four items where an optypes row holds eight, and the comment is the
    // squeezed number of the row's first item. The second row here is therefore ;04, while a
    // second optypes row would be ;08.
    EXPECT_EQ(between(out, "\t; 1dc\n", ";--- Disassembler: table converts"),
              ";--- The rest of these are squeezed.\n"
              "\tdw  0, 0138h, 0140h, 0308h\t;00\n"
              "\tdw  0310h, 0318h, 02e8h, 02f0h\t;04\n"
              "\n");
    // A taken number gets the next squeezed number in ascending order, and 0 marks a free one. The
    // seven fixed entries are 1E0h, 1E1h, 251h to 253h, 29Ah and 2A7h, which become 1 to 7.
    struct {
        const char* comment;
        const char* row;
    } sqz_rows[] = {
        {"\t;1E0\n", "\tdb   1,  2,  0,  0,  0,  0,  0,  0\t;1E0"},
        {"\t;250\n", "\tdb   0,  3,  4,  5,  0,  0,  0,  0\t;250"},
        {"\t;298\n", "\tdb   0,  0,  6,  0,  0,  0,  0,  0\t;298"},
        {"\t;2A0\n", "\tdb   0,  0,  0,  0,  0,  0,  0,  7\t;2A0"},
        {"\t;348\n", "\tdb   0,  0,  0,  0,  0,  0,  0,  0\t;348"},
    };
    for (const auto& row : sqz_rows) EXPECT_EQ(line_with(out, row.comment), row.row);
    // The last row covers 348h to 34Fh, the end of the number range, so nothing may follow it.
    EXPECT_TRUE(out.ends_with("\t;348\n"));
}

TEST(WriteDisasmTables, DirectRowsAndTheirComments) {
    // List numbers follow the key text, not the order of use: l is used first but is the second
    // key, so opcode 41 gets OT(02) and 43 gets OT(01). Opcode 42 has no operands and gets OT(00).
    std::string out = disasm_tables(*compiled("k OP_A\nl OP_B\n", "x 41:l 42. 43:k\n"));
    // Both tables have a row that starts at 40h. The optypes comment goes on with its range, so
    // the line end in the opinfo markers picks the right row. Opcode 0Fh, last in its row, holds
    // 1E0h, the number where the two-byte opcodes start.
    struct {
        const char* find;
        const char* line;
    } rows[] = {
        {"; 00 - 07", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 00 - 07 (main opcode part)"},
        {"; 08 - 0f", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  002h\t; 08 - 0f"},
        {"; 40 - 47", "\tdb   000h,OT(02),OT(00),OT(01),  000h,  000h,  000h,  000h\t; 40 - 47"},
        {"; 60 - 67", "\tdb   000h,  000h,  000h,  000h,  00Ah,  00Ah,  00Ah,  00Ah\t; 60 - 67"},
        {"; 100 - 107", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 100 - 107 (Intel group 1)"},
        {"; 108 - 10f", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 108 - 10f"},
        {"; 160 - 167", "\tdb   000h,  000h,  008h,  000h,  008h,  008h,  008h,  008h\t; 160 - 167"},
        {"; 1c8 - 1cf", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 1c8 - 1cf (Coprocessor groups)"},
        {"; 1d8 - 1df", "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  000h,  000h\t; 1d8 - 1df"},
        {"; 0c\n", "\tdw  0000h, 0000h, 0000h, 01e0h\t; 0c"},
        {"; 40\n", "\tdw  0000h, MN_X, MN_X, MN_X\t; 40"},
        {"; 64\n", "\tdw  P386 + 0401h, P386 + 0501h, P386 + 0010h, P386 + 0020h\t; 64"},
        {"; 1dc\n", "\tdw  0000h, 0000h, 0000h, 0000h\t; 1dc"},
    };
    for (const auto& row : rows) EXPECT_EQ(line_with(out, row.find), row.line) << row.find;
    EXPECT_TRUE(out.starts_with(";--- Disassembler: compressed table of the opcode types.\n"
                                ";--- If the item has the format OT(xx), it refers to table 'oplists'.\n"
                                ";--- Otherwise it's an offset for internal table 'disjmp'.\n"
                                "\n"
                                "optypes label byte\n"
                                "\tdb "));
    // The equates must stand between the two tables, since opinfo uses them. Each level is a
    // multiple of 1000h, so adding one to a mnemonic offset below 1000h leaves the offset bits
    // untouched.
    EXPECT_NE(out.find("\t;00\n"
                       "\n"
                       "P186\tequ 1000h\nP286\tequ 2000h\nP386\tequ 3000h\nP486\tequ 4000h\nP586\tequ 5000h\nP686\tequ 6000h\n"
                       "\n"
                       ";--- Disassembler: compressed table of additional information.\n"
                       ";--- Bits 0-11 usually are the offset of the mnemonics table.\n"
                       ";--- Bits 12-15 are the CPU which introduced this opcode.\n"
                       "\n"
                       "opinfo label word\n"
                       "\tdw  0000h,"),
              std::string::npos);
}

// One more taken number: the last optypes row and the last opinfo row are partial
// and get no comment.
TEST(WriteDisasmTables, PartialLastSqueezedRows) {
    // The new numbers are sorted in among the fixed ones: 0f40 is 220h and becomes 3, and 0fa2 is
    // 282h and becomes 7. The fixed entries behind them move up, so 2A7h goes from 7 to 9. With
    // the placeholder there are ten items, which leaves two in the last row of each table.
    std::string out = disasm_tables(*compiled(NOP_KEY, "cpuid 0fa2.;5\ncmovo 0f40:k;6\n"));
    EXPECT_EQ(between(out, "; 1d8 - 1df", "P186"),
              ";--- The rest of these are squeezed.\n"
              "\tdb      0,  004h,  004h,OT(01),  004h,  004h,  004h,OT(00)\t;00\n"
              "\tdb   004h,  004h\n"
              "\n");
    EXPECT_EQ(between(out, "\t; 1dc\n", ";--- Disassembler: table converts"),
              ";--- The rest of these are squeezed.\n"
              "\tdw  0, 0138h, 0140h, P686 + MN_CMOVO\t;00\n"
              "\tdw  0308h, 0310h, 0318h, P586 + MN_CPUID\t;04\n"
              "\tdw  02e8h, 02f0h\n"
              "\n");
    EXPECT_EQ(line_with(out, "\t;280\n"), "\tdb   0,  0,  7,  0,  0,  0,  0,  0\t;280");
    EXPECT_EQ(line_with(out, "\t;2A0\n"), "\tdb   0,  0,  0,  0,  0,  0,  0,  9\t;2A0");
}

// Eight more taken numbers: two full optypes rows, each with its comment.
TEST(WriteDisasmTables, FullSecondSqueezedRow) {
    // Five fixed entries, these eight opcodes and two more fixed entries make fifteen, and the
    // placeholder fills the sixteenth place. The gap at 0fa7 takes no item, so the eight OT(00)
    // entries stand side by side.
    std::string out = disasm_tables(*compiled(NOP_KEY, "x 0fa0. 0fa1. 0fa2. 0fa3. 0fa4. 0fa5. 0fa6. 0fa8.\n"));
    EXPECT_EQ(between(out, "; 1d8 - 1df", "P186"),
              ";--- The rest of these are squeezed.\n"
              "\tdb      0,  004h,  004h,  004h,  004h,  004h,OT(00),OT(00)\t;00\n"
              "\tdb OT(00),OT(00),OT(00),OT(00),OT(00),OT(00),  004h,  004h\t;08\n"
              "\n");
}

// A value no operand list has: the run ends, and the text before the item stays.
TEST(WriteDisasmTables, OffsetNotFound) {
    // The message gives the opcode number in decimal and the value in hexadecimal, so 41h with 14
    // reads 65 and E. Number 300h lies above the fixed entries and becomes squeezed number 8, the
    // first item of the second row, so the text stops right after that row's db.
    struct {
        const char* shows;
        int number;
        int16_t value;
        const char* message;
        const char* written_last;
    } cases[] = {
        {"direct row", 0x41, 14, "offset not found for 65: E\n",
         "\tdb   000h,  000h,  000h,  000h,  000h,  000h,  00Ah,  000h\t; 38 - 3f\n\tdb   000h,"},
        {"squeezed part", 0x300, 50, "offset not found for 768: 32\n", "  004h\t;00\n\tdb "},
    };
    // Each case compiles its own generator, as a bad value left from the case before would end the
    // run too early.
    for (const auto& c : cases) {
        auto gen = compiled(NOP_KEY, "nop 90.\n");
        gen->optypes[c.number] = c.value;
        // The string is declared outside the callback so that the partial text can still be
        // examined after the error has unwound the writer.
        std::string out;
        std::string message =
            fatal_message([&] { write_section(out, [&](TextBuffer& text) { write_disasm_tables(*gen, text); }); });
        EXPECT_EQ(message, c.message) << c.shows;
        EXPECT_TRUE(out.ends_with(c.written_last)) << c.shows << "\n" << out.substr(out.size() - 80);
    }
}

}  // namespace
}  // namespace opforge
