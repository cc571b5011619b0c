// A reader of quorvane.inc as text, the way the debugger's source uses it: the
// operand lists, the assembler's groups and mnemonic list, and the disassembler's
// tables reached through sqztab. Any line it does not understand is an error, so
// reading a file also checks its format line by line. It shares nothing with the
// generator that writes the file, so it checks that generator independently.
//
// What holds for the tables it hands on, so that the decoder and the line assembler
// index with every number without a check of their own (a file that breaks any of
// these is refused with its name, the line and what is wrong):
// - positions has N_UNSQUEEZED entries; every OT(k) and every variant's oplist is an
//   index into oplists, and every AGRP(i,d) has i below agroups.size() and d below 8;
// - an agroups value is below 200h, a variant's value without AGRP below 240h, an
//   fpvariant's second byte 0C0h to 0FFh, a special mne byte at most 0FFh;
// - every number of the alternate lists and locktab is below N_UNSQUEEZED, and the
//   alternate indexes of a position are indexes into wtab, ltabo and ltaba;
// - a position of a dispatch kind (ESC0F, GROUP, COPR, FPGROUP) holds in its info
//   value the first of the 256, 8, 16 or 8 positions it leads to, all of them below
//   N_UNSQUEEZED, and following dispatch kinds from any position reaches one of no
//   dispatch kind in at most MAX_DISPATCH_STEPS steps, so that no chain loops;
// - a PREFIX position's flags have only bits 0 to 5 set, and a segment of 0 to 5 in
//   bits 8 to 10 with bit 0;
// - a CPU level is 0 to 6;
// - an operand list of more than MAX_OPERANDS items has a problem, like one of an
//   unknown item, so that a decoder shows its instructions as undecodable.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "consumer/include/name_index.h"
#include "consumer/include/operand_items.h"

namespace opforge::consumer {

constexpr int SPARSE_BASE = 0x1E0;
constexpr int N_UNSQUEEZED = 0x350;
constexpr unsigned OPTYPES_BASE = 12;
constexpr int MAX_DISPATCH_STEPS = 4;

// Dispatch kinds, the optypes values below OPTYPES_BASE.
constexpr unsigned OPTYPE_NONE = 0;
constexpr unsigned OPTYPE_ESC0F = 2;
constexpr unsigned OPTYPE_GROUP = 4;
constexpr unsigned OPTYPE_COPR = 6;
constexpr unsigned OPTYPE_FPGROUP = 8;
constexpr unsigned OPTYPE_PREFIX = 10;

struct Oplist {
    std::string_view text;                // the opl argument; empty for the void list
    unsigned ofs = 0;                     // from the comment; 0 for the void list
    std::vector<OperandItem> items;       // in the order the operands are written
    // Why an item is not one of the OP_ names this consumer knows, or empty. The
    // file stays readable: the names belong to the consuming source, and a decoder
    // shows an instruction with such a list as undecodable.
    std::string problem;
    int line = 0;
};

// The forms of a variant's opcode.
enum class OpcodeForm {
    one_byte,              // a byte of the one-byte map
    two_byte,              // 0Fh and a byte
    coprocessor_memory,    // a coprocessor escape whose memory form fixes the ModR/M digit
    coprocessor_register,  // fpvariant: a coprocessor escape and a second byte, fpu_byte
    group_member,          // AGRP(i,d): the opcode of group i, digit d
};

// A variant's opcode as the reader decodes it from the variant's first argument, once,
// so that the line assembler takes no number apart.
struct VariantOpcode {
    OpcodeForm form = OpcodeForm::one_byte;
    std::array<uint8_t, 2> bytes = {};  // 0Fh first in a two-byte opcode
    uint8_t length = 1;                 // 1 or 2 of bytes
    int digit = -1;                     // the ModR/M reg field the opcode fixes, or -1
    unsigned group = 0;                 // the agroups index of a group member
};

struct Variant {
    // The first argument as the assembler's table numbers it, AGRP(i,d) being
    // 240h + 8 * i + d; kept for showing a variant, decoded in opcode.
    uint32_t value = 0;
    VariantOpcode opcode;
    unsigned oplist = 0;  // index into oplists; 0 is the void list
    unsigned fpu_byte = 0;  // the second byte of a coprocessor_register opcode
    bool lockable = false;
    int machine = 0;  // ASM_MACH1..6, 0 for none
};

// The suffix groups of mnlist, in file order.
enum class SuffixGroup { plain, a_suffix_allowed, o_suffix_allowed, o_suffix_required };

// The words between the name and the comment of a mne line.
enum class Head { d16, d32, wait, special };

// One mne line. A mnemonic in several suffix groups has one of these per group.
struct Mnemonic {
    std::string_view name;
    std::string_view shown;  // the name in lower case, as a disassembler shows it
    SuffixGroup group = SuffixGroup::plain;
    std::vector<Head> heads;  // in the order written
    int special_byte = -1;    // the raw opcode of "ASM_SPECIAL, xxh"
    unsigned ofs = 0;
    bool has_variant_list = false;  // variant lines and endvariant follow the mne line
    std::span<const Variant> variants;  // in table order
    int line = 0;
};

// One optypes item: a dispatch kind below OPTYPES_BASE, or an operand list OT(k).
struct TypeItem {
    bool is_oplist = false;
    unsigned value = 0;  // the kind, or k
};

// One opinfo item: an optional CPU level and a mnemonic symbol or a number.
struct InfoItem {
    int cpu = 0;           // 0, or 1..6 for P186..P686
    unsigned value = 0;
    std::string_view mnemonic;  // without MN_; empty when value holds a number
};

struct Alternate {
    unsigned unsq = 0;
    std::string_view mnemonic;
    std::string_view shown = "";  // the mnemonic in lower case, as a disassembler shows it
};

// What the consumer finds for one unsqueezed number, with the alternate lists
// and locktab folded in so that a decoder looks up nothing by name.
struct Position {
    bool taken = false;  // a free sparse number, or item 000h, is not taken
    TypeItem type;
    InfoItem info;
    int wait_alternate = -1;  // index into wtab, or -1
    int osize_alternate = -1;  // index into ltabo (66h), or -1
    int asize_alternate = -1;  // index into ltaba (67h), or -1
    bool lockable = false;     // listed in locktab
    // The suffix groups of mnlist in which the position's mnemonic is listed.
    bool a_suffix_allowed = false;
    bool o_suffix_allowed = false;
    bool o_suffix_required = false;
    // info.mnemonic in lower case, as a disassembler shows it; after the flags, so
    // that a position takes no padding before it.
    std::string_view shown_mnemonic = "";
};

// The names are views of the file's text and the variants spans of one array, all
// held by the tables themselves (at the end), so that reading allocates a few blocks
// rather than one for each name and list. The tables move but are not copied: a
// copy's views would point into the original.
struct IncludeTables {
    IncludeTables() = default;
    IncludeTables(IncludeTables&&) = default;
    IncludeTables& operator=(IncludeTables&&) = default;
    IncludeTables(const IncludeTables&) = delete;
    IncludeTables& operator=(const IncludeTables&) = delete;

