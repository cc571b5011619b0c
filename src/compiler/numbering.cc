/*
 * Reads a variant's opcode fields into two numbers, a position in the opcode tables and a value
 * for the assembler stream, and then fills the table positions the variant covers. The types
 * already in optypes steer the reading: they tell whether a slash digit or a second byte follows.
 * Storing goes through set_entry, so two variants cannot claim one position.
 */
#include "compiler/numbering.h"

#include "base/diagnostics.h"
#include "compiler/field_readers.h"

namespace opforge {
namespace {

// Indexes are handed out in order of first use, and a group seen again gets its old one.
int agroup_index(Generator& gen, int unsq, uint32_t asm_value) {
    for (int i = 0; i < gen.n_agroups; ++i)
        if (gen.agroups[i].unsq == unsq) return i;
    if (gen.n_agroups >= MAX_AGROUPS) fatal_at_line<message::too_many_agroups>(gen.line);
    gen.agroups[gen.n_agroups] = {static_cast<uint16_t>(asm_value), static_cast<uint16_t>(unsq)};
    return gen.n_agroups++;
}

// Group members, coprocessor numbers and sparse group members cover one number each.
bool is_single_number_range(int n) {
    return (n >= GROUP_MEMBERS_BASE && n < SPARSE_BASE) || n >= SP_GROUP_BASE;
}

void append_lock(Generator& gen, int number) {
    if (gen.n_lock >= MAX_LOCK) fatal_at_line<message::too_many_lockable>(gen.line);
    gen.locktab[gen.n_lock++] = static_cast<uint16_t>(number);
}

}  // namespace

NumberedVariant number_variant(Generator& gen, const char*& cursor) {
    NumberedVariant v;
    int byte = get_hex_byte(gen.line, cursor);
    v.unsq = byte;
    v.asm_value = static_cast<uint32_t>(byte);
    if (byte == OPCODE_0F) {
        int second = get_hex_byte(gen.line, cursor);
        v.unsq = TWO_BYTE_BASE + second;
        v.asm_value = AV_TWO_BYTE + static_cast<uint32_t>(second);
    }
    if (gen.optypes[v.unsq] == OPTYPE_GROUP) {
        int digit = get_slash_digit(gen.line, cursor);
        int index = agroup_index(gen, v.unsq, v.asm_value);
        // With index 2 and "/5" the assembler value is AV_GROUP + 21, and the position is the
        // group's first member + 5.
        v.asm_value = AV_GROUP + 8 * static_cast<uint32_t>(index) + static_cast<uint32_t>(digit);
        v.unsq = gen.opinfo[v.unsq] + digit;
    }
    if (gen.optypes[v.unsq] == OPTYPE_COPR) {
        int escape = v.unsq;
        if (*cursor == '/') {
            int digit = get_slash_digit(gen.line, cursor);
            // Here the digit is the major part: "/3" on escape ESC_FIRST + 1 gives AV_FP_MEMORY +
            // 25.
            v.asm_value = AV_FP_MEMORY + 8 * static_cast<uint32_t>(digit) + static_cast<uint32_t>(escape - ESC_FIRST);
            v.unsq = gen.opinfo[escape] + digit;
        } else {
            int second = get_hex_byte(gen.line, cursor);
            if (second < ESC_REGISTER_FIRST) fatal_at_line<message::bad_second_escape_byte>(gen.line);
            v.unsq = gen.opinfo[escape] + 8 + ((second - ESC_REGISTER_FIRST) >> 3);
            // A run normally shares one number; a run marked as a group has eight, picked by the
            // low three bits.
            if (gen.optypes[v.unsq] == OPTYPE_FPGROUP) v.unsq = gen.opinfo[v.unsq] + (second & 7);
            v.second_byte = static_cast<uint8_t>(second);
        }
    }
    return v;
}

void store_variant(Generator& gen, const VariantToStore& variant) {
    int n = variant.unsq;
    if (variant.tail == Tail::without_operands) {
        // Assembler-only variants leave the tables untouched, here and below, though with operands
        // their width is still checked.
        if (variant.assembler_only) return;
        set_entry(gen, n, OPTYPES_BASE, variant.primary);
        gen.opmach[n] = static_cast<uint8_t>(variant.level);
        return;
    }
    int width = variant.key->width;
    if (is_single_number_range(n)) {
        if (width > 2) fatal_at_line<message::width_failure>(gen.line);
        // These ranges have one number per opcode, so a width of 2 is accepted but fills a single
        // entry.
        width = 1;
    }
    // Works for widths that are powers of two: with width 8, 50h passes, while 54h leaves 4 and
    // fails.
    if ((n & (width - 1)) != 0) fatal_at_line<message::width_alignment_failure>(gen.line);
    if (variant.assembler_only) return;
    int offset = gen.opltab[variant.key->oplist].offset;
    // A register-in-opcode run at 90h leaves 90h itself to NOP.
    for (int c = n == OPCODE_NOP ? 1 : 0; c < width; ++c) {
        set_entry(gen, n + c, offset, variant.primary);
        gen.opmach[n + c] = static_cast<uint8_t>(variant.level);
        if (variant.lockable) append_lock(gen, n + c);
    }
}

}  // namespace opforge
