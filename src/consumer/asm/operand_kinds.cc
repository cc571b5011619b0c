/*
 * Compares an argument with the facts table of an operand kind by class, number and source alone,
 * with kind_fits handing registers to register_fits and is_fixed_register narrowing that answer to
 * one number.
 */
#include "consumer/asm/operand_kinds.h"

namespace opforge::consumer {

bool register_fits(OperandKind kind, const Argument& arg) {
    const OperandKindFacts& facts = kind_facts(kind);
    if (arg.kind != ArgKind::reg) return false;
    if (facts.general_register) return register_size_bytes(arg.reg.cls) != 0;
    bool names_register = facts.special_register || facts.source == OperandSource::fixed_register;
    return names_register && arg.reg.cls == facts.register_class;
}

bool is_fixed_register(OperandKind kind, const Argument& arg) {
    // The class is tested as well as the number because numbers repeat across classes: cl and cx
    // are both 1.
    return register_fits(kind, arg) && arg.reg.num == kind_facts(kind).fixed;
}

bool kind_fits(const OperandItem& item, const Argument& arg) {
    OperandSource source = kind_facts(item.kind).source;
    switch (arg.kind) {
    case ArgKind::reg: return register_fits(item.kind, arg);
    case ArgKind::mem: return kind_facts(item.kind).may_be_memory;
    case ArgKind::imm:
        return source == OperandSource::immediate || source == OperandSource::constant ||
               source == OperandSource::relative;
    case ArgKind::far_imm: return source == OperandSource::far_pointer;
    }
    return false;
}

bool arity_fits(const std::vector<OperandItem>& items, size_t args) {
    if (items.size() == args) return true;
    // The imm8_base item then has no argument, and the matcher supplies its value.
    return args == 0 && items.size() == 1 && items[0].kind == OperandKind::imm8_base;
}

}  // namespace opforge::consumer
