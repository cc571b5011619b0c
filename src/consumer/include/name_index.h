// The index of the mnemonics' names: the entries of each name, found by the name.
// One array of slots with open addressing, so that the index is one block rather
// than a node for each name, and a name is hashed by a short loop of its own.
#pragma once

#include <cstddef>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace opforge::consumer {

// The indexes into IncludeTables::mnemonics of the entries of one name, in file order.
using MnemonicEntries = std::span<const unsigned>;

class NameIndex {
public:
    using Entry = std::pair<std::string_view, MnemonicEntries>;

    // Room for count names without a rehash.
    void reserve(size_t count);
    // The entry of name, added with no entries when fresh; name is not empty.
    // The reference lasts until the next add.
    Entry& add(std::string_view name, bool& fresh);
    // The entry of name, or end().
    const Entry* find(std::string_view name) const;
    const Entry* end() const { return nullptr; }
    bool contains(std::string_view name) const { return find(name) != end(); }
    size_t size() const { return count_; }

private:
    // The slot of name, or the free slot where it would go; an empty name marks a
    // free slot, as no mnemonic's name is empty.
    size_t slot_of(std::string_view name) const;

    std::vector<Entry> slots_;  // a power of two of them, at most three quarters taken
    size_t count_ = 0;
};

}  // namespace opforge::consumer
