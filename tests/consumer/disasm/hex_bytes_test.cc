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
    // A long word is shown by its first 40 characters.
    EXPECT_EQ(read_back(std::string(100, 'a') + "z"), "bad `" + std::string(40, 'a') + "...'");
    EXPECT_EQ(read_back(std::string(39, 'a') + "z"), "bad `" + std::string(39, 'a') + "z'");
}

// Text that comes in parts gives the bytes of the whole text, wherever the parts
// split it, also inside a word and inside 0x.
TEST(HexBytes, ReadsTextInPartsAsTheWhole) {
    for (const std::string text : {"0f b6 07 0x9 0xcd,21", "0fb607 0X0a\n\n 0x0", "0f 0fb", "0f 0x g"}) {
        const std::string whole = read_back(text);
        for (size_t split = 0; split <= text.size(); ++split) {
            std::vector<uint8_t> bytes;
            std::string bad, shown;
            HexReader reader;
            bool taken = reader.take(text.substr(0, split), bytes, bad) && reader.take(text.substr(split), bytes, bad) &&
                         reader.finish(bytes, bad);
            for (uint8_t byte : bytes) shown += std::to_string(byte) + " ";
            // A refused word may follow bytes already given; the refusal is the same.
            if (!taken) shown = "bad `" + bad + "'";
            EXPECT_EQ(shown, whole) << text << " split at " << split;
        }
    }
}

}  // namespace
}  // namespace opforge::consumer
