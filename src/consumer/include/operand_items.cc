#include "consumer/include/operand_items.h"

#include <iterator>

namespace opforge::consumer {
namespace {

// How a kind stands with a size item: some need one, some take none, OP_M either.
enum class Sizing { required, forbidden, optional };

struct KindName {
    const char* name;
    OperandKind kind;
    Sizing sizing;
};

constexpr KindName KIND_NAMES[] = {
    {"OP_RM", OperandKind::rm, Sizing::required},
    {"OP_M", OperandKind::m, Sizing::optional},
    {"OP_R", OperandKind::r, Sizing::required},
    {"OP_RMREG", OperandKind::rmreg, Sizing::required},
    {"OP_SEGREG", OperandKind::segreg, Sizing::forbidden},
    {"OP_CR", OperandKind::cr, Sizing::forbidden},
    {"OP_DR", OperandKind::dr, Sizing::forbidden},
    {"OP_TR", OperandKind::tr, Sizing::forbidden},
    {"OP_R_ADD", OperandKind::r_add, Sizing::required},
    {"OP_ACC", OperandKind::acc, Sizing::required},
    {"OP_CL", OperandKind::cl, Sizing::forbidden},
    {"OP_DX", OperandKind::dx, Sizing::forbidden},
    {"OP_ES", OperandKind::es, Sizing::forbidden},
    {"OP_CS", OperandKind::cs, Sizing::forbidden},
    {"OP_SS", OperandKind::ss, Sizing::forbidden},
    {"OP_DS", OperandKind::ds, Sizing::forbidden},
    {"OP_FS", OperandKind::fs, Sizing::forbidden},
    {"OP_GS", OperandKind::gs, Sizing::forbidden},
    {"OP_IMM", OperandKind::imm, Sizing::required},
    {"OP_IMMS8", OperandKind::imms8, Sizing::forbidden},
    {"OP_IMM8_BASE", OperandKind::imm8_base, Sizing::forbidden},
    {"OP_1", OperandKind::one, Sizing::forbidden},
    {"OP_3", OperandKind::three, Sizing::forbidden},
    {"OP_MOFFS", OperandKind::moffs, Sizing::required},
    {"OP_REL8", OperandKind::rel8, Sizing::forbidden},
    {"OP_REL1632", OperandKind::rel1632, Sizing::forbidden},
    {"OP_FARIMM", OperandKind::farimm, Sizing::forbidden},
    {"OP_ST", OperandKind::st, Sizing::forbidden},
    {"OP_STI", OperandKind::sti, Sizing::forbidden},
};

struct SizeName {
    const char* name;
    OperandSize size;
};

constexpr SizeName SIZE_NAMES[] = {
    {"OP_ALL", OperandSize::all}, {"OP_1632", OperandSize::s1632}, {"OP_8", OperandSize::s8},
    {"OP_16", OperandSize::s16},  {"OP_32", OperandSize::s32},     {"OP_64", OperandSize::s64},
    {"OP_80", OperandSize::s80},  {"OP_FAR", OperandSize::far},     {"OP_NEAR", OperandSize::near},
    {"OP_1632_M16", OperandSize::s1632_m16},
};

}  // namespace

bool parse_operand_item(std::string_view text, OperandItem& item, std::string& error) {
    item.text = std::string(text);
    item.kind = OperandKind::unknown;
    item.size = OperandSize::none;
    size_t plus = text.find('+');
    std::string_view kind = text.substr(0, plus);
    const KindName* found = nullptr;
    for (const KindName& k : KIND_NAMES)
        if (kind == k.name) found = &k;
    if (!found) {
        error = "unknown operand kind \"" + std::string(kind) + "\"";
        return false;
    }
    item.kind = found->kind;
    if (plus == std::string_view::npos) {
        if (found->sizing != Sizing::required) return true;
        item.kind = OperandKind::unknown;
        error = "operand kind " + std::string(kind) + " without a size";
        return false;
    }
    if (found->sizing == Sizing::forbidden) {
        item.kind = OperandKind::unknown;
        error = "operand kind " + std::string(kind) + " takes no size";
        return false;
    }
    std::string_view size = text.substr(plus + 1);
    for (const SizeName& s : SIZE_NAMES)
        if (size == s.name) {
            item.size = s.size;
            return true;
        }
    item.kind = OperandKind::unknown;
    error = "unknown operand size \"" + std::string(size) + "\"";
    return false;
}

}  // namespace opforge::consumer
