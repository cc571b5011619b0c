// The proof of the numbers that the decoder and the line assembler use as indexes,
// positions and flags: each is checked against the bound it must meet, so that
// neither needs a check of its own (reader.h states what holds after it).
#include <vector>

#include "base/diagnostics.h"
#include "consumer/include/section_reading.h"

namespace opforge::consumer::reading {
namespace {

// What a dispatch kind does with its opinfo value: the first of span positions that
// the next byte, or a field of the ModR/M byte, selects among.
struct Dispatch {
    unsigned kind;
    unsigned span;
    const char* name;
};
constexpr Dispatch DISPATCHES[] = {
    {OPTYPE_ESC0F, 256, "the 0Fh escape"},
    {OPTYPE_GROUP, 8, "a group"},
    {OPTYPE_COPR, 16, "a coprocessor escape"},
    {OPTYPE_FPGROUP, 8, "a coprocessor register group"},
};

const Dispatch* dispatch_of(const TypeItem& type) {
    if (type.is_oplist) return nullptr;
    for (const Dispatch& d : DISPATCHES)
        if (d.kind == type.value) return &d;
    return nullptr;
}

// The prefix flags a decoder knows: bits 0 to 5, and the segment register's number
// (0 ES to 5 GS) in bits 8 to 10 when bit 0 is set.
constexpr unsigned PREFIX_FLAG_BITS = 0x3F;
constexpr unsigned PREFIX_SEGMENT_FLAG = 0x01;
constexpr unsigned PREFIX_SEGMENT_SHIFT = 8;
constexpr unsigned LAST_SEGMENT = 5;

bool prefix_flags_known(unsigned flags) {
    unsigned segment = flags >> PREFIX_SEGMENT_SHIFT;
    if (flags & PREFIX_SEGMENT_FLAG) return (flags & ~(PREFIX_FLAG_BITS | 0x700u)) == 0 && segment <= LAST_SEGMENT;
    return (flags & ~PREFIX_FLAG_BITS) == 0;
}

}  // namespace

void LineCursor::check_numbers() {
    // The item of each position and the line it stands on.
    std::vector<int> items(N_UNSQUEEZED);
    for (int n = 0; n < N_UNSQUEEZED; ++n) items[n] = item_index(tables, n);
    auto line_of = [&](int n) { return info_lines[static_cast<size_t>(items[n])]; };
    for (int n = 0; n < N_UNSQUEEZED; ++n) {
        if (items[n] < 0) continue;
        const TypeItem& type = tables.optypes[items[n]];
        unsigned value = tables.opinfo[items[n]].value;
        if (!type.is_oplist && type.value == OPTYPE_PREFIX && !prefix_flags_known(value))
            fail_at(line_of(n), format("opcode position %03Xh is a prefix with the flags %Xh, which name no prefix: "
                                       "expected bits 0 to 5, and a segment 0 to 5 in bits 8 to 10",
                                       count(n), value));
        const Dispatch* d = dispatch_of(type);
        if (d && (value >= N_UNSQUEEZED || N_UNSQUEEZED - value < d->span))
            fail_at(line_of(n), format("opcode position %03Xh is %s to the %u positions from %Xh on, past the last "
                                       "position, %03Xh",
                                       count(n), d->name, d->span, value, count(N_UNSQUEEZED - 1)));
    }
    // Every chain of dispatches ends: the number of steps from each position, found
    // depth first; a position met again on its own chain is a loop.
    enum : int { unseen = -1, on_chain = -2 };
    std::vector<int> steps(N_UNSQUEEZED, unseen);
    auto walk = [&](auto& self, int n) -> int {
        if (steps[n] == on_chain)
            fail_at(line_of(n), format("the dispatch from opcode position %03Xh leads back to it", count(n)));
        if (steps[n] != unseen) return steps[n];
        const Dispatch* d = items[n] < 0 ? nullptr : dispatch_of(tables.optypes[items[n]]);
        if (!d) return steps[n] = 0;
        steps[n] = on_chain;
        int most = 0;
        unsigned first = tables.opinfo[items[n]].value;
        for (unsigned i = 0; i < d->span; ++i) {
            int next = self(self, static_cast<int>(first + i));
            if (next > most) most = next;
        }
        if (most + 1 > MAX_DISPATCH_STEPS)
            fail_at(line_of(n), format("the dispatch from opcode position %03Xh takes more than %d steps", count(n),
                                       MAX_DISPATCH_STEPS));
        return steps[n] = most + 1;
    };
    for (int n = 0; n < N_UNSQUEEZED; ++n) walk(walk, n);
}

}  // namespace opforge::consumer::reading
