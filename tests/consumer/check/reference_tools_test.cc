#include "consumer/check/reference_tools.h"

#include <gtest/gtest.h>

#include "support/test_support.h"

namespace opforge::testing {

using namespace workbench;
namespace {

// ndisasm does not know bswap ax (0Fh C8h) and shows a db line for 0Fh; a far
// call cut short takes a padding byte. The next slots are still read from their
// own starts.
const std::vector<std::vector<uint8_t>> STRINGS = {{0x0F, 0xC8}, {0x66, 0x0F, 0xB6, 0x07}, {0x9A, 0, 0, 0}, {0x90}};

TEST(ReferenceTools, ProgramsReadEverySlotFromItsStart) {
    TempDir dir;
    std::vector<Reading> od = objdump_read_all(STRINGS, dir.path);
    std::vector<Reading> nd = ndisasm_read_all(STRINGS, dir.path);
    ASSERT_EQ(od.size(), STRINGS.size());
    ASSERT_EQ(nd.size(), STRINGS.size());
    EXPECT_EQ(od[0].length, 2u);
    EXPECT_TRUE(od[0].valid);
    EXPECT_EQ(nd[0].length, 1u);
    EXPECT_FALSE(nd[0].valid) << nd[0].text;
    for (const auto* r : {&od, &nd}) {
        EXPECT_EQ((*r)[1].length, 4u) << (*r)[1].text;
        EXPECT_NE((*r)[1].text.find("movzx"), std::string::npos) << (*r)[1].text;
        EXPECT_EQ((*r)[2].length, 5u) << "a cut far call reads on into the NOPs: " << (*r)[2].text;
        EXPECT_EQ((*r)[3].text, "nop");
    }
}

TEST(ReferenceTools, LibrariesDecodeSixteenBitCode) {
    const uint8_t movzx[] = {0x66, 0x0F, 0xB6, 0x07};
    for (Reading r : {zydis_read(movzx, sizeof movzx, 0), capstone_read(movzx, sizeof movzx, 0)}) {
        EXPECT_TRUE(r.valid);
        EXPECT_EQ(r.length, 4u);
        EXPECT_EQ(r.text, "movzx eax, byte ptr [bx]");
    }
    const uint8_t bad[] = {0x0F, 0xFF};
    EXPECT_FALSE(zydis_read(bad, sizeof bad, 0).valid);
}

TEST(ReferenceTools, ObjdumpReadsAStreamWhole) {
    TempDir dir;
    std::vector<StreamReading> s = objdump_read_stream({0x90, 0x00, 0x00, 0xB8, 0x34, 0x12}, dir.path);
    ASSERT_EQ(s.size(), 3u) << "zero bytes are disassembled, not skipped";
    EXPECT_EQ(s[1].offset, 1u);
    EXPECT_EQ(s[1].reading.length, 2u);
    EXPECT_EQ(s[2].reading.length, 3u);
}

}  // namespace
}  // namespace opforge::testing
