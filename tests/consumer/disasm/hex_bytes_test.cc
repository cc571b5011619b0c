// The hexadecimal text of opforge-disasm's -x: every way disassemblers and C arrays
// write bytes, and the word that is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consumer/disasm/hex_bytes.h"

namespace opforge::consumer {
namespace {

std::string read_back(const std::string& text) {
    std::vector<uint8_t> bytes;
    std::string bad;
    if (!parse_hex_bytes(text, bytes, bad)) return "bad `" + bad + "'";
    std::string shown;
    for (uint8_t byte : bytes) shown += std::to_string(byte) + " ";
    return shown;
}

TEST(HexBytes, ReadsEachSpellingOfBytes) {
    const struct {
        const char* text;
        const char* expected;
    } rows[] = {
        {"0f b6 07", "15 182 7 "},
        {"0fb607", "15 182 7 "},
        {"0F B6\t07\r\n", "15 182 7 "},
        {"0x0f 0xb6 0X07", "15 182 7 "},
        {"0x0f,0xb6, 0x7", "15 182 7 "},
        {"  ", ""},
        {"0fb6 0x07 ff", "15 182 7 255 "},
        {"0fb", "bad `0fb'"},
        {"0f zz", "bad `zz'"},
        {"0x", "bad `0x'"},
        {"0x0fb6", "bad `0x0fb6'"},
        {"0xg", "bad `0xg'"},
        {"-", "bad `-'"},
    };
    for (const auto& row : rows) EXPECT_EQ(read_back(row.text), row.expected) << row.text;
}

}  // namespace
}  // namespace opforge::consumer
