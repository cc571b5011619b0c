// The generator tables: everything opforge learns from instr.key, instr.ord and
// instr.set lives in one plain object that every phase works on. Each table has a
// fixed capacity and a counter; appends test the capacity first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "base/diagnostics.h"
#include "base/line_position.h"

namespace opforge {

// Capacities.
constexpr int MAX_KEYS = 100;
constexpr int MAX_OPLTYPES = 100;
constexpr int MAX_ORDRULES = 30;
constexpr int N_UNSQUEEZED = 848;
constexpr int MAX_MNEMONICS = 419;
constexpr int ASMTAB_SIZE = 2148;
constexpr int MAX_SAVED = 10;
constexpr int MAX_AGROUPS = 17;
constexpr int MAX_WTAB = 15;
constexpr int MAX_LTABO = 20;
constexpr int MAX_LTABA = 15;
constexpr int MAX_LOCK = 50;
// The disassembler's squeezed tables hold squeezed numbers in bytes.
constexpr int MAX_SQUEEZED = 255;
// The consumer's mnemonic offsets are 12 bits wide.
constexpr int MAX_MNSIZE = 4096;
// Slots of the hash indexes of keytab and opltab; powers of two well above their
// capacities.
constexpr int KEY_INDEX_SIZE = 256;
constexpr int OPLTAB_INDEX_SIZE = 256;

// Unsqueezed numbering landmarks.
constexpr int SPARSE_BASE = 0x1E0;
constexpr int SFPGROUP3 = 0x338;
constexpr int TWO_BYTE_BASE = 0x1E0;   // 0Fh xx is numbered 1E0h + xx
constexpr int GROUP_MEMBERS_BASE = 0x100;
constexpr int COPR_BASE = 0x148;       // escape E owns COPR_BASE + 16 * (E - D8h)
constexpr int FPGROUP_BASE = 0x1C8;
constexpr int SP_GROUP_BASE = 0x2E0;
constexpr int SP_FPGROUP_BASE = 0x320;

// optypes values below OPTYPES_BASE are dispatch kinds.
constexpr int OPTYPE_NONE = 0;
constexpr int OPTYPE_ESC0F = 2;
constexpr int OPTYPE_GROUP = 4;
constexpr int OPTYPE_COPR = 6;
constexpr int OPTYPE_FPGROUP = 8;
constexpr int OPTYPE_PREFIX = 10;
constexpr int OPTYPES_BASE = 12;
constexpr int FIRST_OPLIST_OFFSET = 13;

// Assembler values of the variant kinds.
constexpr uint32_t AV_TWO_BYTE = 0x100;
constexpr uint32_t AV_FP_MEMORY = 0x200;
constexpr uint32_t AV_GROUP = 0x240;

// Escape bytes of the coprocessor.
constexpr int ESC_FIRST = 0xD8;
constexpr int ESC_LAST = 0xDF;
constexpr int ESC_REGISTER_FIRST = 0xC0;  // lowest second byte of a register form
constexpr int OPCODE_0F = 0x0F;
constexpr int OPCODE_NOP = 0x90;

// Assembler-table markers.
constexpr int ASM_FIRST = 0xF4;
constexpr int ASM_ESCAPE = 0xF4;
constexpr int ASM_MACH1 = 0xF5;
constexpr int ASM_MACH6 = 0xFA;
constexpr int ASM_LOCKABLE = 0xFB;
constexpr int ASM_D16 = 0xFC;
constexpr int ASM_D32 = 0xFD;
constexpr int ASM_WAIT = 0xFE;
constexpr int ASM_SPECIAL = 0xFF;
constexpr int ASM_END = 0xFF;

// Flag word of a mnemonic.
constexpr uint16_t a_suffix_allowed = 1;
constexpr uint16_t o_suffix_allowed = 2;
constexpr uint16_t o_suffix_required = 4;
constexpr uint16_t any_suffix = 7;
constexpr uint16_t special_opcode = 8;
constexpr uint16_t special_with_variants = 16;

struct KeyEntry {
    uint16_t key = 0;     // one character, or first * 256 + second; 0 = slot unused
    int16_t oplist = 0;   // index into opltab
    int16_t width = 0;    // 1, 2 or 8 consecutive unsqueezed numbers
};

// A set of keytab slots, one bit each.
struct KeySet {
    uint64_t bits[2] = {};
    bool has(int slot) const { return (bits[slot >> 6] >> (slot & 63)) & 1; }
    void add(int slot) { bits[slot >> 6] |= uint64_t{1} << (slot & 63); }
    void add(const KeySet& other) {
        bits[0] |= other.bits[0];
        bits[1] |= other.bits[1];
    }
    bool operator==(const KeySet&) const = default;
};
static_assert(MAX_KEYS <= 128, "a KeySet holds 128 slots");

struct OplType {
    const char* name = nullptr;  // operand-list text, owned by the generator's arena
    int16_t offset = 0;          // place in the consumer's operand-type numbering
};

struct OrderRule {
    const KeyEntry* first = nullptr;
    const KeyEntry* second = nullptr;
};

struct MnEntry {
    MnEntry* next = nullptr;     // linked by the mnemonic-list writer
    const char* name = nullptr;  // upper-cased copy, owned by the arena
    int16_t len = 0;
    int16_t asmofs = 0;          // where the mnemonic's bytes begin in asmtab
    uint16_t flags = 0;
};

struct AGroup {
    uint16_t value = 0;  // opcode byte, or 100h + second byte after 0Fh
    uint16_t unsq = 0;   // unsqueezed number of the group's own entry
};

// One run's tables. A fresh object is all zero, as the phases expect.
struct Generator {
    // From instr.key.
    KeyEntry keytab[MAX_KEYS] = {};
    int n_keys = 0;
    OplType opltab[MAX_OPLTYPES] = {};
    int n_opltypes = 0;
    // keytab slot + 1 of each key, and opltab slot + 1 of each operand-list text,
    // placed by hash; 0 = free.
    uint8_t key_index[KEY_INDEX_SIZE] = {};
    uint8_t opltab_index[OPLTAB_INDEX_SIZE] = {};

