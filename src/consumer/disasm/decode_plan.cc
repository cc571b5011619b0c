#include "consumer/disasm/decode_plan.h"

#include <algorithm>


namespace opforge::consumer {
namespace {

StepKind step_kind(const Position& pos) {
    if (!pos.taken) return StepKind::free;
    if (pos.type.is_oplist) return StepKind::instruction;
    switch (pos.type.value) {
    case OPTYPE_ESC0F: return StepKind::escape_0f;
    case OPTYPE_GROUP: return StepKind::group;
    case OPTYPE_COPR: return StepKind::coprocessor;
    case OPTYPE_FPGROUP: return StepKind::fp_group;
    case OPTYPE_PREFIX: return StepKind::prefix;
    default: return StepKind::unfollowed;
    }
}

// Whether an operand of the size is 8, 16 or 32 bits whatever the prefixes say.
bool always_register_size(OperandSize size) {
    switch (size) {
    case OperandSize::all:
    case OperandSize::s1632:
    case OperandSize::near:
    case OperandSize::s1632_m16:
    case OperandSize::s8:
    case OperandSize::s16:
    case OperandSize::s32:
        return true;
    case OperandSize::none:
    case OperandSize::s64:
    case OperandSize::s80:
    case OperandSize::far:
        return false;
    }
    return false;
}

// Fills in the value bytes of a list with at most one value. A far pointer has two
// values, and a word or doubleword by the ModR/M byte's mod has no single size here.
void plan_values(OplistPlan& plan) {
    int values = 0;
    bool by_item = false;
    for (uint8_t i = 0; i < plan.count; ++i) {
        const PlannedItem& item = plan.items[i];
        if (item.immediate == ImmediateBytes::none && item.kind != OperandKind::farimm) continue;
        ++values;
        plan.value_item = i;
        by_item |= item.kind == OperandKind::farimm || item.size == OperandSize::s1632_m16;
    }
    for (int o = 0; o < 2; ++o)
        for (int a = 0; a < 2; ++a)
            for (int w = 0; w < 2; ++w)
                plan.value_bytes[o][a][w] = values > 1 || by_item ? VALUES_ITEM_BY_ITEM
                                            : values == 0     ? 0
                                                              : value_bytes(plan.items[plan.value_item], o, a, w, false);
}

OplistPlan plan_oplist(const Oplist& list) {
    OplistPlan plan;
    plan.decodable = list.problem.empty() && list.items.size() <= MAX_OPERANDS;
    if (!plan.decodable) return plan;
    for (const OperandItem& item : list.items) {
        const OperandKindFacts& facts = kind_facts(item.kind);
        plan.decodable &= item.kind != OperandKind::unknown;
        plan.takes_modrm |= facts.takes_modrm;
        plan.ignores_mod |= item.kind == OperandKind::rmreg;
        plan.shows_size |= facts.general_register || (facts.may_be_memory && item.size != OperandSize::none);
        plan.checks_register_size |= facts.general_register && !always_register_size(item.size);
        plan.needs_memory |= item.kind == OperandKind::m;
        plan.names_segment |= item.kind == OperandKind::segreg;
        plan.modrm_memory |= facts.takes_modrm && facts.may_be_memory;
        plan.items[plan.count++] = {item.kind, item.size, facts.immediate};
    }
    plan_values(plan);
    return plan;
}

// The row of the first byte b and the reg field reg: known when they lead to an
// instruction whose list is decodable and reads at most one value of at most four
// bytes.
OneByteForm one_byte_form(const DecodePlan& plan, unsigned b, unsigned reg) {
    OneByteForm form;
    unsigned n = first_step(plan, b);
    bool group = plan.steps[n].kind == StepKind::group;
    if (group) n = plan.steps[n].value + reg;
    const DecodeStep& step = plan.steps[n];
    if (step.kind != StepKind::instruction) return form;
    const OplistPlan& list = plan.oplists[step.value];
    uint8_t value_bytes = list.value_bytes[0][0][b & 1];
    if (!list.decodable || value_bytes > 4) return form;
    form.known = true;
    form.has_modrm = group || list.takes_modrm;
    form.ignores_mod = list.ignores_mod;
    form.checks = list.checks_register_size || list.needs_memory || list.names_segment;
    form.value_item = list.value_item;
    form.value_bytes = value_bytes;
    form.position = static_cast<uint16_t>(n);
    return form;
}

}  // namespace

DecodePlan plan_decoding(const IncludeTables& tables) {
    DecodePlan plan;
    plan.steps.reserve(tables.positions.size());
    for (const Position& pos : tables.positions) {
        DecodeStep step;
        step.kind = step_kind(pos);
        step.cpu = static_cast<uint8_t>(pos.info.cpu);
        step.lockable = pos.lockable;
        step.wait_form = pos.wait_alternate >= 0;
        // The reader proved every number here below N_UNSQUEEZED and a prefix's
        // flags below 800h, so all fit in 16 bits.
        step.value = static_cast<uint16_t>(step.kind == StepKind::instruction ? pos.type.value : pos.info.value);
        step.mnemonic_flags = static_cast<uint8_t>(
            (pos.o_suffix_required ? O_SUFFIX_REQUIRED : 0) | (pos.o_suffix_allowed ? O_SUFFIX_ALLOWED : 0) |
            (pos.a_suffix_allowed ? A_SUFFIX_ALLOWED : 0) | (pos.osize_alternate >= 0 ? OSIZE_ALTERNATE : 0) |
            (pos.asize_alternate >= 0 ? ASIZE_ALTERNATE : 0));
        std::string_view name = pos.shown_mnemonic;
        step.name_length = static_cast<uint8_t>(name.size() <= NAME_BLOCK ? name.size() : LONG_NAME);
        step.name_offset = static_cast<uint32_t>(plan.names.size());
        if (name.size() <= NAME_BLOCK) plan.names += name;
        plan.longest_name = std::max(plan.longest_name, name.size());
        plan.steps.push_back(step);
    }
    plan.names.append(NAME_BLOCK, '\0');
    for (const std::vector<Alternate>* list : {&tables.wtab, &tables.ltabo, &tables.ltaba})
        for (const Alternate& alternate : *list) plan.longest_name = std::max(plan.longest_name, alternate.shown.size());
    plan.oplists.reserve(tables.oplists.size());
    for (const Oplist& list : tables.oplists) plan.oplists.push_back(plan_oplist(list));
    if (plan.steps.size() < 256) return plan;
    for (unsigned b = 0; b < 256; ++b) {
        plan.one_byte_forms[b * 8] = one_byte_form(plan, b, 0);
        // Only a group's row depends on the reg field; the others are copied.
        bool group = plan.steps[first_step(plan, b)].kind == StepKind::group;
        for (unsigned reg = 1; reg < 8; ++reg)
            plan.one_byte_forms[b * 8 + reg] = group ? one_byte_form(plan, b, reg) : plan.one_byte_forms[b * 8];
    }
    return plan;
}

}  // namespace opforge::consumer
