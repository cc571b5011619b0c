/*
 * Checks the bytes that the assembler table receives, and the names and offsets that are
 * registered beside it. A test makes a Generator with a chosen number of operand list types, calls
 * the put functions or add_mnemonic in the order a parsed line would need, and compares asmtab as
 * a list of numbers. The type count matters because put_variant packs the opcode value and the
 * operand list number into one number with that count plus one as divisor.
 */
#include "compiler/asm_table.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace opforge {
namespace {

using testing::fatal_message;

// The file name and the line number are set by hand, since nothing is read here and the expected
// messages contain both.
std::unique_ptr<Generator> with_types(int n_opltypes) {
    auto gen = std::make_unique<Generator>();
    gen->n_opltypes = n_opltypes;
    gen->line.curfile = "instr.set";
    gen->line.lineno = 9;
    return gen;
}

std::vector<int> bytes(const Generator& gen) { return std::vector<int>(gen.asmtab, gen.asmtab + gen.asmtab_len); }

// The stored number is value * 21 + list number, high byte first. For 1B0h and list 5 that is 432
// * 21 + 5 = 9077 = 2375h, so 23 75. For D9h it is 217 * 21 = 4557 = 11CDh, followed by the second
// opcode byte E8h as it stands. A last argument of 0 adds no byte, as the first example shows.
TEST(PutVariant, WorkedExampleWithDivisor21) {
    auto gen = with_types(20);
    put_variant(*gen, 0x000, 3, 0);
    EXPECT_EQ(bytes(*gen), (std::vector<int>{0x00, 0x03}));

    gen = with_types(20);
    // Marker bytes go in front of the variant they belong to: FBh for lockable, then the CPU level
    // as F4h + 3 = F7h.
    put_asm_byte(*gen, ASM_LOCKABLE);
    const char* suffix = ";3";
    EXPECT_EQ(put_machine(*gen, suffix, true), 3);
    put_variant(*gen, 0x1B0, 5, 0);
    EXPECT_EQ(bytes(*gen), (std::vector<int>{0xFB, 0xF7, 0x23, 0x75}));

    gen = with_types(20);
    put_variant(*gen, 0xD9, 0, 0xE8);
    EXPECT_EQ(bytes(*gen), (std::vector<int>{0x11, 0xCD, 0xE8}));

    gen = with_types(20);
    put_variant(*gen, 0x254, 7, 0);
    EXPECT_EQ(bytes(*gen), (std::vector<int>{0x30, 0xEB}));
    EXPECT_EQ(gen->notices, "");
}

// The high byte has to stay below F4h, because F4h is the escape and the bytes above it are
// markers. Each escape stands for F400h: 711 * 101 + 100 = 118E7h, less F400h leaves 24E7h. For
// 1F900h two are taken off, which leaves 1100h, and the second escape brings the notice.
TEST(PutVariant, OneEscapeIsSilentTwoAreNoticed) {
    auto gen = with_types(100);
    put_variant(*gen, 0x2C7, 100, 0);
    EXPECT_EQ(bytes(*gen), (std::vector<int>{0xF4, 0x24, 0xE7}));
    EXPECT_EQ(gen->notices, "");

    put_variant(*gen, 0x500, 0, 0);  // 500h * 101 = 1F900h: two escapes
    EXPECT_EQ(gen->notices, "Line 9 of `instr.set':  2 assembler table escape bytes necessary.\n");
    EXPECT_EQ(std::vector<int>(gen->asmtab + 3, gen->asmtab + gen->asmtab_len),
              (std::vector<int>{0xF4, 0xF4, 0x11, 0x00}));
}

TEST(PutAsmByte, CapacityIsTestedBeforeTheValue) {
    auto gen = with_types(1);
    for (int i = 0; i < ASMTAB_SIZE; ++i) put_asm_byte(*gen, 0x12);
    EXPECT_EQ(gen->asmtab_len, 2148);
    EXPECT_EQ(fatal_message([&] { put_asm_byte(*gen, 0); }), "Line 9 of `instr.set':  Assembler table overflow.\n");
    // 256 is also a bad value, but in a full table the overflow is what gets reported. The next
    // test shows the other message for the same value while there is room.
    EXPECT_EQ(fatal_message([&] { put_asm_byte(*gen, 256); }), "Line 9 of `instr.set':  Assembler table overflow.\n");
}

TEST(PutAsmByte, ValuesAboveAByte) {
    auto gen = with_types(1);
    const char* internal = "Line 9 of `instr.set':  Internal error: Assembler table value overflows byte.\n";
    EXPECT_EQ(fatal_message([&] { put_asm_byte(*gen, 256); }), internal);
    EXPECT_EQ(fatal_message([&] { put_asm_byte(*gen, 0x10000); }), internal);
    EXPECT_EQ(gen->asmtab_len, 0);
    put_asm_byte(*gen, 255);
    EXPECT_EQ(bytes(*gen), std::vector<int>{255});
}

// The cursor moves past a suffix that was read and stays where it is when there is none. With
// false as the last argument the level is still parsed and returned, but no marker byte is
// written, so asmtab_len stays at 1.
TEST(PutMachine, Suffixes) {
    auto gen = with_types(1);
    const char* none = ":k";
    EXPECT_EQ(put_machine(*gen, none, true), 0);
    EXPECT_EQ(*none, ':');
    const char* six = ";6#";
    EXPECT_EQ(put_machine(*gen, six, true), 6);
    EXPECT_EQ(*six, '#');
    EXPECT_EQ(bytes(*gen), std::vector<int>{0xFA});
    const char* quiet = ";2";
    EXPECT_EQ(put_machine(*gen, quiet, false), 2);
    EXPECT_EQ(gen->asmtab_len, 1);
    // The cursor is a copy, because put_machine takes it by reference and bad is still needed for
    // the failure text.
    for (const char* bad : {";0", ";7", ";x", ";"})
        EXPECT_EQ(fatal_message([&] { const char* c = bad; put_machine(*gen, c, true); }),
                  "Line 9 of `instr.set':  bad machine type\n") << bad;
}

// The copy is static, so the characters stay in place after the call, until the next add replaces
// them.
int add(Generator& gen, const std::string& name) {
    static std::string keep;
    keep = name;
    return add_mnemonic(gen, keep.data(), keep.data() + keep.size(), 0);
}

// The byte put first makes asmofs 1 for the first name: the offset is the table length at the time
// of registration. A leading + is taken off before the digit test, so "+1x" fails like "1x".
// Digits further in, the underscore and bytes above 7Fh are kept as they are.
TEST(AddMnemonic, NamesAreUpperCasedLettersOnly) {
    auto gen = with_types(1);
    put_asm_byte(*gen, 1);
    EXPECT_EQ(add(*gen, "fmul"), 0);
    EXPECT_EQ(add(*gen, "f2xm1_z\xe4"), 1);
    EXPECT_STREQ(gen->mntab[0].name, "FMUL");
    EXPECT_EQ(gen->mntab[0].len, 4);
    EXPECT_EQ(gen->mntab[0].asmofs, 1);
    EXPECT_STREQ(gen->mntab[1].name, "F2XM1_Z\xe4");
    EXPECT_EQ(fatal_message([&] { add(*gen, "1x"); }), "Line 9 of `instr.set':  Mnemonic starting with digit\n");
    EXPECT_EQ(fatal_message([&] { add(*gen, "+1x"); }), "Line 9 of `instr.set':  Mnemonic starting with digit\n");
}

// savetab holds the mntab index of a name marked with +, here 9 for the tenth. The loop runs until
// the table is full, so it does not depend on whether the refused eleventh name was counted.
TEST(AddMnemonic, SavedNamesAndCapacities) {
    auto gen = with_types(1);
    for (int i = 0; i < 10; ++i) add(*gen, "+s");
    EXPECT_EQ(gen->n_saved, 10);
    EXPECT_STREQ(gen->mntab[9].name, "S");
    EXPECT_EQ(gen->savetab[9], 9);
    EXPECT_EQ(fatal_message([&] { add(*gen, "+s"); }), "Line 9 of `instr.set':  Too many mnemonics to save\n");
    while (gen->n_mnemonics < MAX_MNEMONICS) add(*gen, "m");
    EXPECT_EQ(fatal_message([&] { add(*gen, "m"); }), "Line 9 of `instr.set':  Too many mnemonics\n");
}

}  // namespace
}  // namespace opforge
