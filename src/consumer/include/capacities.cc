#include "consumer/include/capacities.h"

#include <string>
#include <string_view>
#include <unordered_set>

namespace opforge::consumer::reading {
namespace {

// The line of a section's label, for the tables whose rows keep no line of their own.
int label_line(const LineCursor& cursor, std::string_view label) {
    for (size_t i = 0; i < cursor.lines.size(); ++i)
        if (cursor.lines[i] == label) return static_cast<int>(i) + 1;
    return 1;
}

void check_list(const LineCursor& cursor, size_t size, size_t most, const char* label, const char* what) {
    if (size > most)
        cursor.fail_at(label_line(cursor, label), std::string(what) + " holds " + std::to_string(size) +
                                                      " numbers, more than the " + std::to_string(most) +
                                                      " opforge writes at most");
}

}  // namespace

void check_capacities(const LineCursor& cursor) {
    const IncludeTables& t = cursor.tables;
    if (t.oplists.size() > MOST_OPERAND_LISTS + 1)
        cursor.fail_at(t.oplists[MOST_OPERAND_LISTS + 1].line,
                       "more than " + std::to_string(MOST_OPERAND_LISTS) +
                           " operand lists besides the void one, the most opforge writes");
    check_list(cursor, t.agroups.size(), MOST_AGROUPS, "agroups label word", "agroups");
    // A variant takes at least two bytes of the assembler's table (its opcode and
    // operand list), an fpvariant three; a mne line its name and two bytes.
    // Each name has its entries in the index of names, so that when the index holds
    // no more than the most, as in every file opforge writes, the names need no count
    // of their own to find the line where one too many comes.
    bool count_names = t.mnemonic_entries.size() > MOST_MNEMONIC_NAMES;
    std::unordered_set<std::string_view> names;
    size_t name_bytes = 0, variant_bytes = 0;
    for (const Mnemonic& mn : t.mnemonics) {
        if (count_names) names.insert(mn.name);
        if (names.size() > MOST_MNEMONIC_NAMES)
            cursor.fail_at(mn.line, "more than " + std::to_string(MOST_MNEMONIC_NAMES) +
                                        " mnemonic names, the most opforge writes");
        name_bytes += mn.name.size() + 2;
        if (name_bytes > MOST_MNEMONIC_BYTES)
            cursor.fail_at(mn.line, "more than " + std::to_string(MOST_MNEMONIC_BYTES) +
                                        " bytes of mnemonics (each name and two bytes), the most opforge writes");
        for (size_t i = 0; i < mn.variants.size(); ++i) {
            variant_bytes += mn.variants[i].opcode.form == OpcodeForm::coprocessor_register ? 3 : 2;
            if (variant_bytes > MOST_VARIANT_BYTES)
                cursor.fail_at(mn.line + 1 + static_cast<int>(i),
                               "the variants take more than the " + std::to_string(MOST_VARIANT_BYTES) +
                                   " bytes of the assembler's table that opforge writes at most");
        }
    }
    check_list(cursor, t.wtab.size(), MOST_WTAB, "wtab2 label word", "wtab");
    check_list(cursor, t.ltabo.size(), MOST_LTABO, "ltabo2 label word", "ltabo");
    check_list(cursor, t.ltaba.size(), MOST_LTABA, "ltaba2 label word", "ltaba");
    check_list(cursor, t.locktab.size(), MOST_LOCKS, "locktab label word", "locktab");
}

}  // namespace opforge::consumer::reading
