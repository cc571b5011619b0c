#include "base/diagnostics.h"
#include "writer/include_writer.h"
#include "writer/sections.h"

namespace opforge {
namespace {

// The bytes of one mnemonic: from its asmofs up to the next mnemonic's asmofs (or
// the end of asmtab). The decoder never reads past them, so a line whose data is
// shorter than its form expects cannot pull in the next line's bytes.
struct EntryBytes {
    const uint8_t* data;
    int begin;
    int end;
    bool has(int q) const { return q >= begin && q < end; }
    int at(int q) const { return has(q) ? data[q] : -1; }
};

EntryBytes entry_bytes(const Generator& gen, const MnEntry& entry) {
    int index = static_cast<int>(&entry - gen.mntab);
    int end = index + 1 < gen.n_mnemonics ? gen.mntab[index + 1].asmofs : gen.asmtab_len;
    if (end > gen.asmtab_len) end = gen.asmtab_len;
    return {gen.asmtab, entry.asmofs, end};
}

bool is_machine_marker(int b) { return b >= ASM_MACH1 && b <= ASM_MACH6; }

// Head words: the pair and head markers before the first variant. An FFh that is
// the last byte of the entry is its ASM_END, not ASM_SPECIAL.
int write_head_words(const EntryBytes& bytes, TextBuffer& out) {
    int q = bytes.begin;
    for (; bytes.has(q); ++q) {
        int b = bytes.at(q);
        if (b == ASM_D16) {
            out += ", ASM_D16";
        } else if (b == ASM_D32) {
            out += ", ASM_D32";
        } else if (b == ASM_SPECIAL && q + 1 < bytes.end) {
            out += ", ASM_SPECIAL";
        } else {
            break;
        }
    }
    return q;
}

// Decodes the variants from q on until ASM_END or the end of the entry. A variant
// cut short by the end of the entry is not written.
void write_variants(Generator& gen, const MnEntry& entry, const EntryBytes& bytes, int q, TextBuffer& out) {
    const uint32_t divisor = static_cast<uint32_t>(gen.n_opltypes + 1);
    while (bytes.has(q) && bytes.at(q) != ASM_END) {
        bool lock = false;
        unsigned level = 0;
        uint32_t accumulator = 0;
        if (bytes.at(q) == ASM_LOCKABLE) {
            lock = true;
            ++q;
        }
        if (lock && bytes.at(q) == ASM_END) {
            gen.notices += format("Irregular check succeeded for mnemonic %s\n", entry.name);
            return;
        }
        if (is_machine_marker(bytes.at(q))) level = static_cast<unsigned>(bytes.at(q++) - ASM_FIRST);
        while (bytes.at(q) == ASM_ESCAPE) {
            accumulator += static_cast<uint32_t>(ASM_ESCAPE) << 8;
            ++q;
        }
        if (!bytes.has(q + 1)) return;
        uint32_t value = static_cast<uint32_t>(bytes.at(q)) * 256 + static_cast<uint32_t>(bytes.at(q + 1)) + accumulator;
        q += 2;
        uint32_t a = value / divisor;
        unsigned opl = static_cast<unsigned>(value % divisor);
        bool fp = a >= ESC_FIRST && a <= ESC_LAST;
        if (fp && !bytes.has(q)) return;
        // Every part is bounded: the line fits in the room asked for.
        char* p = out.room(128);
        p = fp ? write_text(p, "\t fpvariant ") : write_text(p, "\t variant ");
        if (a >= AV_GROUP) {
            p = write_text(p, "AGRP(");  // "AGRP(%lu,%u)"
            p = write_dec(p, (a - AV_GROUP) >> 3);
            *p++ = ',';
            p = write_dec(p, (a - AV_GROUP) & 7);
            *p++ = ')';
        } else {
            p = write_hex(p, a, 3, false);  // "%03xh"
            *p++ = 'h';
        }
        p = write_text(p, ", ");  // ", %u"
        p = write_dec(p, opl);
        if (fp) {
            p = write_text(p, ", ");  // ", %03xh"
            p = write_hex(p, static_cast<unsigned>(bytes.at(q++)), 3, false);
            *p++ = 'h';
        }
        if (lock) p = write_text(p, ", ASM_LOCKABLE");
        if (level != 0) {
            p = write_text(p, ", ASM_MACH");  // ", ASM_MACH%u"
            p = write_dec(p, level);
        }
        *p++ = '\n';
        out.advance_to(p);
    }
}

// The raw opcode of a special line: the last byte of its data, right after the
// ASM_SPECIAL it ends with. Usually that is the byte after asmofs, but a lock mark,
// the D32 of a pair or a head marker stands before the ASM_SPECIAL and moves it on.
// A special line without its raw opcode has no such byte: written as 0.
int special_opcode_byte(const EntryBytes& bytes) {
    int last = bytes.end - 1;
    if (last > bytes.begin && bytes.data[last - 1] == ASM_SPECIAL) return bytes.data[last];
    return bytes.has(bytes.begin + 1) ? bytes.at(bytes.begin + 1) : 0;
}

// "\t; ofs=%Xh\n": where the entry's data begin in the assembler table.
void put_ofs(TextBuffer& out, unsigned ofs) {
    char* p = write_text(out.room(24), "\t; ofs=");
    p = write_hex(p, ofs, 1, true);
    out.advance_to(write_text(p, "h\n"));
}

void write_entry(Generator& gen, const MnEntry& entry, TextBuffer& out) {
    EntryBytes bytes = entry_bytes(gen, entry);
    int p = bytes.begin;
    unsigned ofs = static_cast<unsigned>(p);
    out += "\tmne ";
    out.append(entry.name, static_cast<size_t>(entry.len));
    if (bytes.at(p) == ASM_D16 && gen.asmtab_len > p + 1 && gen.asmtab[p + 1] == ASM_D32) {
        out += ", ASM_D16";
        put_ofs(out, ofs);
    } else if (bytes.at(p) == ASM_WAIT) {
        out += ", ASM_WAIT";
        put_ofs(out, ofs);
    } else if (entry.flags & special_opcode) {
        out += ", ASM_SPECIAL, ";  // ", ASM_SPECIAL, %03xh"
        put_hex(out, static_cast<unsigned>(special_opcode_byte(bytes)), 3, false);
        out += 'h';
        put_ofs(out, ofs);
    } else if (!(entry.flags & special_with_variants) && bytes.at(p) == ASM_SPECIAL) {
        out += ", ASM_SPECIAL";
        put_ofs(out, ofs);
    } else {
        int q = write_head_words(bytes, out);
        put_ofs(out, ofs);
        write_variants(gen, entry, bytes, q, out);
        out += "\t endvariant\n";
    }
}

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
    if (mnsize >= MAX_MNSIZE) fatal("%d bytes of mnemonics.  That's too many.\n", mnsize);
}

void write_mnlist(Generator& gen, std::string& out) {
    TextBuffer text(out);
    write_mnlist(gen, text);
}

}  // namespace opforge
