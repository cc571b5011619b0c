/*
 * Writes the mnemonic list of the include file, one mne line per listed entry and, for entries
 * with variants, a block closed by endvariant. write_mnlist first links mntab into a list, then
 * walks that list four times, so that the entries come out grouped by suffix flags with a label
 * between the groups. For each listed entry a fresh EntryDecoder reads the stored bytes; its form
 * picks the line, and write_variants pulls the variants from it one at a time. The output goes to
 * one TextBuffer, while gen also takes the notices.
 */
#include <string_view>

#include "base/diagnostics.h"
#include "base/line_format.h"
#include "writer/asm_decoder.h"
#include "writer/include_writer.h"
#include "writer/sections.h"

namespace opforge {
namespace {

// One variant line; every part is bounded, so the line fits in the room asked for.
void write_variant(const DecodedVariant& v, TextBuffer& out) {
    // The pieces are written straight into the reserved room, and advance_to(p) at the end makes
    // them part of the output. A longer or an added piece must still fit in the 128 characters
    // asked for here.
    char* p = out.room(128);
    p = v.fpu ? put_at<"\t fpvariant ">(p) : put_at<"\t variant ">(p);
    // Group values are split into group number and member: a value 20 above AV_GROUP gives 20 >> 3
    // = 2 and 20 & 7 = 4, so AGRP(2,4). Plain opcodes get at least three hex digits, so that F4h
    // becomes 0f4h; without a leading digit the assembler would read a name.
    if (v.asm_value >= AV_GROUP)
        p = put_at<"AGRP(%lu,%u)">(p, static_cast<unsigned long>((v.asm_value - AV_GROUP) >> 3),
                                   (v.asm_value - AV_GROUP) & 7);
    else
        p = put_at<"%03xh">(p, v.asm_value);
    p = put_at<", %u">(p, v.oplist_number);
    if (v.fpu) p = put_at<", %03xh">(p, v.fpu_byte);
    if (v.lockable) p = put_at<", ASM_LOCKABLE">(p);
    if (v.level != 0) p = put_at<", ASM_MACH%u">(p, v.level);
    *p++ = '\n';
    out.advance_to(p);
}

// Pulls variants until the decoder reports the end. An irregular step adds a notice and gives up
// the rest of this entry, but it is not fatal: the lines already written stay, and write_entry
// still closes the block with endvariant.
void write_variants(Generator& gen, const MnEntry& entry, EntryDecoder& decoder, TextBuffer& out) {
    DecodedVariant variant;
    for (;;) {
        VariantStep step = decoder.next(variant);
        if (step == VariantStep::end) return;
        if (step == VariantStep::irregular) {
            gen.notices += notice<message::irregular_check>(entry.name);
            return;
        }
        write_variant(variant, out);
    }
}

void write_head_words(const EntryDecoder& decoder, TextBuffer& out) {
    const uint8_t* words = decoder.head_words();
    for (int i = 0; i < decoder.head_word_count(); ++i) {
        if (words[i] == ASM_D16)
            out += ", ASM_D16";
        else if (words[i] == ASM_D32)
            out += ", ASM_D32";
        else
            out += ", ASM_SPECIAL";
    }
}

// The special_opcode_byte and the head words are asked for just in the forms that have them. The
// first name of an operand or WAIT pair gets a single line without a block, because the variants
// are stored with the entry after it.
void write_entry(Generator& gen, const MnEntry& entry, TextBuffer& out) {
    EntryDecoder decoder(gen, entry);
    std::string_view name(entry.name, static_cast<size_t>(entry.len));
    unsigned ofs = static_cast<unsigned>(decoder.offset());
    switch (decoder.form()) {
    case EntryForm::operand_pair_head:
        put<"\tmne %s, ASM_D16\t; ofs=%Xh\n">(out, name, ofs);
        break;
    case EntryForm::wait_pair_head:
        put<"\tmne %s, ASM_WAIT\t; ofs=%Xh\n">(out, name, ofs);
        break;
    case EntryForm::special_opcode:
        put<"\tmne %s, ASM_SPECIAL, %03xh\t; ofs=%Xh\n">(out, name, decoder.special_opcode_byte(), ofs);
        break;
    case EntryForm::special:
        put<"\tmne %s, ASM_SPECIAL\t; ofs=%Xh\n">(out, name, ofs);
        break;
    case EntryForm::variants:
        put<"\tmne %s">(out, name);
        write_head_words(decoder, out);
        put<"\t; ofs=%Xh\n">(out, ofs);
        write_variants(gen, entry, decoder, out);
        out += "\t endvariant\n";
        break;
    }
}

// An entry whose flags hold more than one of the tested bits is listed in each matching pass, and
// its size is then counted each time.
bool listed_in_pass(uint16_t flags, int pass) {
    switch (pass) {
    case 0: return (flags & any_suffix) == 0;
    case 1: return flags & a_suffix_allowed;
    case 2: return flags & o_suffix_allowed;
    default: return flags & o_suffix_required;
    }
}

// The text written after each pass: the label of the next group, or the end.
const char* const after_pass[] = {
    ("\n; The following mnemonics allow an address size suffix\n"
     "; but do not require it.\n"
     "\n"
     "mnlist_a_suffix_allowed label near\n"
     "\n"),
    ("\n; The following mnemonics allow an operand size suffix\n"
     "; but do not require it.\n"
     "\n"
     "mnlist_o_suffix_allowed label near\n"
     "\n"),
    ("\n; The following mnemonics require an operand size suffix.\n"
     "\n"
     "mnlist_o_suffix_required label near\n"
     "\n"),
    ("\nend_mnlist label near\n"
     "\n"),
};

}  // namespace

void write_mnlist(Generator& gen, TextBuffer& out) {
    // With no mnemonics the head is null, so the four passes write nothing but their labels.
    gen.mnlist_head = gen.n_mnemonics > 0 ? &gen.mntab[0] : nullptr;
    for (int i = 0; i < gen.n_mnemonics; ++i)
        gen.mntab[i].next = i + 1 < gen.n_mnemonics ? &gen.mntab[i + 1] : nullptr;

    out += "\n;--- List of assembler mnemonics and data.\n"
           ";--- variant's 1. argument (=a):\n"
           ";---   if a < 0x100: one byte opcode.\n"
           ";---   if a >= 0x100 && a < 0x200: two byte \"0F\"-opcode.\n"
           ";---   if a >= 0x200 && a < 0x240: fp instruction.\n"
           ";---   if a >= 0x240: refers to agroups [macro AGRP() is used].\n"
           ";--- variant's 2. argument is index into array opindex.\n"
           "\n"
           "mnlist label near\n";

    // Each mne line takes the name and two bytes in the consumer's mnemonic table.
    int mnsize = 0;
    for (int pass = 0; pass < 4; ++pass) {
        for (const MnEntry* entry = gen.mnlist_head; entry; entry = entry->next) {
            if (!listed_in_pass(entry->flags, pass)) continue;
            mnsize += entry->len + 2;
            write_entry(gen, *entry, out);
        }
        out += after_pass[pass];
    }
    // The test comes after the last pass, so out already holds the full list when it fails. A
    // three-letter name counts 3 + 2 = 5, and a sum equal to MAX_MNSIZE is already too much.
    if (mnsize >= MAX_MNSIZE) fatal<message::mnemonics_too_large>(mnsize);
}

}  // namespace opforge
