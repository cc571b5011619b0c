#include "consumer/include/operand_items.h"

#include <array>
#include <iterator>

namespace opforge::consumer {
namespace {

// The rows stand in the order of the kinds, so that a kind's facts are one look-up.
constexpr bool rows_in_kind_order() {
    for (size_t i = 0; i < std::size(KIND_FACTS); ++i)
        if (static_cast<size_t>(KIND_FACTS[i].kind) != i) return false;
    return std::size(KIND_FACTS) == static_cast<size_t>(OperandKind::unknown) + 1;
}
static_assert(rows_in_kind_order());

constexpr bool reads_modrm(OperandSource source) {
    return source == OperandSource::modrm_rm || source == OperandSource::modrm_rm_register ||
           source == OperandSource::modrm_reg;
}

// A fixed number belongs to the kinds that read no bytes, and a ModR/M byte is
// wanted only by kinds that read one of its fields.
constexpr bool rows_agree() {
    for (const OperandKindFacts& row : KIND_FACTS) {
        bool fixed = row.source == OperandSource::fixed_register || row.source == OperandSource::constant;
        if (fixed != (row.fixed >= 0)) return false;
        if (row.takes_modrm && !reads_modrm(row.source)) return false;
    }
    return true;
}
static_assert(rows_agree());

struct SizeName {
    std::string_view name;
    OperandSize size;
};

constexpr SizeName SIZE_NAMES[] = {
    {"OP_ALL", OperandSize::all}, {"OP_1632", OperandSize::s1632}, {"OP_8", OperandSize::s8},
    {"OP_16", OperandSize::s16},  {"OP_32", OperandSize::s32},     {"OP_64", OperandSize::s64},
    {"OP_80", OperandSize::s80},  {"OP_FAR", OperandSize::far},     {"OP_NEAR", OperandSize::near},
    {"OP_1632_M16", OperandSize::s1632_m16},
};

// A size added after the last one without raising OPERAND_SIZE_COUNT would read past
// the tables indexed by size: each size but none has one name, and each is counted.
constexpr bool sizes_counted() {
    bool named[OPERAND_SIZE_COUNT] = {};
    for (const SizeName& s : SIZE_NAMES) {
        auto index = static_cast<size_t>(s.size);
        if (index == 0 || index >= OPERAND_SIZE_COUNT || named[index]) return false;
        named[index] = true;
    }
    return std::size(SIZE_NAMES) + 1 == OPERAND_SIZE_COUNT;
}
static_assert(sizes_counted());

// The kinds' names as views, their lengths found when compiling rather than at each
// item read; the row of the unknown kind has no name to match.
constexpr auto KIND_NAMES = [] {
    std::array<std::string_view, std::size(KIND_FACTS)> names{};
    for (size_t i = 0; i < names.size(); ++i)
        if (KIND_FACTS[i].name != nullptr) names[i] = KIND_FACTS[i].name;
    return names;
}();

}  // namespace

bool parse_operand_item(std::string_view text, OperandItem& item, std::string& error) {
    item.text = std::string(text);
    item.kind = OperandKind::unknown;
    item.size = OperandSize::none;
    size_t plus = text.find('+');
    std::string_view kind = text.substr(0, plus);
    const OperandKindFacts* found = nullptr;
    for (size_t i = 0; i < std::size(KIND_FACTS) && !found; ++i)
        if (KIND_FACTS[i].name != nullptr && kind == KIND_NAMES[i]) found = &KIND_FACTS[i];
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