    // From instr.ord.
    OrderRule ordtab[MAX_ORDRULES] = {};
    int n_ordrules = 0;
    // For each keytab slot: the slot itself and every key that must come before it
    // on a line, made from ordtab when the first variant is checked.
    KeySet order_before[MAX_KEYS] = {};
    bool order_closed = false;
    // The keys that may no longer follow on the current instr.set line.
    KeySet keyseen;

    // Disassembler tables, indexed by unsqueezed number.
    int16_t optypes[N_UNSQUEEZED] = {};
    uint16_t opinfo[N_UNSQUEEZED] = {};
    uint8_t opmach[N_UNSQUEEZED] = {};

    // Assembler tables.
    MnEntry mntab[MAX_MNEMONICS] = {};
    int n_mnemonics = 0;
    MnEntry* mnlist_head = nullptr;
    uint8_t asmtab[ASMTAB_SIZE] = {};
    int asmtab_len = 0;
    uint16_t savetab[MAX_SAVED] = {};
    int n_saved = 0;
    AGroup agroups[MAX_AGROUPS] = {};
    int n_agroups = 0;

    // Alternate-mnemonic lists (unsqueezed number; mnemonic index) and the lock list.
    uint16_t wtab1[MAX_WTAB] = {}, wtab2[MAX_WTAB] = {};
    int n_wtab = 0;
    uint16_t ltabo1[MAX_LTABO] = {}, ltabo2[MAX_LTABO] = {};
    int n_ltabo = 0;
    uint16_t ltaba1[MAX_LTABA] = {}, ltaba2[MAX_LTABA] = {};
    int n_ltaba = 0;
    uint16_t locktab[MAX_LOCK] = {};
    int n_lock = 0;

    // Line state of the current input file.
    LinePosition line;

    // Notices that do not stop the run (escape notice, irregular check), in the
    // order they arose; the program entry copies them to standard error.
    std::string notices;

    // Text copies made by xalloc, kept until the generator goes away.
    Arena arena;
};

}  // namespace opforge
