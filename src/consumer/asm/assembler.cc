#include "consumer/asm/assembler.h"

#include "consumer/asm/encoding.h"
#include "consumer/asm/lookup.h"
#include "consumer/asm/operand_kinds.h"
#include "consumer/asm/operand_match.h"
#include "consumer/asm/operands.h"
#include "consumer/asm/string_operands.h"
#include "consumer/asm/variant.h"

namespace opforge::consumer {
namespace {

constexpr uint8_t LOCK_PREFIX = 0xF0;

// A segment register's name before the mnemonic is its override prefix, as the
// disassembler shows an override that no memory operand takes (es movsb).
// entries are the word's entries_of.
int typed_prefix_byte(const IncludeTables& t, std::string_view word, const MnemonicEntries* entries) {
    if (word.size() == 2) {
        for (int i = 0; i < SEGMENT_REGISTER_COUNT; ++i) {
            const char* name = register_name(RegClass::seg, i);
            if (lower_char(word[0]) == name[0] && lower_char(word[1]) == name[1]) return SEGMENT_PREFIX[i];
        }
    }
    return prefix_byte(t, entries);
}

// What the parser's prefix test asks of the tables, keeping the entries of the last
// word asked. The parser asks each leading word in turn and reads the first that is
// no prefix as the mnemonic, so when the line has one, these are its entries, which
// are then not looked up again.
struct PrefixLookup {
    const IncludeTables& t;
    const MnemonicEntries* last_entries = nullptr;

