#include "consumer/asm/operation_size.h"

#include "consumer/asm/operand_kinds.h"

namespace opforge::consumer {
namespace {

bool is_memory_kind(OperandKind kind) {
    return kind == OperandKind::rm || kind == OperandKind::m || kind == OperandKind::moffs;
}

}  // namespace

bool variable_size(OperandSize size) { return size == OperandSize::all || size == OperandSize::s1632; }

bool choose_operation_size(const LineContext& line, const std::vector<OperandItem>& items, MatchedOperands& enc,
                           bool& needs_size) {
    int size = line.operand_size / 8;
    bool memory_needs_size = false;
    for (size_t i = 0; i < items.size() && i < line.args.size(); ++i) {
        const OperandItem& item = items[i];
        const Argument& arg = line.args[i];
        int given = 0;
        if (item.size == OperandSize::far) {
            if (arg.kind == ArgKind::mem && arg.mem.size != SIZE_NONE) {
                if (arg.mem.size != SIZE_DWORD && arg.mem.size != SIZE_FWORD) return false;
                given = arg.mem.size == SIZE_DWORD ? 2 : 4;
            }
        } else if (item.kind == OperandKind::farimm) {
            if (arg.kind == ArgKind::far_imm && (arg.value < 0 || arg.value > 0xFFFF)) given = 4;
        } else if (item.kind == OperandKind::rel1632) {
            // A near target beyond the 64 KiB of a 16-bit offset takes the 32-bit form.
            if (arg.kind == ArgKind::imm && arg.value > 0xFFFF) given = 4;
        } else if (variable_size(item.size)) {
            if (item.size == OperandSize::all) enc.has_all = true;
            if (arg.kind == ArgKind::reg) given = register_size(arg.reg.cls);
            else if (arg.kind == ArgKind::mem) given = arg.mem.size;
            else given = arg.size;
            if (given == 0 && arg.kind == ArgKind::mem && is_memory_kind(item.kind)) memory_needs_size = true;
            if (given != 0 && given != 1 && given != 2 && given != 4) return false;
            if (given == 1 && item.size == OperandSize::s1632) return false;
        }
        if (given == 0) continue;
        if (size != 0 && size != given) return false;
        size = given;
    }
    enc.operation_size = size == 0 ? 2 : size;
    needs_size = size == 0 && memory_needs_size;
    return true;
}

}  // namespace opforge::consumer
