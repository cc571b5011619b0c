/*
 * Feeds pairs of readings of the same bytes, ours and a tool's, to differs and checks whether it
 * reports a difference and of which kind. The readings are written by hand, so no decoder or
 * outside program runs. Each row of the suite goes through the one parameterized test, which looks
 * at the kind only when a difference is expected.
 */
#include "consumer/compare/comparison.h"

#include <gtest/gtest.h>

namespace opforge::testing {

using namespace workbench;
namespace {

struct KindCase {
    // Printed in place of the whole row when a case fails.
    const char* what;
    std::vector<uint8_t> bytes;
    // A reading is its length, whether it is valid, its text and its CPU level; a level of -1
    // means the tool gives none.
    Reading ours, theirs;
    bool differ;
    DiffKind kind;
};

void PrintTo(const KindCase& c, std::ostream* os) { *os << c.what; }

class Kinds : public ::testing::TestWithParam<KindCase> {};

TEST_P(Kinds, TellWhatDiffers) {
    const KindCase& c = GetParam();
    Difference d;
    // Must stop here on failure, since d has a kind to check only if differs returned true.
    ASSERT_EQ(differs(Tool::zydis, c.bytes, c.ours, c.theirs, d), c.differ) << describe(d);
    if (c.differ) {
        EXPECT_EQ(d.kind, c.kind) << describe(d);
    }
}

// The rows also fix which kind wins. Finit against fwait differs in length and text but counts as
// length; a string only one side decodes is omitted or extra, whatever the lengths. In the pushad
// row both say level 1 and still differ, because 66h needs a 386, level 3.
INSTANTIATE_TEST_SUITE_P(
    Readings, Kinds,
    ::testing::Values(
        KindCase{"both undecodable, whatever they skip", {0x0F, 0xFF}, {1, false, "db 0fh", 0}, {2, false, "", -1},
                 false, DiffKind::text},
        KindCase{"only the tool decodes", {0x82, 0xC0, 1}, {1, false, "db 82h", 0}, {3, true, "add al,1", 0}, true,
                 DiffKind::omitted},
        KindCase{"only we decode", {0x0F, 0x24, 0xC0}, {3, true, "mov eax,tr0", 3}, {1, false, "", -1}, true,
                 DiffKind::extra},
        KindCase{"lengths", {0x9B, 0xDB, 0xE3}, {3, true, "finit", 0}, {1, true, "fwait", 0}, true,
                 DiffKind::length},
        KindCase{"texts", {0x8B, 0x07}, {2, true, "mov ax,word ptr [bx]", 0}, {2, true, "mov ax, [bx+si]", 0}, true,
                 DiffKind::text},
        KindCase{"same after normalizing", {0x8B, 0x07}, {2, true, "mov ax,word ptr [bx]", 0},
                 {2, true, "mov ax, word ptr [bx]", 0}, false, DiffKind::text},
        KindCase{"our level earlier than the tool's", {0x0F, 0xA2}, {2, true, "cpuid", 3}, {2, true, "cpuid", 4},
                 true, DiffKind::level},
        KindCase{"our level later than the tool's", {0x0F, 0xA2}, {2, true, "cpuid", 6}, {2, true, "cpuid", 4},
                 true, DiffKind::level},
        KindCase{"66h makes a 386 instruction", {0x66, 0x60}, {2, true, "pushad", 1}, {2, true, "pushad", 1}, true,
                 DiffKind::level},
        KindCase{"no level from the tool", {0xD9, 0xE8}, {2, true, "fld1", 0}, {2, true, "fld1", -1}, false,
                 DiffKind::level}));

}  // namespace
}  // namespace opforge::testing
