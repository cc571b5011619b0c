// A reader of quorvane.inc as text, the way the debugger's source uses it: the
// operand lists, the assembler's groups and mnemonic list, and the disassembler's
// tables reached through sqztab. Any line it does not understand is an error, so
// reading a file also checks its format line by line.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

namespace opforge::testing {

// A line the reader does not understand, or tables that contradict each other.
struct ModelError : std::runtime_error {
    ModelError(int line_number, const std::string& what_failed, const std::string& line_text);
    int line = 0;
};

struct ModelOplist {
    std::string text;  // the opl argument; empty for the void list
    unsigned ofs = 0;  // from the comment; 0 for the void list
};

struct ModelVariant {
    bool fp = false;    // fpvariant: a is an escape byte and fp2 its second byte
    bool agrp = false;  // written as AGRP(i,d); a is then 240h + 8 * i + d
    uint32_t a = 0;
    unsigned opl = 0;
    unsigned fp2 = 0;
    bool lockable = false;
    int level = 0;  // ASM_MACH1..6, 0 for none
};

// The suffix groups of mnlist, in file order.
enum MnGroup { MN_PLAIN, MN_A_SUFFIX_ALLOWED, MN_O_SUFFIX_ALLOWED, MN_O_SUFFIX_REQUIRED };

struct ModelMnemonic {
    std::string name;
    MnGroup group = MN_PLAIN;
    std::vector<std::string> heads;  // ASM_D16, ASM_D32, ASM_WAIT, ASM_SPECIAL in order
    int special_byte = -1;           // the raw opcode of "ASM_SPECIAL, xxh"
    unsigned ofs = 0;
    bool has_variant_list = false;  // variant lines and endvariant follow the mne line
    std::vector<ModelVariant> variants;
    int line = 0;
};

// One optypes item: a dispatch kind below 12, or an operand list OT(k).
struct ModelType {
    bool is_oplist = false;
    unsigned value = 0;  // the kind, or k
};

// One opinfo item: an optional CPU level and a mnemonic symbol or a number.
struct ModelInfo {
    int cpu = 0;           // 0, or 1..6 for P186..P686
    std::string mnemonic;  // without MN_; empty when value holds a number
    unsigned value = 0;
};

struct ModelAlternate {
    unsigned unsq = 0;
    std::string mnemonic;
};

struct IncludeModel {
    unsigned optypes_base = 0;
    std::vector<ModelOplist> oplists;  // [0] is the void list, [k] is OT(k)
    std::vector<unsigned> agroups;
    std::vector<ModelMnemonic> mnemonics;  // in file order, all four groups
    // As the file holds them: 1E0h direct items, the placeholder, the squeezed ones.
    std::vector<ModelType> optypes;
    std::vector<ModelInfo> opinfo;
    std::vector<unsigned> sqztab;  // 1E0h..34Fh
    unsigned cpu_equates[7] = {};  // [L] is the value of P<L>86
    std::vector<ModelAlternate> wtab, ltabo, ltaba;
    std::vector<unsigned> locktab;
    unsigned sparse_base = 0;
    unsigned sfpgroup3 = 0;
};

constexpr int MODEL_SPARSE_BASE = 0x1E0;
constexpr int MODEL_N_UNSQUEEZED = 0x350;

IncludeModel read_include(const std::string& text);

// What the consumer finds for unsqueezed number n.
struct ModelPosition {
    bool taken = false;  // a free sparse number, or item 000h, is not taken
    ModelType type;
    ModelInfo info;
};

// The item index of n in optypes/opinfo (n itself below 1E0h, else 1E0h plus its
// squeezed number), or -1 for a sparse number that sqztab maps to 0.
int item_index(const IncludeModel& model, int n);
ModelPosition position_of(const IncludeModel& model, int n);

}  // namespace opforge::testing
