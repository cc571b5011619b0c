/*
 * Checks that the decoder recovers, from a compiled generator, what the set lines said. Each row
 * compiles one short set text with the shared keys, then expect_decoded walks the generator's
 * mnemonics in order with a new EntryDecoder for each. The entry's form decides what is compared
 * next: the head words in each case, the raw opcode for one form, and the variant list for
 * another.
 */
#include "writer/asm_decoder.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/test_support.h"
#include "writer/writer_support.h"

namespace opforge {
namespace {

using testing::compiled;
using testing::read_file;

// The defaults stand for a variant with no machine level and no lock mark, so a row spells out
// only what differs. Operand list 0 means no operands.
DecodedVariant variant(uint32_t asm_value, unsigned oplist, unsigned level = 0, bool lockable = false) {
    DecodedVariant v;
    v.asm_value = asm_value;
    v.oplist_number = oplist;
    v.level = level;
    v.lockable = lockable;
    return v;
}

// The escape byte stays in asm_value and the second opcode byte goes to fpu_byte, so dfe0 is
// written as 0x0df and 0xe0.
DecodedVariant fpvariant(uint32_t escape, unsigned oplist, uint8_t second) {
    DecodedVariant v = variant(escape, oplist);
    v.fpu = true;
    v.fpu_byte = second;
    return v;
}

// Variants are compared as text so that a failed check prints readable fields. The longest
// possible result is well under the 96 bytes of the buffer.
std::string shown(const DecodedVariant& v) {
    char text[96];
    std::snprintf(text, sizeof text, "a=%03xh opl=%u fpu=%d/%02xh lock=%d level=%u", v.asm_value, v.oplist_number,
                  v.fpu, v.fpu_byte, v.lockable, v.level);
    return text;
}

struct DecodedEntry {
    const char* name;
    EntryForm form;
    std::vector<uint8_t> head_words = {};
    std::vector<DecodedVariant> variants = {};
    int special_opcode = 0;  // for EntryForm::special_opcode
};

void expect_decoded(const Generator& gen, const std::vector<DecodedEntry>& expected, const char* shows) {
    // A wrong count must leave the function here, since the loop indexes expected by the
    // generator's mnemonic number.
    ASSERT_EQ(gen.n_mnemonics, static_cast<int>(expected.size())) << shows;
    for (int i = 0; i < gen.n_mnemonics; ++i) {
        const DecodedEntry& want = expected[static_cast<size_t>(i)];
        EXPECT_STREQ(gen.mntab[i].name, want.name) << shows;
        EntryDecoder decoder(gen, gen.mntab[i]);
        EXPECT_EQ(decoder.form(), want.form) << shows << ": " << want.name;
        std::vector<uint8_t> head(decoder.head_words(), decoder.head_words() + decoder.head_word_count());
        EXPECT_EQ(head, want.head_words) << shows << ": " << want.name;
        // The raw opcode has a meaning only for this form, so it is not asked for otherwise.
        if (want.form == EntryForm::special_opcode) {
            EXPECT_EQ(decoder.special_opcode_byte(), want.special_opcode) << shows << ": " << want.name;
        }
        // The other forms have no variants to step through, so next is called only past this
        // point.
        if (want.form != EntryForm::variants) continue;
        std::vector<std::string> got, wanted;
        DecodedVariant v;
        while (decoder.next(v) == VariantStep::variant) got.push_back(shown(v));
        for (const DecodedVariant& w : want.variants) wanted.push_back(shown(w));
        EXPECT_EQ(got, wanted) << shows << ": " << want.name;
    }
}

// What the encoder stores for each form of an instr.set line, the decoder gives
// back: the same values, operand lists, FPU bytes, lock marks and machine levels.
// The keys give 100 operand-list types, so a late group member needs an escape byte.
TEST(AsmDecoder, GivesBackWhatTheEncoderStored) {
    // One key file serves each row, so an operand list keeps its number throughout: n is 9 and bi
    // is 100, whichever row uses them.
    const std::string keys = read_file(std::string(OPFORGE_SOURCE_DIR) + "/tests/fixtures/every_form/instr.key");
    const EntryForm VARIANTS = EntryForm::variants;
    // The expected values follow from the opcode. A two-byte opcode is 100h plus its second byte,
    // so 0fa3 gives 1a3h. A coprocessor memory form is 200h + 8 * digit + (escape - d8h), so dd/7
    // gives 200h + 38h + 5 = 23dh. Other groups get 240h + 8 * i + digit, with i counted in order
    // of first use within the row: in the BTC row five groups come before 0fba, so 0fba/7 gives
    // 240h + 28h + 7 = 26fh.
    struct Row {
        const char* shows;
        const char* set;
        std::vector<DecodedEntry> entries;
    } rows[] = {
        {"plain, lockable and group variants", "add L00:e 01:v 04:n 80/0:i _81/0:w\n",
         {{"ADD", VARIANTS, {},
           {variant(0x000, 1, 0, true), variant(0x001, 2), variant(0x004, 9), variant(0x240, 3),
            variant(0x248, 4)}}}},
        {"operand-size pair", "pusha/pushad 60.;1\n",
         {{"PUSHA", EntryForm::operand_pair_head}, {"PUSHAD", VARIANTS, {ASM_D32}, {variant(0x060, 0, 1)}}}},
        {"address-size pair", "jcxz#jecxz e3:j\n",
         {{"JCXZ", EntryForm::operand_pair_head}, {"JECXZ", VARIANTS, {ASM_D32}, {variant(0x0e3, 6)}}}},
        {"WAIT pair with memory and register forms", "fstsw*fnstsw dd/7:f dfe0.\n",
         {{"FSTSW", EntryForm::wait_pair_head},
          {"FNSTSW", VARIANTS, {}, {variant(0x23d, 10), fpvariant(0x0df, 0, 0xe0)}}}},
        {"coprocessor memory and register forms", "fadd d8/0:m d8c0:s\n",
         {{"FADD", VARIANTS, {}, {variant(0x200, 7), fpvariant(0x0d8, 8, 0xc0)}}}},
        {"two-byte opcodes and a 0Fh group", "bt 0fa3:v;3 0fba/4:bi;3\n",
         {{"BT", VARIANTS, {}, {variant(0x1a3, 2, 3), variant(0x244, 100, 3)}}}},
        {"an escape byte before a lockable value of machine level 3",
         "a 80/0:n\nb 83/0:n\nc d0/0:n\nd d2/0:n\ne c0/0:n\nbtc L0fba/7:bi;3\n",
         {{"A", VARIANTS, {}, {variant(0x240, 9)}},
          {"B", VARIANTS, {}, {variant(0x248, 9)}},
          {"C", VARIANTS, {}, {variant(0x250, 9)}},
          {"D", VARIANTS, {}, {variant(0x258, 9)}},
          {"E", VARIANTS, {}, {variant(0x260, 9)}},
          {"BTC", VARIANTS, {}, {variant(0x26f, 100, 3, true)}}}},
        {"a disassembler-only variant is not encoded", "xadd L0fc0:e;4 DL0fc1:v;4\n",
         {{"XADD", VARIANTS, {}, {variant(0x1c0, 1, 4, true)}}}},
        {"raw opcode line", "^15lock f0\n", {{"LOCK", EntryForm::special_opcode, {}, {}, 0xf0}}},
        {"special line whose variants are not listed", "^1aam d4:n\n", {{"AAM", EntryForm::special}}},
        {"line without variants", "org\n", {{"ORG", EntryForm::special}}},
        {"special line with its variants", "^0int cc. cd:n\n",
         {{"INT", VARIANTS, {ASM_SPECIAL}, {variant(0x0cc, 0), variant(0x0cd, 9)}}}},
        {"D32 head word", "^5iretd _cf.;3\n", {{"IRETD", VARIANTS, {ASM_D32}, {variant(0x0cf, 0, 3)}}}},
    };
    // In the paired rows the first name holds just a pair head, and the variants are stored under
    // the second name. The two size pairs mark that second name with ASM_D32, while the WAIT pair
    // gives it no head word.
    for (const Row& row : rows) expect_decoded(*compiled(keys, row.set), row.entries, row.shows);
}

}  // namespace
}  // namespace opforge
