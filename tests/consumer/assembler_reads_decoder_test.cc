// Whatever the disassembler prints assembles back to the bytes it was read from:
// each instruction that the decoder shows for a stream of random bytes is
// assembled from its text, and the bytes are compared with the bytes. They may
// differ only where the text cannot tell: a prefix that the decoder shows as
// changing nothing (the differential check proves that the decoder shows every
// prefix that acts, against objdump and ndisasm), prefixes in another order, and
// another encoding of the same text (EBh for E9h, 80h for 82h, xchg's operands
// in the other order ...).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::shipped_tables;

bool is_prefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
           b == 0xF0 || b == 0xF2 || b == 0xF3;
}

std::string text_of(const std::vector<uint8_t>& bytes, uint32_t address) {
    Instruction in = decode_instruction(shipped_tables(), bytes.data(), bytes.size(), address);
    return in.valid && in.length == bytes.size() ? in.text : "";
}

// The bytes without each prefix whose removal leaves the text as it is. The shorter
// instruction is read one byte later, so that it ends where the whole one does and
// a jump keeps its target.
std::vector<uint8_t> without_idle_prefixes(std::vector<uint8_t> bytes, uint32_t address, const std::string& text) {
    for (size_t i = 0; i < bytes.size() && is_prefix(bytes[i]);) {
        uint8_t prefix = bytes[i];
        bytes.erase(bytes.begin() + static_cast<std::ptrdiff_t>(i));
        if (text_of(bytes, address + 1) == text) {
            ++address;
        } else {
            bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(i), prefix);
            ++i;
        }
    }
    return bytes;
}

// xchg is symmetric: the table's shortest form of xchg r16,ax is the one the
// decoder writes as xchg ax,r16.
bool same_exchange(const std::string& typed, const std::string& shown) {
    size_t comma = typed.find(',');
    if (typed.rfind("xchg ", 0) != 0 || comma == std::string::npos) return false;
    return shown == "xchg " + typed.substr(comma + 1) + "," + typed.substr(5, comma - 5);
}

std::vector<uint8_t> sorted_prefixes(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        if (!is_prefix(b)) break;
        out.push_back(b);
    }
    std::sort(out.begin(), out.end());
    return out;
}

TEST(AssemblerReadsDecoder, EveryDecodedTextAssemblesBackToItsBytes) {
    std::mt19937 random(20261220);
    int checked = 0, same = 0, idle = 0, other = 0;
    for (int i = 0; i < 30000; ++i) {
        uint8_t buffer[16];
        for (auto& b : buffer) b = static_cast<uint8_t>(random());
        const uint32_t address = random() & 0xFFFF;
        Instruction shown = decode_instruction(shipped_tables(), buffer, sizeof buffer, address);
        if (!shown.valid) continue;
        ++checked;
        std::vector<uint8_t> bytes(buffer, buffer + shown.length);
        Assembled again = assemble_line(shipped_tables(), shown.text, address, CPU_686);
        ASSERT_EQ(again.refusal, Refusal::none) << shown.text << ": " << again.message;
        if (again.bytes == bytes) {
            ++same;
            continue;
        }
        // What is left of the bytes once the prefixes that change nothing are gone:
        // its prefixes are those the assembler wrote, and it reads as the same text.
        std::vector<uint8_t> acting = without_idle_prefixes(bytes, address, shown.text);
        idle += acting.size() < bytes.size();
        other += acting.size() == bytes.size();
        EXPECT_EQ(sorted_prefixes(again.bytes), sorted_prefixes(acting))
            << shown.text << ": the prefixes that act are not the ones assembled";
        std::string back = text_of(again.bytes, address);
        EXPECT_TRUE(back == shown.text || same_exchange(shown.text, back))
            << shown.text << " assembles to another instruction: " << back;
    }
    EXPECT_GT(checked, 20000);
    std::printf("round trip: %d instructions, %d to their own bytes, %d without prefixes that change nothing, "
                "%d to another encoding\n",
                checked, same, idle, other);
}

}  // namespace
}  // namespace opforge::consumer
