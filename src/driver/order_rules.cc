#include "driver/order_rules.h"

#include "driver/diagnostics.h"

namespace opforge {

void read_order_file(Generator& gen, InputFile& in) {
    while (read_line(gen, in)) {
        if (gen.n_ordrules >= MAX_ORDRULES) fatal("Too many ordering restrictions.");
        OrderRule& rule = gen.ordtab[gen.n_ordrules];
        const char* cursor = gen.linebuf;
        rule.first = find_key(gen, get_key(gen, cursor));
        cursor = skip_blanks(cursor);
        rule.second = find_key(gen, get_key(gen, cursor));
        if (*cursor != '\0') fatal("Syntax error in ordering file.");
        ++gen.n_ordrules;
    }
}

void mark_order(Generator& gen, const KeyEntry* entry) {
    // A key already flagged has had its predecessors flagged too; not descending
    // again also ends rules that form a cycle.
    uint8_t& seen = gen.keyseen[entry - gen.keytab];
    if (seen) return;
    seen = 1;
    for (int i = 0; i < gen.n_ordrules; ++i)
        if (gen.ordtab[i].second == entry) mark_order(gen, gen.ordtab[i].first);
}

void reset_variant_order(Generator& gen) {
    for (int i = 0; i < gen.n_keys; ++i) gen.keyseen[i] = 0;
}

void check_variant_order(Generator& gen, const KeyEntry* entry) {
    if (gen.keyseen[entry - gen.keytab]) fatal_at_line(gen, "Variants out of order.");
    mark_order(gen, entry);
}

}  // namespace opforge
