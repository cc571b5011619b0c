// Every text that opforge tells its user, each declared once: the name the code
// raises it by, how it is reported and its printf format. The fuzzers' list of the
// program's messages and the check that the format reference documents each of
// them are both made from this list. A new message is added here and raised by
// its name (see diagnostics.h).
#pragma once

namespace opforge {

enum class Reporter {
    plain,           // fatal: the message alone
    at_line,         // fatal_at_line: after "Line %d of `%s':  "
    notice,          // a notice on standard error; the run goes on
    notice_at_line,  // a notice after the line prefix
    system,          // a system-error message: the text, ": " and the system's description
};

struct Message {
    const char* name;
    Reporter reporter;
    const char* format;
};

// name, reporter, format
#define OPFORGE_MESSAGES(M)                                                                    \
    /* Input lines and keys. */                                                                \
    M(input_unreadable, system, "%s")                                                          \
    M(line_too_long, at_line, "too long.")                                                     \
    M(key_expected, at_line, "key expected")                                                   \
    M(key_too_long, at_line, "key too long")                                                   \
    M(key_not_found, at_line, "can't find key %c%c")                                           \
    M(no_memory_for_copy, plain, "Cannot allocate %u bytes for %s")                            \
    /* instr.key and instr.ord. */                                                             \
    M(too_many_keys, plain, "Too many keys.")                                                  \
    M(too_many_operand_lists, plain, "Too many operand list types.")                           \
    M(operand_list_offset_too_large, plain, "Offset %d of operand list too large.\n")          \
    M(too_many_order_rules, plain, "Too many ordering restrictions.")                          \
    M(order_syntax_error, plain, "Syntax error in ordering file.")                             \
    /* instr.set: numbering, parsing and the assembler table. */                               \
    M(variants_out_of_order, at_line, "Variants out of order.")                                \
    M(duplicate_index, at_line, "Duplicate information for index %d (%04Xh)")                  \
    M(bad_fpgroup, plain, "Bad value for fpgrouptab[%d]")                                      \
    M(bad_sp_fpgroup, plain, "Bad value for sp_fpgrouptab[%d]")                                \
    M(too_many_agroups, at_line, "Too many agroup entries")                                    \
    M(bad_second_escape_byte, at_line, "Bad second escape byte")                               \
    M(width_failure, at_line, "width failure")                                                 \
    M(width_alignment_failure, at_line, "width alignment failure")                             \
    M(too_many_lockable, at_line, "Too many lockable instructions")                            \
    M(digit_expected_after_caret, at_line, "Expected digit after carat (^)")                   \
    M(caret_number_too_high, at_line, "Number %d after carat (^) too high, max 15")            \
    M(address_suffix_required, at_line, "Required address size mnemonic suffix not supported.") \
    M(hex_digit_expected, at_line, "Hex digit expected instead of `%c'")                       \
    M(slash_expected, at_line, "Slash `/' expected")                                           \
    M(octal_digit_expected, at_line, "Octal digit expected after slash")                       \
    M(unhandled_character, at_line, "Syntax error. (Unhandled character %c)")                  \
    M(too_many_slash_entries, at_line, "Too many slash entries")                               \
    M(too_many_hash_entries, at_line, "Too many hash entries")                                 \
    M(too_many_star_entries, at_line, "Too many star entries")                                 \
    M(trailing_garbage, at_line, "Syntax error. (Trailing garbage)")                           \
    M(too_many_mnemonics, at_line, "Too many mnemonics")                                       \
    M(too_many_saved_mnemonics, at_line, "Too many mnemonics to save")                         \
    M(mnemonic_starts_with_digit, at_line, "Mnemonic starting with digit")                     \
    M(bad_machine_type, at_line, "bad machine type")                                           \
    M(asm_table_overflow, at_line, "Assembler table overflow.")                                \
    M(asm_value_overflows_byte, at_line, "Internal error: Assembler table value overflows byte.") \
    M(escape_bytes_needed, notice_at_line, "%lu assembler table escape bytes necessary.\n")    \
    M(too_many_squeezed, plain, "Too many squeezed entries (%d, at most 255).")                \
    /* The include file. */                                                                    \
    M(no_mnemonics, plain, "No assembler mnemonics!")                                          \
    M(mnemonics_too_large, plain, "%d bytes of mnemonics.  That's too many.\n")                \
    M(irregular_check, notice, "Irregular check succeeded for mnemonic %s\n")                  \
    M(offset_not_found, plain, "offset not found for %u: %X")                                  \
    /* Writing and installing the include file. */                                             \
    M(tmp_file_failed, system, "quorvane.tmp")                                                 \
    M(rename_inc_failed, system, "rename quorvane.inc -> quorvane.old")                        \
    M(rename_tmp_failed, system, "rename quorvane.tmp -> quorvane.inc")                        \
    M(waiting_for_other_run, notice, "opforge: waiting for another run in this directory to finish\n") \
    M(no_memory, system, "opforge")                                                            \
    M(standard_output_failed, system, "standard output")

namespace message {
#define OPFORGE_DECLARE_MESSAGE(name, reporter, format) \
    inline constexpr Message name{#name, Reporter::reporter, format};
OPFORGE_MESSAGES(OPFORGE_DECLARE_MESSAGE)
#undef OPFORGE_DECLARE_MESSAGE
}  // namespace message

#define OPFORGE_LIST_MESSAGE(name, reporter, format) &message::name,
inline constexpr const Message* ALL_MESSAGES[] = {OPFORGE_MESSAGES(OPFORGE_LIST_MESSAGE)};
#undef OPFORGE_LIST_MESSAGE

}  // namespace opforge
