/*
 * Claims the opcode positions that are fixed before any instruction line is parsed, and later
 * numbers the sparse positions that ended up taken. Seeding and parsing both go through set_entry,
 * which ends the run on a position already in use. Seeding therefore has to come first: the parser
 * reads the group and coprocessor types from these entries.
 */
#include "base/diagnostics.h"
#include "compiler/fixed_tables.h"
#include "compiler/numbering.h"

namespace opforge {
namespace {

constexpr int PREFIX_LEVEL = 3;  // FS, GS and the size prefixes came with the 386

bool valid_fpgroup(uint16_t value) {
    int escape = value >> 8;
    int second = value & 0xFF;
    return escape >= ESC_FIRST && escape <= ESC_LAST && second >= ESC_REGISTER_FIRST;
}

}  // namespace

void set_entry(Generator& gen, int number, int type, int info) {
    if (gen.optypes[number] != OPTYPE_NONE)
        fatal_at_line<message::duplicate_index>(gen.line, number, number);
    gen.optypes[number] = static_cast<int16_t>(type);
    gen.opinfo[number] = static_cast<uint16_t>(info);
}

// Each escape byte owns 16 numbers: 8 memory forms, then 8 runs of eight register forms. For
// escape ESC_FIRST + 1 and second byte ESC_REGISTER_FIRST + 0x10 the result is COPR_BASE + 16 + 8
// + 2.
int fpgroup_number(uint16_t value) {
    int escape = value >> 8;
    int second = value & 0xFF;
    return COPR_BASE + 16 * (escape - ESC_FIRST) + 8 + ((second - ESC_REGISTER_FIRST) >> 3);
}

void seed_fixed_entries(Generator& gen) {
    set_entry(gen, OPCODE_0F, OPTYPE_ESC0F, TWO_BYTE_BASE);
    for (const PrefixEntry& prefix : prefixtab) set_entry(gen, prefix.byte, OPTYPE_PREFIX, prefix.flags);
    // set_entry stores no CPU level, so it is written directly.
    for (int byte : {0x64, 0x65, 0x66, 0x67}) gen.opmach[byte] = PREFIX_LEVEL;
    for (const GroupPair& group : grouptab) set_entry(gen, group.number, OPTYPE_GROUP, group.first_member);
    for (const GroupPair& group : sp_grouptab) set_entry(gen, group.number, OPTYPE_GROUP, group.first_member);
    for (int escape = ESC_FIRST; escape <= ESC_LAST; ++escape)
        set_entry(gen, escape, OPTYPE_COPR, COPR_BASE + 16 * (escape - ESC_FIRST));
    for (int i = 0; i < N_FPGROUPS; ++i) {
        // Checked before fpgroup_number, whose result would fall outside the escape's register
        // slots for a bad value.
        if (!valid_fpgroup(fpgrouptab[i])) fatal<message::bad_fpgroup>(i);
        set_entry(gen, fpgroup_number(fpgrouptab[i]), OPTYPE_FPGROUP, FPGROUP_BASE + 8 * i);
    }
    for (int i = 0; i < N_SP_FPGROUPS; ++i) {
        if (!valid_fpgroup(sp_fpgrouptab[i])) fatal<message::bad_sp_fpgroup>(i);
        set_entry(gen, fpgroup_number(sp_fpgrouptab[i]), OPTYPE_FPGROUP, SP_FPGROUP_BASE + 8 * i);
    }
}

SqueezedNumbers squeeze_numbers(const Generator& gen) {
    // Every place of squeezed is written below, so the arrays start unfilled.
    SqueezedNumbers numbers;
    int count = 0;
    for (int i = 0; i < N_SPARSE; ++i) {
        int n = SPARSE_BASE + i;
        if (gen.optypes[n] == OPTYPE_NONE) {
            numbers.squeezed[i] = 0;
            continue;
        }
        numbers.taken[count++] = static_cast<uint16_t>(n);
        // Stored after the increment, so 0 stays free to mean an unused number. A free place
        // followed by two taken ones gets 0, 1, 2.
        numbers.squeezed[i] = static_cast<uint16_t>(count);
    }
    numbers.count = count;
    return numbers;
}

int count_squeezed(const Generator& gen) { return squeeze_numbers(gen).count; }

}  // namespace opforge
