/*
 * Turns a typed mnemonic into the table entry whose variants apply, with the operand or address
 * size and the WAIT form that the name itself fixes. A caller searches the name once with
 * entries_of and hands the result to prefix_byte and resolve_mnemonic. The name's own entries win;
 * only a name without entries is tried again as a stem plus W or D. Pairs depend on the table's
 * order, as the second name is taken to be the entry right after the first. A refused name leaves
 * resolve_mnemonic as a thrown Verdict, not as a null entry.
 */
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
bool is_address_size_form(const IncludeTables& t, std::string_view name) {
    for (const auto& alternate : t.ltaba)
        if (alternate.mnemonic == name) return true;
    return false;
}

// index is set only when an entry is returned. A list that exists must hold at least one element,
// as front() is taken unchecked.
const Mnemonic* first_entry(const IncludeTables& t, const MnemonicEntries* entries, size_t& index) {
    if (entries == nullptr) return nullptr;
    index = entries->front();
    return &t.mnemonics[index];
}

// The suffixed name's stem, listed in the group that allows or requires the suffix.
const Mnemonic* find_suffix_stem(const IncludeTables& t, const std::string& name, bool& address_suffix) {
    // The length test keeps a lone W or D from being looked up as an empty stem.
    if (name.size() < 2 || (name.back() != 'W' && name.back() != 'D')) return nullptr;
    const MnemonicEntries* entries = entries_of(t, std::string_view(name).substr(0, name.size() - 1));
    if (entries == nullptr) return nullptr;
    for (unsigned i : *entries) {
        const Mnemonic& mn = t.mnemonics[i];
        // A plain entry takes no suffix, so the search goes on to a later entry of the same stem.
        if (mn.group == SuffixGroup::plain) continue;
        address_suffix = mn.group == SuffixGroup::a_suffix_allowed;
        return &mn;
    }
    return nullptr;
}

// True when every entry of the name demands a suffix, so one entry that stands without it is
// enough to accept the bare name.
bool only_with_suffix(const IncludeTables& t, const MnemonicEntries* entries) {
    if (entries == nullptr) return true;
    for (unsigned i : *entries)
        if (t.mnemonics[i].group != SuffixGroup::o_suffix_required) return false;
    return true;
}

}  // namespace

const MnemonicEntries* entries_of(const IncludeTables& t, std::string_view name) {
    auto found = t.mnemonic_entries.find(name);
    return found == t.mnemonic_entries.end() ? nullptr : &found->second;
}

int prefix_byte(const IncludeTables& t, const MnemonicEntries* entries) {
    if (entries != nullptr)
        for (unsigned i : *entries)
            if (t.mnemonics[i].special_byte >= 0) return t.mnemonics[i].special_byte;
    return -1;
}

// Makes the same two searches as resolve_mnemonic, in the same order, so the two agree on which
// names exist.
bool is_known_mnemonic(const IncludeTables& t, const std::string& name) {
    size_t index = 0;
    bool address_suffix = false;
    return first_entry(t, entries_of(t, name), index) != nullptr || find_suffix_stem(t, name, address_suffix) != nullptr;
}

Verdict unknown_mnemonic(const std::string& name) {
    return Verdict{Refusal::unknown_mnemonic, "unknown mnemonic `" + lower(name) + "'"};
}

ResolvedMnemonic resolve_mnemonic(const IncludeTables& t, const std::string& name, const MnemonicEntries* entries) {
    ResolvedMnemonic resolved;
    size_t index = 0;
    const Mnemonic* entry = first_entry(t, entries, index);
    if (entry == nullptr) {
        bool address_suffix = false;
        entry = find_suffix_stem(t, name, address_suffix);
        if (entry == nullptr) throw unknown_mnemonic(name);
        (address_suffix ? resolved.address_size_bits : resolved.operand_size_bits) = name.back() == 'D' ? 32 : 16;
        // The WAIT name of a '*' pair takes the suffix too (fsaved): its variants
        // are the no-wait name's.
        index = static_cast<size_t>(entry - t.mnemonics.data());
        // The next entry is read only after the bound is checked, since a pair's first name could
        // otherwise be the last one in the table.
        if (is_pair_first(*entry) && entry->heads[0] == Head::wait && index + 1 < t.mnemonics.size()) {
            resolved.wait = true;
            entry = &t.mnemonics[index + 1];
        }
        resolved.entry = entry;
        return resolved;
    }
    if (only_with_suffix(t, entries))
        throw Verdict{Refusal::size_unknown, "`" + lower(name) + "' needs an operand size suffix, W or D"};
    // The first name of a size pair fixes 16 bits and a d32 name fixes 32. The 67h alternates
    // decide whether that is the address size or the operand size.
    if (is_pair_first(*entry) && index + 1 < t.mnemonics.size()) {
        if (entry->heads[0] == Head::wait) {
            resolved.wait = true;
        } else {
            (is_address_size_form(t, t.mnemonics[index + 1].name) ? resolved.address_size_bits
                                                                  : resolved.operand_size_bits) = 16;
        }
        entry = &t.mnemonics[index + 1];
    } else if (has_head(*entry, Head::d32)) {
        (is_address_size_form(t, entry->name) ? resolved.address_size_bits : resolved.operand_size_bits) = 32;
    }
    // Tested after the step to the second name, because a pair's first name has no variants and
    // would be refused here.
    if (entry->special_byte >= 0 || !entry->has_variant_list)
        throw Verdict{Refusal::no_variant, "`" + lower(name) + "' is no instruction this assembler encodes"};
    resolved.entry = entry;
    return resolved;
}

}  // namespace opforge::consumer
