#include "consumer/asm/operation_size.h"

#include "consumer/asm/operand_kinds.h"

namespace opforge::consumer {
namespace {

// The operation size a size word before a jump target or a direct far pointer
// names: word and dword the 16- and 32-bit offsets (a far pointer's dword is 16:16,
// its fword 16:32); -1 for a size word that names no operation size there.
int jump_size_word(const Argument& arg, OperandKind kind) {
    if (kind == OperandKind::farimm) return arg.size_bytes == SIZE_DWORD ? 2 : arg.size_bytes == SIZE_FWORD ? 4 : -1;
    return arg.size_bytes == SIZE_WORD || arg.size_bytes == SIZE_DWORD ? arg.size_bytes : -1;
}

}  // namespace

bool variable_size(OperandSize size) {
    return size == OperandSize::all || size == OperandSize::s1632 || size == OperandSize::near ||
           size == OperandSize::s1632_m16;
}

bool choose_operation_size(const LineContext& line, const std::vector<OperandItem>& items, MatchedOperands& enc,
                           bool& needs_size) {
    int size_bytes = line.operand_size_bits / 8;
    bool memory_needs_size = false;
    for (size_t i = 0; i < items.size() && i < line.args.size(); ++i) {
        const OperandItem& item = items[i];
        const Argument& arg = line.args[i];
        int given = 0;
        bool jump = kind_facts(item.kind).source == OperandSource::relative;
        if (item.size == OperandSize::far) {
            if (arg.kind == ArgKind::mem && arg.mem.size_bytes != SIZE_NONE) {
                if (arg.mem.size_bytes != SIZE_DWORD && arg.mem.size_bytes != SIZE_FWORD) return false;
                given = arg.mem.size_bytes == SIZE_DWORD ? 2 : 4;
            }
        } else if ((jump || item.kind == OperandKind::farimm) && arg.size_bytes != SIZE_NONE) {
            // A size word on a target selects the operand size, or the line is refused.
            given = jump_size_word(arg, item.kind);
            if (given < 0) return false;
        } else if (item.kind == OperandKind::farimm) {
            if (arg.kind == ArgKind::far_imm && (arg.value < 0 || arg.value > 0xFFFF)) given = 4;
        } else if (item.kind == OperandKind::rel1632) {
            // A near target beyond the 64 KiB of a 16-bit offset takes the 32-bit form.
            if (arg.kind == ArgKind::imm && arg.value > 0xFFFF) given = 4;
        } else if (item.kind == OperandKind::imms8 && arg.kind == ArgKind::imm) {
            // byte names the sign-extended form itself (add ax,byte 5); word and
            // dword name the operation's size (push dword 5 is 66h 6Ah 05h).
            if (arg.size_bytes == SIZE_WORD || arg.size_bytes == SIZE_DWORD) given = arg.size_bytes;
            else if (arg.size_bytes != SIZE_NONE && arg.size_bytes != SIZE_BYTE) return false;
        } else if (item.size == OperandSize::s1632_m16 && arg.kind == ArgKind::mem) {
            // A word in memory under either operand size: it gives the line no size.
            if (arg.mem.size_bytes != SIZE_NONE && arg.mem.size_bytes != SIZE_WORD) return false;
        } else if (variable_size(item.size)) {
            if (item.size == OperandSize::all) enc.has_all = true;
            if (arg.kind == ArgKind::reg) given = register_size_bytes(arg.reg.cls);
            else if (arg.kind == ArgKind::mem) given = arg.mem.size_bytes;
            else given = arg.size_bytes;
            // near alone marks a word target: near [bx] is a near call through a word.
            bool near_word = item.size == OperandSize::near && arg.kind == ArgKind::mem && arg.mem.near;
            if (given == 0 && arg.kind == ArgKind::mem && kind_facts(item.kind).may_be_memory && !near_word)
                memory_needs_size = true;
            if (given != 0 && given != 1 && given != 2 && given != 4) return false;
            if (given == 1 && item.size != OperandSize::all) return false;
        }
        if (given == 0) continue;
        if (size_bytes != 0 && size_bytes != given) return false;
        size_bytes = given;
    }
    enc.operation_size_bytes = size_bytes == 0 ? 2 : size_bytes;
    needs_size = size_bytes == 0 && memory_needs_size;
    return true;
}

}  // namespace opforge::consumer
