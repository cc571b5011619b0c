#include "driver/order_rules.h"

#include "base/diagnostics.h"
#include "compiler/key_index.h"

namespace opforge {

void read_order_file(Generator& gen, InputFile& in) {
    while (read_line(gen.line, in)) {
        if (gen.n_ordrules >= MAX_ORDRULES) fatal("Too many ordering restrictions.");
        OrderRule& rule = gen.ordtab[gen.n_ordrules];
        const char* cursor = gen.line.linebuf;
        rule.first = find_key(gen, get_key(gen.line, cursor));
        cursor = skip_blanks(cursor);
        rule.second = find_key(gen, get_key(gen.line, cursor));
        if (*cursor != '\0') fatal("Syntax error in ordering file.");
        ++gen.n_ordrules;
        gen.order_closed = false;
    }
}

}  // namespace opforge
