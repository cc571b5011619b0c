#include "consumer/asm/lookup.h"

#include <cctype>

namespace opforge::consumer {
namespace {

bool has_head(const Mnemonic& mn, Head head) {
    for (Head h : mn.heads)
        if (h == head) return true;
    return false;
}

// The first name of a '/', '#' or '*' pair carries no variants: the second name,
// the next entry of its group, does.
bool is_pair_first(const Mnemonic& mn) {
    return mn.heads.size() == 1 && (mn.heads[0] == Head::d16 || mn.heads[0] == Head::wait);
}

// A '#' pair's second name is the one listed among the 67h alternates; a '/' pair
// names the 66h alternates.
bool is_address_size_form(const IncludeTables& t, const std::string& name) {
    for (const auto& alternate : t.ltaba)
        if (alternate.mnemonic == name) return true;
    return false;
}

// The first character is compared before the whole name: most entries differ there.
bool same_name(const std::string& entry, const std::string& name) {
    return entry.size() == name.size() && !name.empty() && entry[0] == name[0] && entry == name;
}

const Mnemonic* find_entry(const IncludeTables& t, const std::string& name, size_t& index) {
    for (size_t i = 0; i < t.mnemonics.size(); ++i) {
        if (same_name(t.mnemonics[i].name, name)) {
            index = i;
            return &t.mnemonics[i];
        }
    }
    return nullptr;
}

// The suffixed name's stem, listed in the group that allows or requires the suffix.
const Mnemonic* find_suffix_stem(const IncludeTables& t, const std::string& name, bool& address_suffix) {
    if (name.size() < 2 || (name.back() != 'W' && name.back() != 'D')) return nullptr;
    std::string stem = name.substr(0, name.size() - 1);
    for (const auto& mn : t.mnemonics) {
        if (!same_name(mn.name, stem) || mn.group == SuffixGroup::plain) continue;
        address_suffix = mn.group == SuffixGroup::a_suffix_allowed;
        return &mn;
    }
    return nullptr;
}

bool only_with_suffix(const IncludeTables& t, const std::string& name) {
    for (const auto& mn : t.mnemonics)
        if (same_name(mn.name, name) && mn.group != SuffixGroup::o_suffix_required) return false;
    return true;
}

}  // namespace

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

int prefix_byte(const IncludeTables& t, const std::string& name) {
    for (const auto& mn : t.mnemonics)
        if (mn.special_byte >= 0 && same_name(mn.name, name)) return mn.special_byte;
    return -1;
}

ResolvedMnemonic resolve_mnemonic(const IncludeTables& t, const std::string& name) {
    ResolvedMnemonic resolved;
    size_t index = 0;
    const Mnemonic* entry = find_entry(t, name, index);
    if (entry == nullptr) {
        bool address_suffix = false;
        entry = find_suffix_stem(t, name, address_suffix);
        if (entry == nullptr) throw Verdict{Refusal::unknown_mnemonic, "unknown mnemonic `" + lower(name) + "'"};
        (address_suffix ? resolved.address_size : resolved.operand_size) = name.back() == 'D' ? 32 : 16;
        // The WAIT name of a '*' pair takes the suffix too (fsaved): its variants
        // are the no-wait name's.
        index = static_cast<size_t>(entry - t.mnemonics.data());
        if (is_pair_first(*entry) && entry->heads[0] == Head::wait && index + 1 < t.mnemonics.size()) {
            resolved.wait = true;
            entry = &t.mnemonics[index + 1];
        }
        resolved.entry = entry;
        return resolved;
    }
    if (only_with_suffix(t, name))
        throw Verdict{Refusal::size_unknown, "`" + lower(name) + "' needs an operand size suffix, W or D"};
    if (is_pair_first(*entry) && index + 1 < t.mnemonics.size()) {
        if (entry->heads[0] == Head::wait) {
            resolved.wait = true;
        } else {
            (is_address_size_form(t, t.mnemonics[index + 1].name) ? resolved.address_size
                                                                  : resolved.operand_size) = 16;
        }
        entry = &t.mnemonics[index + 1];
    } else if (has_head(*entry, Head::d32)) {
        (is_address_size_form(t, entry->name) ? resolved.address_size : resolved.operand_size) = 32;
    }
    if (entry->special_byte >= 0 || !entry->has_variant_list)
        throw Verdict{Refusal::no_variant, "`" + lower(name) + "' is no instruction this assembler encodes"};
    resolved.entry = entry;
    return resolved;
}

}  // namespace opforge::consumer
