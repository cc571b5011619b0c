// The decoder of the assembler table: turns the bytes that the encoder stored for
// one mnemonic back into plain records, for the mnemonic-list writer.
#pragma once

#include <cstdint>

#include "compiler/tables.h"

namespace opforge {

// How a mnemonic's line is written, from the first byte of its data and its flags.
enum class EntryForm {
    operand_pair_head,  // ASM_D16 then ASM_D32: the first name of a '/' or '#' pair
    wait_pair_head,     // ASM_WAIT: the first name of a '*' pair
    special_opcode,     // a line with a raw opcode and no variants
    special,            // ASM_SPECIAL without special_with_variants: variants not listed
    variants,           // head words, then the variant lines
};

struct DecodedVariant {
    uint32_t asm_value = 0;      // the variant's first argument
    unsigned oplist_number = 0;  // 0 for no operands, else the key's oplist + 1
    bool fpu = false;            // an fpvariant: asm_value is an escape byte
    uint8_t fpu_byte = 0;        // the second byte of an fpvariant
    bool lockable = false;
    unsigned level = 0;          // CPU level, 0 for the 8086
    bool operator==(const DecodedVariant&) const = default;
};

enum class VariantStep {
    variant,    // a variant was decoded
    end,        // ASM_END or the end of the entry's bytes
    irregular,  // a lock mark right before ASM_END, which the encoder never writes
};

// The bytes of one mnemonic: from its asmofs up to the next mnemonic's asmofs (or
// the end of asmtab). The decoder never reads past them, so a line whose data is
// shorter than its form expects cannot pull in the next line's bytes.
class EntryDecoder {
public:
    EntryDecoder(const Generator& gen, const MnEntry& entry) : data_(gen.asmtab), begin_(entry.asmofs) {
        int index = static_cast<int>(&entry - gen.mntab);
        end_ = index + 1 < gen.n_mnemonics ? gen.mntab[index + 1].asmofs : gen.asmtab_len;
        if (end_ > gen.asmtab_len) end_ = gen.asmtab_len;
        divisor_ = static_cast<uint32_t>(gen.n_opltypes + 1);
        form_ = decode_form(gen, entry);
        pos_ = begin_;
        if (form_ == EntryForm::variants)
            while (is_head_word(pos_)) ++pos_;
        head_end_ = pos_;
    }

    EntryForm form() const { return form_; }
    // Where the entry's data begin in asmtab.
    int offset() const { return begin_; }
    // For EntryForm::variants: the head markers (ASM_D16, ASM_D32, ASM_SPECIAL) in order.
    const uint8_t* head_words() const { return data_ + begin_; }
    int head_word_count() const { return head_end_ - begin_; }

    // For EntryForm::special_opcode: the raw opcode, the last byte of the data, right
    // after the ASM_SPECIAL it ends with. Usually that is the byte after asmofs, but a
    // lock mark, the D32 of a pair or a head marker stands before the ASM_SPECIAL and
    // moves it on. A special line without its raw opcode has none: 0.
    int special_opcode_byte() const {
        int last = end_ - 1;
        if (last > begin_ && data_[last - 1] == ASM_SPECIAL) return data_[last];
        return has(begin_ + 1) ? data_[begin_ + 1] : 0;
    }

    // For EntryForm::variants: the next variant. A variant cut short by the end of the
    // entry is not returned.
    VariantStep next(DecodedVariant& variant) {
        int q = pos_;
        if (!has(q) || data_[q] == ASM_END) return VariantStep::end;
        variant = DecodedVariant{};
        if (data_[q] == ASM_LOCKABLE) {
            variant.lockable = true;
            ++q;
        }
        if (variant.lockable && at(q) == ASM_END) {
            pos_ = end_;
            return VariantStep::irregular;
        }
        if (at(q) >= ASM_MACH1 && at(q) <= ASM_MACH6) variant.level = static_cast<unsigned>(data_[q++] - ASM_FIRST);
        uint32_t accumulator = 0;
        while (at(q) == ASM_ESCAPE) {
            accumulator += static_cast<uint32_t>(ASM_ESCAPE) << 8;
            ++q;
        }
        if (!has(q + 1)) return cut_short();
        uint32_t value = static_cast<uint32_t>(data_[q]) * 256 + data_[q + 1] + accumulator;
        q += 2;
        variant.asm_value = value / divisor_;
        variant.oplist_number = static_cast<unsigned>(value % divisor_);
        variant.fpu = variant.asm_value >= ESC_FIRST && variant.asm_value <= ESC_LAST;
        if (variant.fpu) {
            if (!has(q)) return cut_short();
            variant.fpu_byte = data_[q++];
        }
        pos_ = q;
        return VariantStep::variant;
    }

private:
    bool has(int q) const { return q >= begin_ && q < end_; }
    int at(int q) const { return has(q) ? data_[q] : -1; }

    // An FFh that is the last byte of the entry is its ASM_END, not ASM_SPECIAL.
    bool is_head_word(int q) const {
        int b = at(q);
        return b == ASM_D16 || b == ASM_D32 || (b == ASM_SPECIAL && q + 1 < end_);
    }

    EntryForm decode_form(const Generator& gen, const MnEntry& entry) const {
        int first = at(begin_);
        if (first == ASM_D16 && gen.asmtab_len > begin_ + 1 && gen.asmtab[begin_ + 1] == ASM_D32)
            return EntryForm::operand_pair_head;
        if (first == ASM_WAIT) return EntryForm::wait_pair_head;
        if (entry.flags & special_opcode) return EntryForm::special_opcode;
        if (!(entry.flags & special_with_variants) && first == ASM_SPECIAL) return EntryForm::special;
        return EntryForm::variants;
    }

    VariantStep cut_short() {
        pos_ = end_;
        return VariantStep::end;
    }

    const uint8_t* data_;
    int begin_;
    int end_ = 0;
    int pos_ = 0;
    int head_end_ = 0;
    uint32_t divisor_ = 1;
    EntryForm form_ = EntryForm::variants;
};

}  // namespace opforge
