/*
 * Finds keys through a hash table with linear probing. A place holds the keytab slot plus one, and
 * 0 marks it free. Both functions must probe in the same order.
 */
#include "compiler/key_index.h"

#include "base/diagnostics.h"

namespace opforge {
namespace {

unsigned key_hash(uint16_t key) { return ((key * 40503u) >> 8) & (KEY_INDEX_SIZE - 1); }

}  // namespace

void index_key(Generator& gen, int slot) {
    uint16_t key = gen.keytab[slot].key;
    for (unsigned h = key_hash(key);; h = (h + 1) & (KEY_INDEX_SIZE - 1)) {
        uint8_t& place = gen.key_index[h];
        if (place == 0) {
            // The place is one byte, so slot must not exceed 254.
            place = static_cast<uint8_t>(slot + 1);
            return;
        }
        if (gen.keytab[place - 1].key == key) return;  // the first definition stays
    }
}

const KeyEntry* find_key(const Generator& gen, uint16_t key) {
    // An unknown key is recognized at a free place, so the table must never be full.
    for (unsigned h = key_hash(key); gen.key_index[h] != 0; h = (h + 1) & (KEY_INDEX_SIZE - 1)) {
        const KeyEntry& entry = gen.keytab[gen.key_index[h] - 1];
        if (entry.key == key) return &entry;
    }
    fatal_at_line<message::key_not_found>(gen.line, key / 256, key % 256);
}

}  // namespace opforge
