// Whatever the disassembler prints assembles back: each instruction that the
// decoder shows for a stream of random bytes is assembled from its text, and the
// bytes must decode to the same text again.
#include <gtest/gtest.h>

#include <random>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"

namespace opforge::consumer {
namespace {

const IncludeTables& shipped() {
    static const IncludeTables tables = read_include_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");
    return tables;
}

// xchg is symmetric: the table's shortest form of xchg r16,ax is the one the
// decoder writes as xchg ax,r16, and xchg ax,ax is nop's byte.
bool same_exchange(const std::string& typed, const std::string& shown) {
    size_t comma = typed.find(',');
    if (typed.rfind("xchg ", 0) != 0 || comma == std::string::npos) return false;
    std::string first = typed.substr(5, comma - 5), second = typed.substr(comma + 1);
    if (first == "ax" && second == "ax") return shown == "nop";
    return shown == "xchg " + second + "," + first;
}

TEST(AssemblerReadsDecoder, EveryDecodedTextAssemblesToTheSameInstruction) {
    std::mt19937 random(20261220);
    int checked = 0;
    for (int i = 0; i < 30000; ++i) {
        uint8_t bytes[16];
        for (auto& b : bytes) b = static_cast<uint8_t>(random());
        const uint32_t address = random() & 0xFFFF;
        Instruction shown = decode_instruction(shipped(), bytes, sizeof bytes, address);
        if (!shown.valid) continue;
        ++checked;
        Assembled again = assemble_line(shipped(), shown.text, address, CPU_686);
        ASSERT_EQ(again.refusal, Refusal::none) << shown.text << ": " << again.message;
        Instruction back = decode_instruction(shipped(), again.bytes.data(), again.bytes.size(), address);
        EXPECT_EQ(back.length, again.bytes.size()) << shown.text;
        if (back.text != shown.text) {
            EXPECT_TRUE(same_exchange(shown.text, back.text)) << shown.text << " -> " << back.text;
        }
    }
    EXPECT_GT(checked, 20000);
}

}  // namespace
}  // namespace opforge::consumer
