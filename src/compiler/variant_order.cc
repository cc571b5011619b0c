#include "compiler/variant_order.h"

#include "base/diagnostics.h"

namespace opforge {

namespace {

// order_before of every slot: the slot, and everything a chain of rules puts before
// it. Each round lets every rule pass on what its first key has; the sets only
// grow, so the rounds end, and rules that form a cycle end too.
void close_order_rules(Generator& gen) {
    for (int slot = 0; slot < MAX_KEYS; ++slot) {
        gen.order_before[slot] = KeySet{};
        gen.order_before[slot].add(slot);
    }
    for (bool changed = true; changed;) {
        changed = false;
        for (int i = 0; i < gen.n_ordrules; ++i) {
            KeySet& later = gen.order_before[gen.ordtab[i].second - gen.keytab];
            KeySet grown = later;
            grown.add(gen.order_before[gen.ordtab[i].first - gen.keytab]);
            if (grown == later) continue;
            later = grown;
            changed = true;
        }
    }
    gen.order_closed = true;
}

}  // namespace

void mark_order(Generator& gen, const KeyEntry* entry) {
    if (!gen.order_closed) close_order_rules(gen);
    gen.keyseen.add(gen.order_before[entry - gen.keytab]);
}

void reset_variant_order(Generator& gen) { gen.keyseen = KeySet{}; }

void check_variant_order(Generator& gen, const KeyEntry* entry) {
    if (gen.keyseen.has(static_cast<int>(entry - gen.keytab))) fatal_at_line<message::variants_out_of_order>(gen.line);
    mark_order(gen, entry);
}

}  // namespace opforge
