/*
 * Reads one pair of keys a line into ordtab. find_key ends the run on an unknown key, so the keys
 * must be indexed before this reader starts.
 */
#include "driver/order_rules.h"

#include "base/diagnostics.h"
#include "compiler/key_index.h"

namespace opforge {

void read_order_file(Generator& gen, InputFile& in) {
    while (read_line(gen.line, in)) {
        if (gen.n_ordrules >= MAX_ORDRULES) fatal<message::too_many_order_rules>();
        OrderRule& rule = gen.ordtab[gen.n_ordrules];
        const char* cursor = gen.line.linebuf;
        rule.first = find_key(gen, get_key(gen.line, cursor));
        cursor = skip_blanks(cursor);
        rule.second = find_key(gen, get_key(gen.line, cursor));
        // No blanks are skipped after the second key, so even a trailing one is a syntax error.
        if (*cursor != '\0') fatal<message::order_syntax_error>();
        ++gen.n_ordrules;
        gen.order_closed = false;
    }
}

}  // namespace opforge
