#include "consumer/asm/operand_kinds.h"

namespace opforge::consumer {

bool kind_fits(const OperandItem& item, const Argument& arg) {
    bool general = arg.kind == ArgKind::reg && register_size_bytes(arg.reg.cls) != 0;
    switch (item.kind) {
    case OperandKind::rm: return general || arg.kind == ArgKind::mem;
    case OperandKind::m:
    case OperandKind::moffs: return arg.kind == ArgKind::mem;
    case OperandKind::r:
    case OperandKind::rmreg:
    case OperandKind::r_add:
    case OperandKind::acc:
    case OperandKind::cl:
    case OperandKind::dx: return general;
    case OperandKind::segreg:
    case OperandKind::es:
    case OperandKind::cs:
    case OperandKind::ss:
    case OperandKind::ds:
    case OperandKind::fs:
    case OperandKind::gs:
    case OperandKind::cr:
    case OperandKind::dr:
    case OperandKind::tr:
    case OperandKind::st:
    case OperandKind::sti: return arg.kind == ArgKind::reg && arg.reg.cls == kind_facts(item.kind).register_class;
    case OperandKind::imm:
    case OperandKind::imms8:
    case OperandKind::imm8_base:
    case OperandKind::one:
    case OperandKind::three:
    case OperandKind::rel8:
    case OperandKind::rel1632: return arg.kind == ArgKind::imm;
    case OperandKind::farimm: return arg.kind == ArgKind::far_imm;
    case OperandKind::unknown: return false;
    }
    return false;
}

bool arity_fits(const std::vector<OperandItem>& items, size_t args) {
    if (items.size() == args) return true;
    return args == 0 && items.size() == 1 && items[0].kind == OperandKind::imm8_base;
}

}  // namespace opforge::consumer
