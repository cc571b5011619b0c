#include "consumer/asm/operand_kinds.h"

#include <array>
#include <cstdint>

namespace opforge::consumer {

namespace {

// Whether a kind takes a register of the class.
constexpr bool class_fits(OperandKind kind, RegClass cls) {
    const OperandKindFacts& facts = kind_facts(kind);
    if (facts.general_register) return register_size_bytes(cls) != 0;
    bool names_register = facts.special_register || facts.source == OperandSource::fixed_register;
    return names_register && cls == facts.register_class;
}

// The shapes of an operand that tell the kinds apart: a register of each class (its
// RegClass), memory, a number and a far pointer.
constexpr int REGISTER_CLASSES = static_cast<int>(RegClass::st) + 1;
constexpr int MEMORY_SHAPE = REGISTER_CLASSES, NUMBER_SHAPE = REGISTER_CLASSES + 1, FAR_SHAPE = REGISTER_CLASSES + 2;

int shape_of(const Argument& arg) {
    switch (arg.kind) {
    case ArgKind::reg: return static_cast<int>(arg.reg.cls);
    case ArgKind::mem: return MEMORY_SHAPE;
    case ArgKind::imm: return NUMBER_SHAPE;
    case ArgKind::far_imm: return FAR_SHAPE;
    }
    return FAR_SHAPE;
}

// The shapes each kind takes, a bit for each, made when compiled: the first test of
// every variant that a line tries is a look-up per operand.
constexpr auto SHAPES_TAKEN = [] {
    std::array<uint16_t, static_cast<size_t>(OperandKind::unknown) + 1> shapes{};
    for (size_t k = 0; k < shapes.size(); ++k) {
        const auto kind = static_cast<OperandKind>(k);
        const OperandSource source = kind_facts(kind).source;
        for (int cls = 0; cls < REGISTER_CLASSES; ++cls)
            if (class_fits(kind, static_cast<RegClass>(cls))) shapes[k] |= 1 << cls;
        if (kind_facts(kind).may_be_memory) shapes[k] |= 1 << MEMORY_SHAPE;
        if (source == OperandSource::immediate || source == OperandSource::constant ||
            source == OperandSource::relative)
            shapes[k] |= 1 << NUMBER_SHAPE;
        if (source == OperandSource::far_pointer) shapes[k] |= 1 << FAR_SHAPE;
    }
    return shapes;
}();

}  // namespace

bool register_fits(OperandKind kind, const Argument& arg) {
    return arg.kind == ArgKind::reg && class_fits(kind, arg.reg.cls);
}

bool is_fixed_register(OperandKind kind, const Argument& arg) {
    // The class is tested as well as the number because numbers repeat across classes: cl and cx
    // are both 1.
    return register_fits(kind, arg) && arg.reg.num == kind_facts(kind).fixed;
}

bool kind_fits(const OperandItem& item, const Argument& arg) {
    return (SHAPES_TAKEN[static_cast<size_t>(item.kind)] >> shape_of(arg) & 1) != 0;
}

bool arity_fits(const std::vector<OperandItem>& items, size_t args) {
    if (items.size() == args) return true;
    // The imm8_base item then has no argument, and the matcher supplies its value.
    return args == 0 && items.size() == 1 && items[0].kind == OperandKind::imm8_base;
}

bool shape_fits(const std::vector<OperandItem>& items, std::span<const Argument> args) {
    if (!arity_fits(items, args.size())) return false;
    const OperandItem* item = items.data();
    for (const Argument& arg : args)
        if (!kind_fits(*item++, arg)) return false;
    return true;
}

}  // namespace opforge::consumer