    std::vector<Oplist> oplists;  // [0] is the void list, [k] is OT(k)
    std::vector<unsigned> agroups;
    std::vector<Mnemonic> mnemonics;  // mne lines in file order, all four groups
    // As the file holds them: 1E0h direct items, the placeholder, the squeezed ones.
    std::vector<TypeItem> optypes;
    std::vector<InfoItem> opinfo;
    std::vector<unsigned> sqztab;  // 1E0h..34Fh
    unsigned cpu_equates[7] = {};  // [L] is the value of P<L>86
    std::vector<Alternate> wtab, ltabo, ltaba;
    std::vector<unsigned> locktab;
    unsigned sparse_base = 0;
    unsigned sfpgroup3 = 0;
    std::vector<Position> positions;  // N_UNSQUEEZED entries, by unsqueezed number
    // Each mnemonic name's entries, so that the line assembler finds a typed name, an
    // alternate name or a prefix without a walk through the list.
    NameIndex mnemonic_entries;

    // What the views and spans above point into. The text is that of a whole include
    // file, never short enough for a string to hold it in place, so moving the tables
    // keeps it where it is; the lower-case names are a vector for the same reason.
    // entry_store holds the entries of each name together, mnemonic_entries' spans.
    std::string text;
    std::vector<char> shown_names;
    std::vector<Variant> variant_store;
    std::vector<unsigned> entry_store;
};

// The largest include file the reader takes, so that a wrong file or an endless
// device is refused at once and memory stays bounded. The generator's capacities
// bound what it writes: at most 100 operand lists, 17 groups, 419 mnemonics with
// 2148 bytes of variants (so no more than 2148 variant lines), the 848 positions in
// 60 + 120 direct and at most 32 + 64 squeezed rows, 14 rows of sqztab and the
// alternate lists and locktab of 15, 20, 15 and 50 numbers, with about 100 fixed
// lines: under 3600 lines. No line is longer than about 200 bytes, since no name is
// longer than an input line (131 bytes). That is at most 720 000 bytes; the bound
// leaves a margin of nearly half as much again.
constexpr size_t MAX_INCLUDE_BYTES = 1 << 20;

// Both throw FatalError with "<name>:<line>: <what>\n"; a file that cannot be
// read gives "<path>: <system's description>\n", one larger than
// MAX_INCLUDE_BYTES "<path>: more than ... bytes: ...\n".
IncludeTables read_include_file(const std::string& path);
IncludeTables read_include_text(std::string_view text, const std::string& name);

// The item index of n in optypes/opinfo (n itself below SPARSE_BASE, else
// SPARSE_BASE plus its squeezed number), or -1 for a sparse number that sqztab
// maps to 0.
int item_index(const IncludeTables& tables, int n);

}  // namespace opforge::consumer
