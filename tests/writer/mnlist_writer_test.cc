/*
 * Runs write_mnlist over small tables and compares the text it produces with literal listings.
 * Tables come from with_entries, which lays assembler-table bytes by hand, or from compiled, which
 * sends text through the real reader. write_section collects the output in a string, and the tests
 * then look at the first group or at the whole section. Two other results are checked beside the
 * text: gen->notices, where a complaint about an odd entry lands, and the fatal error raised when
 * the mnemonic list grows too large.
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
using testing::with_entries;

// The entries listed in the first group (no suffix flags).
std::string first_group(Generator& gen) {
    // The tables used with this helper hold entries without suffix flags, so the later groups stay
    // empty and the whole interesting text sits in this one stretch.
    std::string out;
    write_section(out, [&](TextBuffer& text) { write_mnlist(gen, text); });
    // 18 is the length of the label line with its line end. The closing "end_mnlist label near"
    // contains the same words, but find returns the first match, which is the opening label.
    size_t from = out.find("mnlist label near\n") + 18;
    // The search text starts with the line end of the blank separator line, so that blank line is
    // left out while the last entry keeps its own line end.
    return out.substr(from, out.find("\n; The following mnemonics allow an address") - from);
}

// One row: a table given as raw bytes and the listing it must produce. The flags in the rows stay
// clear of the suffix flags, because an entry that has one would be listed in a later group and
// first_group would not return it.
struct DecodeCase {
    const char* shows;
    // The divisor is n_opltypes + 1. A variant's two bytes, high byte first, hold opcode * divisor
    // + operand list: with 20, 23h 75h is 9077 = 432 * 21 + 5, written as 1b0h, 5. Group members
    // start at opcode 240h, eight to a group: 30h EBh is 12523 = 596 * 21 + 7, and 596 = 240h + 2
    // * 8 + 4 gives AGRP(2,4). With 100, F4h 24h E7h is F400h + 24E7h = 71911 = 711 * 101 + 100,
    // and 711 = 240h + 16 * 8 + 7 gives AGRP(16,7).
    int n_opltypes;
    std::initializer_list<testing::RawEntry> entries;
    // The ofs= number is the entry's offset in asmtab in hex, so it also shows how many bytes the
    // entries before it took: the second name of a pair stands at 1h because the first holds one
    // marker byte.
    const char* expected;
};

// Divisor 21 unless a row says otherwise.
const DecodeCase decode_cases[] = {
    {"plain variants, lock and machine level", 20, {{"XYZ", 0, {0x00, 0x03, 0xFB, 0xF7, 0x23, 0x75, 0xFF}}},
     "\tmne XYZ\t; ofs=0h\n"
     "\t variant 000h, 3\n"
     "\t variant 1b0h, 5, ASM_LOCKABLE, ASM_MACH3\n"
     "\t endvariant\n"},
    {"a register-form FPU variant carries its second byte", 20, {{"FLDZ", 0, {0x11, 0xCD, 0xE8, 0xFF}}},
     "\tmne FLDZ\t; ofs=0h\n\t fpvariant 0d9h, 0, 0e8h\n\t endvariant\n"},
    {"a group member is written with AGRP", 20, {{"G", 0, {0x30, 0xEB, 0xFF}}},
     "\tmne G\t; ofs=0h\n\t variant AGRP(2,4), 7\n\t endvariant\n"},
    {"one escape byte adds F400h", 100, {{"E", 0, {0xF4, 0x24, 0xE7, 0xFF}}},
     "\tmne E\t; ofs=0h\n\t variant AGRP(16,7), 100\n\t endvariant\n"},
    {"machine marker before the escape", 100, {{"E", 0, {0xFB, 0xF7, 0xF4, 0x02, 0x2F, 0xFF}}},
     "\tmne E\t; ofs=0h\n\t variant AGRP(5,7), 100, ASM_LOCKABLE, ASM_MACH3\n\t endvariant\n"},
    {"a / pair: the first name has no variants, the second carries them", 20,
     {{"P", 0, {0xFC}}, {"Q", 0, {0xFD, 0x00, 0x03, 0xFF}}},
     "\tmne P, ASM_D16\t; ofs=0h\n"
     "\tmne Q, ASM_D32\t; ofs=1h\n\t variant 000h, 3\n\t endvariant\n"},
    {"a * pair", 20, {{"FSTSW", 0, {0xFE}}, {"FNSTSW", 0, {0x00, 0x03, 0xFF}}},
     "\tmne FSTSW, ASM_WAIT\t; ofs=0h\n"
     "\tmne FNSTSW\t; ofs=1h\n\t variant 000h, 3\n\t endvariant\n"},
    {"special opcode", 20, {{"R", special_opcode, {0xFF, 0xF0}}}, "\tmne R, ASM_SPECIAL, 0f0h\t; ofs=0h\n"},
    // Marks before the ASM_SPECIAL of a special line do not hide its opcode.
    {"special opcode after a lock mark", 20, {{"R", special_opcode, {0xFB, 0xFF, 0xF0}}},
     "\tmne R, ASM_SPECIAL, 0f0h\t; ofs=0h\n"},
    {"special opcode as the second name of a / pair", 20,
     {{"P", special_opcode, {0xFC}}, {"Q", special_opcode, {0xFD, 0xFF, 0xF0}}},
     "\tmne P, ASM_D16\t; ofs=0h\n\tmne Q, ASM_SPECIAL, 0f0h\t; ofs=1h\n"},
    {"special opcode after a head marker", 20, {{"R", special_opcode, {0xFF, 0xFF, 0xF0}}},
     "\tmne R, ASM_SPECIAL, 0f0h\t; ofs=0h\n"},
    {"special opcode FFh", 20, {{"R", special_opcode, {0xFF, 0xFF}}}, "\tmne R, ASM_SPECIAL, 0ffh\t; ofs=0h\n"},
    {"a line without variants is special", 20, {{"S", 0, {0xFF}}}, "\tmne S, ASM_SPECIAL\t; ofs=0h\n"},
    {"head marker FFh hides the stored variants", 20, {{"S", 0, {0xFF, 0x00, 0x03, 0xFF}}},
     "\tmne S, ASM_SPECIAL\t; ofs=0h\n"},
    {"special with variants", 20, {{"T", special_with_variants, {0xFF, 0x00, 0x03, 0xFF}}},
     "\tmne T, ASM_SPECIAL\t; ofs=0h\n\t variant 000h, 3\n\t endvariant\n"},
    {"head marker D32", 20, {{"IRETD", 0, {0xFD, 0x00, 0x03, 0xFF}}},
     "\tmne IRETD, ASM_D32\t; ofs=0h\n\t variant 000h, 3\n\t endvariant\n"},
    {"second name of a pair with ^0: two head words", 20,
     {{"P", special_with_variants, {0xFC}}, {"Q", special_with_variants, {0xFD, 0xFF, 0x00, 0x03, 0xFF}}},
     "\tmne P, ASM_D16\t; ofs=0h\n"
     "\tmne Q, ASM_D32, ASM_SPECIAL\t; ofs=1h\n\t variant 000h, 3\n\t endvariant\n"},

    // Entries are decoded only from their own bytes.
    {"a / pair without variants stops at its own end", 20,
     {{"P", 0, {0xFC}}, {"Q", 0, {0xFD, 0xFF}}, {"N", 0, {0x00, 0x03, 0xFF}}},
     "\tmne P, ASM_D16\t; ofs=0h\n"
     "\tmne Q, ASM_D32\t; ofs=1h\n\t endvariant\n"
     "\tmne N\t; ofs=3h\n\t variant 000h, 3\n\t endvariant\n"},
    {"^0 without variants: one head word, then its end", 20,
     {{"W", special_with_variants, {0xFF, 0xFF}}, {"P", 0, {0xFC}}, {"Q", 0, {0xFD, 0x00, 0x03, 0xFF}}},
     "\tmne W, ASM_SPECIAL\t; ofs=0h\n\t endvariant\n"
     "\tmne P, ASM_D16\t; ofs=2h\n"
     "\tmne Q, ASM_D32\t; ofs=3h\n\t variant 000h, 3\n\t endvariant\n"},
    {"^5 without variants", 20, {{"V", 0, {0xFD, 0xFF}}, {"N", 0, {0x00, 0x03, 0xFF}}},
     "\tmne V, ASM_D32\t; ofs=0h\n\t endvariant\n\tmne N\t; ofs=2h\n\t variant 000h, 3\n\t endvariant\n"},
    {"a special opcode whose byte is missing is written as 0", 20,
     {{"R", special_opcode, {0xFF}}, {"H", 0, {0xFE}}, {"I", 0, {0x00, 0x03, 0xFF}}},
     "\tmne R, ASM_SPECIAL, 000h\t; ofs=0h\n"
     "\tmne H, ASM_WAIT\t; ofs=1h\n"
     "\tmne I\t; ofs=2h\n\t variant 000h, 3\n\t endvariant\n"},
    {"the last entry stops at the end of asmtab", 20, {{"X", 0, {0x00, 0x03}}},
     "\tmne X\t; ofs=0h\n\t variant 000h, 3\n\t endvariant\n"},
    {"a value cut short is not written", 20, {{"X", 0, {0x00, 0x03, 0xF7, 0x00}}, {"N", 0, {0xFF}}},
     "\tmne X\t; ofs=0h\n\t variant 000h, 3\n\t endvariant\n\tmne N, ASM_SPECIAL\t; ofs=4h\n"},
    {"an FPU variant without its second byte is not written", 20, {{"X", 0, {0x11, 0xCD}}, {"N", 0, {0xFF}}},
     "\tmne X\t; ofs=0h\n\t endvariant\n\tmne N, ASM_SPECIAL\t; ofs=2h\n"},
    {"a lone lock marker at the end", 20, {{"X", 0, {0xFB}}}, "\tmne X\t; ofs=0h\n\t endvariant\n"},
};

TEST(WriteMnlist, DecodesEveryEntryForm) {
    for (const DecodeCase& c : decode_cases) {
        // The entries lie back to back, so where one starts is also where the one before it ends.
        // The rows about missing or cut-short bytes depend on this: decoding too far would pull
        // the neighbour's bytes into the listing.
        auto gen = with_entries(c.n_opltypes, c.entries);
        EXPECT_EQ(first_group(*gen), c.expected) << c.shows;
        // Truncated entries must be silent too. A lock marker as the very last byte gives no
        // notice, unlike a lock marker followed by the end byte, which the next test covers.
        EXPECT_EQ(gen->notices, "") << c.shows;
    }
}

// FBh marks the variant that follows as lockable, but here the end byte FFh follows. The listing
// comes out as if the marker were absent, the offset of N still counts it (4h), and the oddity is
// reported through notices instead of a fatal error.
TEST(WriteMnlist, LockBeforeEndIsIrregular) {
    auto gen = with_entries(20, {{"ODD", 0, {0x00, 0x03, 0xFB, 0xFF}}, {"N", 0, {0xFF}}});
    EXPECT_EQ(first_group(*gen),
              "\tmne ODD\t; ofs=0h\n\t variant 000h, 3\n\t endvariant\n\tmne N, ASM_SPECIAL\t; ofs=4h\n");
    EXPECT_EQ(gen->notices, "Irregular check succeeded for mnemonic ODD\n");
}

// The flags are mixed on purpose so that table order and group order differ. Within a group the
// entries keep table order, and B5, which has two suffix flags, is listed in two groups with the
// same offset 3h. No entry holds a variant, so an operand list count of 0 is enough.
TEST(WriteMnlist, SuffixGroupsInOrderWithLabels) {
    auto gen = with_entries(0, {{"A1", a_suffix_allowed, {0xFF}},
                                {"P0", 0, {0xFF}},
                                {"O4", o_suffix_required, {0xFF}},
                                {"B5", a_suffix_allowed | o_suffix_required, {0xFF}},
                                {"O2", o_suffix_allowed, {0xFF}},
                                {"Q0", special_opcode, {0xFF, 0x90}}});
    std::string out;
    write_section(out, [&](TextBuffer& text) { write_mnlist(*gen, text); });
    // An empty end makes between return everything after the header line, so the label lines,
    // blank lines and closing label are all compared exactly.
    EXPECT_EQ(between(out, ";--- variant's 2. argument", ""),
              "\n"
              "mnlist label near\n"
              "\tmne P0, ASM_SPECIAL\t; ofs=1h\n"
              "\tmne Q0, ASM_SPECIAL, 090h\t; ofs=5h\n"
              "\n; The following mnemonics allow an address size suffix\n"
              "; but do not require it.\n"
              "\n"
              "mnlist_a_suffix_allowed label near\n"
              "\n"
              "\tmne A1, ASM_SPECIAL\t; ofs=0h\n"
              "\tmne B5, ASM_SPECIAL\t; ofs=3h\n"
              "\n; The following mnemonics allow an operand size suffix\n"
              "; but do not require it.\n"
              "\n"
              "mnlist_o_suffix_allowed label near\n"
              "\n"
              "\tmne O2, ASM_SPECIAL\t; ofs=4h\n"
              "\n; The following mnemonics require an operand size suffix.\n"
              "\n"
              "mnlist_o_suffix_required label near\n"
              "\n"
              "\tmne O4, ASM_SPECIAL\t; ofs=2h\n"
              "\tmne B5, ASM_SPECIAL\t; ofs=3h\n"
              "\nend_mnlist label near\n"
              "\n");
    // with_entries does not set these links, so write_mnlist has to make them. The chain follows
    // table order and ignores the groups: A1 comes first although its group is printed second.
    EXPECT_EQ(gen->mnlist_head, &gen->mntab[0]);
    EXPECT_EQ(gen->mntab[0].next, &gen->mntab[1]);
    EXPECT_EQ(gen->mntab[5].next, nullptr);
}

// n lines that each register one name of len characters, behind the given flag items.
std::string names(int n, int len, const std::string& flag_items = "") {
    std::string text;
    // All n lines carry the same name, so the sizes expected below also require that repeated
    // names are counted again and not merged. len must be at least 1, for the leading N.
    for (int i = 0; i < n; ++i) text += flag_items + "N" + std::string(static_cast<size_t>(len - 1), 'A') + "\n";
    return text;
}

// A listed name costs its length plus 2 bytes, and 4096 is the first size refused: 400 * 10 + 95 =
// 4095 passes, 400 * 10 + 96 = 4096 fails. A name listed in two groups counts twice: 205 * 10 * 2
// = 4100. The last row is 300 * 112 * 3 = 100800; cut to 16 bits it would read 35264, or a
// negative number if signed, which would slip under the limit.
TEST(WriteMnlist, MnemonicTableSizeLimit) {
    struct Case {
        const char* shows;
        std::string set;
        const char* message;
    } cases[] = {
        {"400 names of 8 and one of 93 make 4095", names(400, 8) + names(1, 93), "<no error>"},
        {"400 names of 8 and one of 94 make 4096", names(400, 8) + names(1, 94),
         "4096 bytes of mnemonics.  That's too many.\n\n"},
        {"419 names of 8", names(419, 8), "4190 bytes of mnemonics.  That's too many.\n\n"},
        {"each pass that lists a name counts it", names(205, 8, "^10^12"),
         "4100 bytes of mnemonics.  That's too many.\n\n"},
        {"the size does not wrap at 16 bits", names(300, 110, "^10^11^12"),
         "100800 bytes of mnemonics.  That's too many.\n\n"},
    };
    for (const Case& c : cases) {
        auto gen = compiled("k OP_A\n", c.set);
        // Declared outside the lambda so that the text written before the fatal error can still be
        // examined after it.
        std::string out;
        std::string message =
            fatal_message([&] { write_section(out, [&](TextBuffer& text) { write_mnlist(*gen, text); }); });
        EXPECT_EQ(message, c.message) << c.shows;
        // The whole section is written before the size is checked.
        EXPECT_TRUE(out.ends_with("\nend_mnlist label near\n\n")) << c.shows;
    }
}

}  // namespace
}  // namespace opforge