    static bool holds(void* context, std::string_view word) {
        PrefixLookup& lookup = *static_cast<PrefixLookup*>(context);
        lookup.last_entries = entries_of(lookup.t, word);
        return typed_prefix_byte(lookup.t, word, lookup.last_entries) >= 0;
    }
};

std::string needs_cpu_message(int level, int cpu_level) {
    return std::string("this form needs a ") + cpu_name(level) + " or newer; the " + cpu_name(cpu_level) +
           " is selected";
}

void add_prefix(const IncludeTables& t, uint8_t byte, int cpu_level, std::vector<uint8_t>& bytes) {
    if (prefix_level(t, byte) > cpu_level)
        throw Verdict{Refusal::needs_newer_cpu, needs_cpu_message(prefix_level(t, byte), cpu_level)};
    bytes.push_back(byte);
}

// A memory operand of no size that two variants would take at different sizes
// (fld [bx]: dword or qword) is refused rather than given the first one's size.
bool size_is_ambiguous(const LineContext& line, const Mnemonic& entry, size_t chosen, int size_bytes) {
    VariantResult other;
    for (size_t i = chosen + 1; i < entry.variants.size(); ++i) {
        try_variant(line, entry.variants[i], other);
        if (other.verdict.why == Refusal::none && other.implied_memory_size_bytes != 0 &&
            other.implied_memory_size_bytes != size_bytes)
            return true;
    }
    return false;
}

void check_lock(const Variant& variant, std::span<const Argument> args, const std::string& name) {
    if (!variant.lockable) throw Verdict{Refusal::not_lockable, "`" + lower(name) + "' with these operands takes no lock prefix"};
    if (args.empty() || args[0].kind != ArgKind::mem)
        throw Verdict{Refusal::not_lockable, "lock needs a memory destination"};
}

// The processor takes no instruction longer than 15 bytes.
void check_length(size_t length) {
    if (length > MAX_INSTRUCTION_LENGTH)
        throw Verdict{Refusal::out_of_range, "the instruction would be " + std::to_string(length) +
                                                 " bytes long; the processor takes 15 at most"};
}

// imul reg,imm is imul reg,reg,imm, the form programmers write for a register
// multiplied in place: the operands with the register repeated, in three.
std::span<const Argument> with_imul_source(const ParsedLine& parsed, Operands& three) {
    const Operands& operands = parsed.operands;
    // The operands first: most lines are told apart without a compare of the name.
    if (operands.size() != 2 || operands[0].kind != ArgKind::reg || operands[1].kind != ArgKind::imm ||
        parsed.mnemonic != "IMUL")
        return operands;
    three = operands;
    three.insert(1, operands[0]);
    return three;
}

// lgdt, lidt, sgdt and sidt move six bytes, a limit and a base, to which the tables
// give no size; fword ptr names it, as MASM and NASM take it: the operand without
// its size word, in copy.
std::span<const Argument> without_descriptor_size(const ParsedLine& parsed, std::span<const Argument> operands,
                                                  Operands& copy) {
    if (operands.size() != 1 || operands[0].kind != ArgKind::mem || operands[0].mem.size_bytes != SIZE_FWORD)
        return operands;
    const std::string& name = parsed.mnemonic;
    if (name != "LGDT" && name != "LIDT" && name != "SGDT" && name != "SIDT") return operands;
    copy.push_back(operands[0]);
    copy[0].mem.size_bytes = copy[0].size_bytes = SIZE_NONE;
    return copy;
}

// db, dw and dd: each value in its size, low byte first, into bytes.
void data_bytes(const ParsedLine& parsed, std::vector<uint8_t>& bytes) {
    for (const Constant& value : parsed.data) {
        if (!value_fits(value.value, parsed.data_size, value.bit_pattern))
            throw Verdict{Refusal::out_of_range,
                          "the value " + number_text(value.value) + " does not fit in " + size_in_words(parsed.data_size)};
        append_le(bytes, static_cast<uint64_t>(value.value), parsed.data_size);
    }
}

bool short_jump_variant(const IncludeTables& t, const Variant& variant) {
    if (variant.oplist >= t.oplists.size()) return false;
    for (const OperandItem& item : t.oplists[variant.oplist].items)
        if (item.kind == OperandKind::rel8) return true;
    return false;
}

// The first size word the operands carry ("dword"), or "" for none.
std::string size_word_of(std::span<const Argument> args) {
    for (const Argument& arg : args) {
        int size = arg.kind == ArgKind::mem ? arg.mem.size_bytes : arg.size_bytes;
        if (*size_word(size) != '\0') return size_word(size);
    }
    return "";
}

// Whether a variant would take the operands without their size words: then the
// size word is the reason the line is refused.
bool takes_without_size_words(const LineContext& line, const Mnemonic& entry) {
    std::vector<Argument> args(line.args.begin(), line.args.end());
    for (Argument& arg : args) arg.size_bytes = arg.mem.size_bytes = SIZE_NONE;
    LineContext plain{line.t, args, line.operand_size_bits, line.address_size_bits, line.address, line.bytes_before};
    VariantResult result;
    for (const Variant& variant : entry.variants) {
        try_variant(plain, variant, result);
        Refusal why = result.verdict.why;
        if (why == Refusal::none || why == Refusal::size_unknown) return true;
    }
    return false;
}

// The line's bytes into bytes, which are empty.
void encode(const PrefixLookup& lookup, const ParsedLine& parsed, uint32_t address, int cpu_level,
            std::vector<uint8_t>& bytes) {
    const IncludeTables& t = lookup.t;
    if (parsed.data_size != 0) return data_bytes(parsed, bytes);
    bool lock = false;
    for (const auto& prefix : parsed.prefixes) {
        uint8_t byte = static_cast<uint8_t>(typed_prefix_byte(t, prefix, entries_of(t, prefix)));
        add_prefix(t, byte, cpu_level, bytes);
        lock = lock || byte == LOCK_PREFIX;
    }
    if (parsed.mnemonic.empty()) return check_length(bytes.size());
    // A string instruction with its operands is the one without them, after the
    // source's override and with the address size of its registers.
    StringForm string_form;
    bool explicit_string = read_string_operands(parsed, string_form);
    ResolvedMnemonic resolved =
        explicit_string ? resolve_mnemonic(t, string_form.mnemonic, entries_of(t, string_form.mnemonic))
                        : resolve_mnemonic(t, parsed.mnemonic, lookup.last_entries);
    Operands imul_operands, descriptor_operands;
    std::span<const Argument> operands = explicit_string ? std::span<const Argument>{} : with_imul_source(parsed, imul_operands);
    operands = without_descriptor_size(parsed, operands, descriptor_operands);
    if (explicit_string) {
        if (string_form.segment >= 0) add_prefix(t, SEGMENT_PREFIX[string_form.segment], cpu_level, bytes);
        resolved.address_size_bits = string_form.address_size_bits;
    }
    if (resolved.wait) bytes.insert(bytes.begin(), WAIT_OPCODE);
    LineContext line{t, operands, resolved.operand_size_bits, resolved.address_size_bits, address, bytes.size()};
    const Mnemonic& entry = *resolved.entry;
    // The most telling reason met on the walk is the one told when no variant fits;
    // the message of none is made only then, as most lines find their variant.
    Verdict failure{Refusal::no_variant};
    std::string short_reach;  // why the short jump does not reach, when it does not
    int newer_level = 0;
    VariantResult result;
    for (size_t i = 0; i < entry.variants.size(); ++i) {
        const Variant& variant = entry.variants[i];
        // Only the variants whose list has the line's shape are tried: the others
        // would give no reason to tell.
        const Oplist& oplist = t.oplists[variant.oplist];
        if (!oplist.problem.empty() || !shape_fits(oplist.items, operands)) continue;
        try_variant(line, variant, result);
        if (result.verdict.why == Refusal::out_of_range && short_jump_variant(t, variant))
            short_reach = result.verdict.message;
        if (result.verdict.why != Refusal::none) {
            failure.keep_most_telling(result.verdict.why, std::move(result.verdict.message));
            continue;
        }
        if (result.level > cpu_level) {
            if (newer_level == 0 || result.level < newer_level) newer_level = result.level;
            failure.keep_most_telling(Refusal::needs_newer_cpu, needs_cpu_message(result.level, cpu_level));
            continue;
        }
        if (result.implied_memory_size_bytes != 0 && size_is_ambiguous(line, entry, i, result.implied_memory_size_bytes))
            throw Verdict{Refusal::size_unknown,
                          "the operand size is unknown: write its size, as in dword ptr [bx]"};
        if (lock) check_lock(variant, operands, parsed.mnemonic);
        for (uint8_t byte : result.bytes) bytes.push_back(byte);  // a few bytes: no call to copy them
        return check_length(bytes.size());
    }
    // Jcc beyond short reach before the 386: the message tells the target's reach
    // first, then the form that would reach it.
    if (failure.why == Refusal::needs_newer_cpu && !short_reach.empty())
        failure.message = short_reach + "; the near form needs a " + cpu_name(newer_level) + " or newer";
    if (failure.why == Refusal::no_variant) {
        std::string size_word = size_word_of(operands);
        failure.message = "no form of `" + lower(parsed.mnemonic) + "' takes these operands";
        if (!size_word.empty() && takes_without_size_words(line, entry)) failure.message += " with the size " + size_word;
    }
    throw failure;
}

// An unknown mnemonic is the fault to tell, whatever follows it.
Verdict most_telling(const IncludeTables& t, const Verdict& verdict) {
    if (verdict.why != Refusal::syntax || verdict.mnemonic.empty() || names_string_instruction(verdict.mnemonic))
        return verdict;
    return is_known_mnemonic(t, verdict.mnemonic) ? verdict : unknown_mnemonic(verdict.mnemonic);
}

}  // namespace

void assemble_line(const IncludeTables& t, std::string_view line, uint32_t address, int cpu_level, Assembled& out) {
    out.bytes.clear();
    out.refusal = Refusal::none;
    out.message.clear();
    out.data = false;
    try {
        PrefixLookup lookup{t, nullptr};
        ParsedLine parsed = parse_asm_line(line, PrefixTest{PrefixLookup::holds, &lookup}, address);
        if (parsed.empty) return;
        out.data = parsed.data_size != 0;
        encode(lookup, parsed, address, cpu_level < CPU_8086 ? CPU_8086 : cpu_level > CPU_686 ? CPU_686 : cpu_level,
               out.bytes);
    } catch (const Verdict& refused) {
        Verdict told = most_telling(t, refused);
        out.bytes.clear();
        out.refusal = told.why;
        out.message = told.message;
    }
}

Assembled assemble_line(const IncludeTables& t, std::string_view line, uint32_t address, int cpu_level) {
    Assembled out;
    assemble_line(t, line, address, cpu_level, out);
    return out;
}

}  // namespace opforge::consumer
