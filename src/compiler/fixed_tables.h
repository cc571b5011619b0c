// The fixed opcode map: which opcodes are groups, escapes and coprocessor groups,
// and the section names of the disassembler's type table.
#pragma once

#include <cstdint>

namespace opforge {

struct GroupPair {
    uint16_t number;        // unsqueezed number of the group opcode
    uint16_t first_member;  // first of its 8 numbers, indexed by the reg field
};

struct Section {
    uint16_t number;
    const char* name;
};

constexpr uint16_t SECTION_END = 0xFFFF;

constexpr int N_FPGROUPS = 3;
constexpr int N_SP_FPGROUPS = 6;
constexpr int N_GROUPS = 14;
constexpr int N_SP_GROUPS = 9;
constexpr int N_SECTIONS = 17;

// Each value names a run of eight register forms: escape byte, first second byte.
extern const uint16_t fpgrouptab[N_FPGROUPS];
extern const uint16_t sp_fpgrouptab[N_SP_FPGROUPS];
extern const GroupPair grouptab[N_GROUPS];
extern const GroupPair sp_grouptab[N_SP_GROUPS];
// Ends with the number SECTION_END.
extern const Section sectiontab[N_SECTIONS + 1];

struct PrefixEntry {
    uint8_t byte;
    uint16_t flags;
};
constexpr int N_PREFIXES = 11;
extern const PrefixEntry prefixtab[N_PREFIXES];

}  // namespace opforge
