/*
 * Linear probing over a power-of-two array: add makes room first, then shares slot_of with find
 * and the rehash. No entry is removed, so a probe may stop at the first free slot.
 */
#include "consumer/include/name_index.h"

#include <cstdint>

namespace opforge::consumer {
namespace {

// FNV-1a: the names are a few letters, for which it is a few instructions a letter.
size_t name_hash(std::string_view name) {
    uint64_t hash = 0xCBF29CE484222325u;
    for (char c : name) hash = (hash ^ static_cast<unsigned char>(c)) * 0x100000001B3u;
    return static_cast<size_t>(hash ^ hash >> 32);
}

}  // namespace

void NameIndex::reserve(size_t count) {
    // 12 names fit in 16 slots (48 < 48 fails); 13 need 32.
    size_t wanted = 16;
    while (3 * wanted < 4 * count) wanted *= 2;
    if (wanted <= slots_.size()) return;
    std::vector<Entry> old = std::move(slots_);
    slots_.assign(wanted, Entry{});
    for (const Entry& entry : old)
        if (!entry.first.empty()) slots_[slot_of(entry.first)] = entry;
}

size_t NameIndex::slot_of(std::string_view name) const {
    size_t mask = slots_.size() - 1;
    // The loop ends because a quarter of the slots stay free.
    size_t slot = name_hash(name) & mask;
    while (!slots_[slot].first.empty() && slots_[slot].first != name) slot = (slot + 1) & mask;
    return slot;
}

NameIndex::Entry& NameIndex::add(std::string_view name, bool& fresh) {
    // Growing comes before the probe, since a rehash moves entries and would leave the reference
    // dangling.
    if (4 * (count_ + 1) > 3 * slots_.size()) reserve(count_ + 1);
    Entry& entry = slots_[slot_of(name)];
    fresh = entry.first.empty();
    if (fresh) {
        entry.first = name;
        ++count_;
    }
    return entry;
}

const NameIndex::Entry* NameIndex::find(std::string_view name) const {
    // With no slots, the mask would wrap round to all ones.
    if (name.empty() || slots_.empty()) return end();
    const Entry& entry = slots_[slot_of(name)];
    return entry.first.empty() ? end() : &entry;
}

}  // namespace opforge::consumer
