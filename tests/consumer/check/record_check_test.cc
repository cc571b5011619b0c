#include "consumer/check/record_check.h"

#include <gtest/gtest.h>

#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

std::string operands(const Record& r) {
    std::string out;
    for (const RecordOperand& op : r.operands) {
        if (!out.empty()) out += ", ";
        out += to_string(op);
    }
    return out;
}

// Both sides make the same record of each string, field by field, so the check
// compares values and not two empty lists; each case holds what a text would
// hide or spell otherwise.
TEST(RecordCheck, OursAndZydisMakeTheRecordOfEachForm) {
    struct Case {
        const char* what;
        std::vector<uint8_t> bytes;
        const char* record;
    } cases[] = {
        {"the default segment of bp", {0x8B, 0x46, 0xFE}, "ax, ss:[bp+0xfffe] 16"},
        {"an override and two registers", {0x26, 0x8B, 0x00}, "ax, es:[bx+si*1+0x0] 16"},
        {"a disp16 alone", {0xA1, 0x34, 0x12}, "ax, ds:[0x1234] 16"},
        {"a doubleword in memory", {0x66, 0xFF, 0x37}, "ds:[bx+0x0] 32"},
        {"an index without base under 67h", {0x67, 0x8B, 0x04, 0x8D, 0x78, 0x56, 0x34, 0x12},
         "ax, ds:[ecx*4+0x12345678] 16"},
        {"an imm8 sign-extended to 32 bits", {0x66, 0x83, 0xC0, 0x81}, "eax, imm 0xffffff81"},
        {"the base of aam, which the text leaves out", {0xD4, 0x0A}, "imm 0xa"},
        {"a short jump to itself", {0xEB, 0xFE}, "target 0x100"},
        {"a near call under 66h", {0x66, 0xE8, 0x00, 0x00, 0x01, 0x00}, "target 0x10106"},
        {"a far pointer", {0xEA, 0x00, 0x01, 0x00, 0xF0}, "0xf000:0x100"},
        {"a coprocessor register", {0xD8, 0xC1}, "st0, st1"},
        {"a control register", {0x0F, 0x20, 0xC0}, "eax, cr0"},
    };
    for (const Case& c : cases) {
        Record ours = our_record(shipped_tables(), c.bytes.data(), c.bytes.size(), 0x100);
        Record zydis = zydis_record(c.bytes.data(), c.bytes.size(), 0x100);
        EXPECT_EQ(ours.length, c.bytes.size()) << c.what;
        EXPECT_EQ(operands(ours), c.record) << c.what;
        EXPECT_EQ(operands(zydis), c.record) << c.what;
        EXPECT_EQ(record_difference(ours, zydis), "") << c.what;
    }
}

// The mnemonic is the texts' to compare: add and sub of the same operands have
// one record.
TEST(RecordCheck, DifferenceNamesTheFirstFieldThatDiffers) {
    const uint8_t add[] = {0x83, 0xC0, 0x05}, sub[] = {0x83, 0xE8, 0x05}, longer[] = {0x81, 0xC0, 0x05, 0x00};
    Record a = zydis_record(add, sizeof add, 0), b = zydis_record(sub, sizeof sub, 0);
    EXPECT_EQ(record_difference(a, b), "");
    b.operands[1].value = 6;
    EXPECT_EQ(record_difference(a, b), "operand 2: imm 0x5 / imm 0x6");
    b.operands.pop_back();
    EXPECT_EQ(record_difference(a, b), "operand 2: imm 0x5 / none");
    EXPECT_EQ(record_difference(a, zydis_record(longer, sizeof longer, 0)), "length 3 / 4");
    // Where the record names no size of a memory operand, Zydis's does not count.
    const uint8_t lea[] = {0x8D, 0x07};
    Record ours = our_record(shipped_tables(), lea, sizeof lea, 0), zydis = zydis_record(lea, sizeof lea, 0);
    EXPECT_EQ(to_string(ours.operands[1]), "ds:[bx+0x0]");
    EXPECT_EQ(record_difference(ours, zydis), "");
    zydis.operands[1].value = 2;
    EXPECT_EQ(record_difference(ours, zydis), "operand 2: ds:[bx+0x0] / ds:[bx+0x2]");
}

}  // namespace
}  // namespace opforge::testing
