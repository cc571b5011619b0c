#include "consumer/string_instructions.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace opforge::consumer {
namespace {

// Every position answers with the instruction the processor has there, and only
// these: the byte and the word forms of each, xlat once (under its first name),
// nothing past the one-byte opcodes.
TEST(StringInstructions, AreFoundAtTheirOpcodesAlone) {
    const std::map<int, std::string> expected = {
        {0x6C, "INS"},  {0x6D, "INS"},  {0x6E, "OUTS"}, {0x6F, "OUTS"}, {0xA4, "MOVS"}, {0xA5, "MOVS"},
        {0xA6, "CMPS"}, {0xA7, "CMPS"}, {0xAA, "STOS"}, {0xAB, "STOS"}, {0xAC, "LODS"}, {0xAD, "LODS"},
        {0xAE, "SCAS"}, {0xAF, "SCAS"}, {0xD7, "XLAT"},
    };
    for (int position = -1; position < 0x240; ++position) {
        const StringInstruction* found = string_instruction_at(position);
        auto it = expected.find(position);
        if (it == expected.end()) {
            EXPECT_EQ(found, nullptr) << std::hex << position;
        } else {
            ASSERT_NE(found, nullptr) << std::hex << position;
            EXPECT_EQ(found->stem, it->second) << std::hex << position;
        }
    }
}

TEST(StringInstructions, TellRepeatsSizesAndNames) {
    EXPECT_TRUE(string_instruction_at(0xA7)->compares);
    EXPECT_TRUE(string_instruction_at(0xAE)->compares);
    EXPECT_FALSE(string_instruction_at(0xA5)->compares);
    EXPECT_TRUE(string_instruction_at(0xD7)->byte_only);
    EXPECT_STREQ(string_instruction_named("XLATB")->roles, "t");
    EXPECT_STREQ(string_instruction_named("CMPS")->roles, "sd");  // cmps compares [si] with es:[di]
    EXPECT_EQ(string_instruction_named("MOVSB"), nullptr);
    EXPECT_EQ(string_instruction_named("movs"), nullptr);
    EXPECT_EQ(std::string() + string_size_letter(SIZE_BYTE) + string_size_letter(SIZE_WORD) +
                  string_size_letter(SIZE_DWORD),
              "bwd");
    EXPECT_EQ(string_size_letter(SIZE_QWORD), '\0');
}

}  // namespace
}  // namespace opforge::consumer
