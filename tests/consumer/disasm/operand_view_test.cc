// The operand view on the shipped tables: for each instruction of bytes, what its
// operands name, in a short form that shows every field the readers use, the parts
// the text leaves unsaid too (the segment an address reads by default, the number of
// a register, whether st is the indexed st(i)).
#include "consumer/disasm/operand_view.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/numbers.h"
#include "consumer/disasm/decoder.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::shipped_tables;

// "reg 1:3" (class gp16, number 3), "reg 7:1 i" (st(1)), "mem 16/2 b5 x7 s0 d-2 in 2"
// (16-bit address, reads SS, base bp, index di, scale 0, displacement -2, the
// operand's size in bytes), "imm 0xffff", "target 0x10", "far 0x1234:0x5678".
std::string shown(const OperandView& op) {
    switch (op.type) {
    case OperandView::reg:
        return "reg " + std::to_string(static_cast<int>(op.reg_class)) + ":" + std::to_string(op.number) +
               (op.indexed ? " i" : "");
    case OperandView::mem: {
        const AddressView& a = op.address;
        std::string s = "mem " + std::to_string(a.bits) + "/" + std::to_string(addressed_segment(a));
        if (a.base >= 0) s += " b" + std::to_string(a.base);
        if (a.index >= 0) s += " x" + std::to_string(a.index) + " s" + std::to_string(a.scale);
        if (a.has_displacement) s += " d" + std::to_string(a.displacement);
        return s + " in " + std::to_string(op.bits / 8);
    }
    case OperandView::imm: return "imm " + number_0x_text(op.value);
    case OperandView::target: return "target " + number_0x_text(op.value);
    case OperandView::far_pointer: return "far " + number_0x_text(op.selector) + ":" + number_0x_text(op.value);
    case OperandView::none: break;
    }
    return "none";
}

struct ViewCase {
    const char* what;
    std::vector<uint8_t> bytes;
    uint32_t address;
    const char* operands;  // shown, joined by "; "
};

class Views : public ::testing::TestWithParam<ViewCase> {};

TEST_P(Views, NameWhatTheBytesSay) {
    const ViewCase& c = GetParam();
    Decoded d;
    decode_record(shipped_tables(), c.bytes.data(), c.bytes.size(), c.address, d);
    ASSERT_TRUE(d.valid) << c.what;
    ASSERT_EQ(d.length, c.bytes.size()) << c.what;
    std::string operands;
    for (size_t i = 0; i < d.oplist->items.size(); ++i) {
        if (i) operands += "; ";
        operands += shown(operand_view(d, d.oplist->items[i].kind, d.oplist->items[i].size, i));
    }
    EXPECT_EQ(operands, c.operands) << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Operands, Views,
    ::testing::Values(
        ViewCase{"bp addresses the stack segment", {0x8b, 0x43, 0xfe}, 0, "reg 1:0; mem 16/2 b5 x7 s0 d-2 in 2"},
        ViewCase{"bx addresses the data segment", {0x00, 0x07}, 0, "mem 16/3 b3 in 1; reg 0:0"},
        ViewCase{"a direct address is no bp form", {0x8b, 0x0e, 0x34, 0x12}, 0, "reg 1:1; mem 16/3 d4660 in 2"},
        ViewCase{"an override wins over bp", {0x26, 0x89, 0x46, 0x00}, 0, "mem 16/0 b5 d0 in 2; reg 1:0"},
        ViewCase{"esp base reads SS", {0x67, 0x8b, 0x44, 0x24, 0x08}, 0, "reg 1:0; mem 32/2 b4 d8 in 2"},
        ViewCase{"index alone with disp32", {0x67, 0x8b, 0x04, 0x8d, 0x00, 0x01, 0x00, 0x00}, 0,
                 "reg 1:0; mem 32/3 x1 s2 d256 in 2"},
        ViewCase{"moffs of the address size", {0x67, 0xa1, 0x78, 0x56, 0x34, 0x12}, 0,
                 "reg 1:0; mem 32/3 d305419896 in 2"},
        ViewCase{"segment register by the reg field", {0x8c, 0xd8}, 0, "reg 1:0; reg 3:3"},
        ViewCase{"control register and the r/m register", {0x0f, 0x20, 0xc3}, 0, "reg 2:3; reg 4:0"},
        ViewCase{"register by the opcode", {0x66, 0x47}, 0, "reg 2:7"},
        ViewCase{"st and st(i)", {0xd8, 0xc1}, 0, "reg 7:0; reg 7:1 i"},
        ViewCase{"sign-extended byte of the operand size", {0x83, 0xc0, 0xff}, 0, "reg 1:0; imm 0xffff"},
        ViewCase{"sign-extended byte under 66h", {0x66, 0x83, 0xc0, 0xff}, 0, "reg 2:0; imm 0xffffffff"},
        ViewCase{"a constant", {0xd1, 0xe0}, 0, "reg 1:0; imm 0x1"},
        ViewCase{"short jump back over the segment's start", {0xeb, 0x80}, 0x10, "target 0xff92"},
        ViewCase{"near call past 64 KiB", {0xe8, 0x00, 0x10}, 0xf000, "target 0x3"},
        ViewCase{"near call under 66h keeps 32 bits", {0x66, 0xe8, 0x00, 0x00, 0x00, 0x80}, 0, "target 0x80000006"},
        ViewCase{"far pointer", {0xea, 0x78, 0x56, 0x34, 0x12}, 0, "far 0x1234:0x5678"}));

}  // namespace
}  // namespace opforge::consumer
