#include "compiler/asm_table.h"

#include "base/diagnostics.h"

namespace opforge {
namespace {

// A character that ends the symbol MN_<name> in the include file's lines, so that no
// assembler can take it: a quote opens a string, a comma ends an argument and a
// semicolon starts a comment.
bool breaks_symbol(char c) { return c == '"' || c == '\'' || c == ',' || c == ';'; }

}  // namespace

// Tests the table's end first, as put_asm_byte does, so a full table is reported even when the
// value is too large as well.
void asm_byte_failure(const Generator& gen) {
    if (gen.asmtab_len >= ASMTAB_SIZE) fatal_at_line<message::asm_table_overflow>(gen.line);
    fatal_at_line<message::asm_value_overflows_byte>(gen.line);
}

int put_machine(Generator& gen, const char*& cursor, bool encoded) {
    if (*cursor != ';') return 0;
    char digit = cursor[1];
    if (digit < '1' || digit > '6') fatal_at_line<message::bad_machine_type>(gen.line);
    int level = digit - '0';
    if (encoded) put_asm_byte(gen, static_cast<uint32_t>(ASM_FIRST + level));
    cursor += 2;
    return level;
}

int add_mnemonic(Generator& gen, const char* start, const char* end, uint16_t flags) {
    if (gen.n_mnemonics >= MAX_MNEMONICS) fatal_at_line<message::too_many_mnemonics>(gen.line);
    if (start < end && *start == '+') {
        if (gen.n_saved >= MAX_SAVED) fatal_at_line<message::too_many_saved_mnemonics>(gen.line);
        gen.savetab[gen.n_saved++] = static_cast<uint16_t>(gen.n_mnemonics);
        ++start;
    }
    if (start < end && *start >= '0' && *start <= '9') fatal_at_line<message::mnemonic_starts_with_digit>(gen.line);
    // The name becomes the symbol MN_<name> of the include file's lines.
    for (const char* c = start; c < end; ++c)
        if (breaks_symbol(*c)) fatal_at_line<message::unhandled_character>(gen.line, *c);
    int len = static_cast<int>(end - start);
    char* name = xalloc(gen.arena, static_cast<uint16_t>(len + 1), "mnemonic name");
    for (int i = 0; i < len; ++i) {
        char c = start[i];
        name[i] = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    name[len] = '\0';
    MnEntry& entry = gen.mntab[gen.n_mnemonics];
    entry.name = name;
    entry.len = static_cast<int16_t>(len);
    entry.asmofs = static_cast<int16_t>(gen.asmtab_len);
    entry.flags = flags;
    return gen.n_mnemonics++;
}

void put_variant(Generator& gen, uint32_t asm_value, uint16_t oplist_number, uint8_t second_byte) {
    // The factor leaves room for every list number plus 0 for no operands. With 99 lists, value 5
    // and list 7 give 5 * 100 + 7 = 507, stored as the bytes 1 and 251.
    uint32_t value = asm_value * static_cast<uint32_t>(gen.n_opltypes + 1) + oplist_number;
    uint32_t high = value >> 8;
    uint32_t escapes = 0;
    while (high >= ASM_FIRST) {
        put_asm_byte(gen, ASM_ESCAPE);
        high -= ASM_FIRST;
        ++escapes;
    }
    if (escapes > 1)
        gen.notices += notice_at_line<message::escape_bytes_needed>(gen.line, static_cast<unsigned long>(escapes));
    put_asm_byte(gen, high);
    put_asm_byte(gen, value & 0xFF);
    if (second_byte != 0) put_asm_byte(gen, second_byte);
}

}  // namespace opforge
