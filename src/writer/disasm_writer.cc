#include <string_view>
#include <vector>

#include "base/diagnostics.h"
#include "base/line_format.h"
#include "compiler/fixed_tables.h"
#include "compiler/numbering.h"
#include "writer/sections.h"

namespace opforge {
namespace {

constexpr int OPTYPES_PER_ROW = 8;
constexpr int OPINFO_PER_ROW = 4;

// The idx in oplists of each operand-list offset, 0 where no list has it. The
// first list with an offset wins, as a search from the front of opltab would find.
std::vector<uint8_t> oplist_index_by_offset(const Generator& gen) {
    int largest = 0;
    for (int i = 0; i < gen.n_opltypes; ++i)
        if (gen.opltab[i].offset > largest) largest = gen.opltab[i].offset;
    std::vector<uint8_t> index(static_cast<size_t>(largest) + 1, 0);
    for (int i = gen.n_opltypes - 1; i >= 0; --i)
        if (gen.opltab[i].offset >= 0) index[static_cast<size_t>(gen.opltab[i].offset)] = static_cast<uint8_t>(i + 1);
    return index;
}

// Dispatch kinds are plain numbers for the consumer's disjmp table; operand lists
// are written as OT(k) with k the idx of the list in oplists. Both are six wide.
struct TypeItemWriter {
    const Generator& gen;
    std::vector<uint8_t> index = oplist_index_by_offset(gen);

    void operator()(int n, TextBuffer& out) const {
        int value = gen.optypes[n];
        if (value < OPTYPES_BASE) {
            put<"  %03Xh">(out, static_cast<unsigned>(value));
            return;
        }
        unsigned k = 0;
        if (value != OPTYPES_BASE) {
            if (static_cast<size_t>(value) < index.size()) k = index[static_cast<size_t>(value)];
            if (k == 0) fatal<message::offset_not_found>(static_cast<unsigned>(n), static_cast<unsigned>(value));
        }
        put<"OT(%02X)">(out, k);
    }
};

struct InfoItemWriter {
    const Generator& gen;

    void operator()(int n, TextBuffer& out) const {
        bool named = gen.optypes[n] >= OPTYPES_BASE;
        const MnEntry& entry = gen.mntab[named ? gen.opinfo[n] : 0];
        char* p = out.room(static_cast<size_t>(named ? entry.len : 0) + 32);
        if (gen.opmach[n] != 0) p = put_at<" P%u86 +">(p, gen.opmach[n]);
        if (named)
            p = put_at<" MN_%s">(p, std::string_view(entry.name, static_cast<size_t>(entry.len)));
        else
            p = put_at<" %04xh">(p, gen.opinfo[n]);
        out.advance_to(p);
    }
};

// The taken numbers from SPARSE_BASE on, in rows of per_row items. Squeezed number
// 0 is a placeholder that opens the first row, so the item of squeezed number s
// stands at place s of the table; each full row is marked with the squeezed number
// of its first item.
template <class ItemWriter>
void write_squeezed(const SqueezedNumbers& numbers, TextBuffer& out, const char* first, const char* row_start,
                    int per_row, const ItemWriter& write_item) {
    for (int s = 1; s <= numbers.count; ++s) {
        if (s == 1)
            out += first;
        else
            out += s % per_row == 0 ? row_start : ",";
        write_item(numbers.taken[s - 1], out);
        if (s % per_row == per_row - 1) put<"\t;%02X">(out, static_cast<unsigned>(s - (per_row - 1)));
    }
}

// The items of count consecutive numbers from first, separated by commas.
template <class ItemWriter>
void write_direct_items(int first, int count, const ItemWriter& write_item, TextBuffer& out) {
    for (int n = first; n < first + count; ++n) {
        if (n != first) out += ",";
        write_item(n, out);
    }
}

void write_optypes(const Generator& gen, const SqueezedNumbers& numbers, TextBuffer& out) {
    out += ";--- Disassembler: compressed table of the opcode types.\n"
           ";--- If the item has the format OT(xx), it refers to table 'oplists'.\n"
           ";--- Otherwise it's an offset for internal table 'disjmp'.\n"
           "\n"
           "optypes label byte";
    // Each row's line end is written by the next row or by the squeezed part.
    const TypeItemWriter write_type_item{gen};
    const Section* section = sectiontab;
    for (int first = 0; first < SPARSE_BASE; first += OPTYPES_PER_ROW) {
        out += "\n\tdb ";
        write_direct_items(first, OPTYPES_PER_ROW, write_type_item, out);
        put<"\t; %02x - %02x">(out, static_cast<unsigned>(first), static_cast<unsigned>(first + OPTYPES_PER_ROW - 1));
        if (section->number != SECTION_END && section->number == first) {
            put<" (%s)">(out, section->name);
            ++section;
        }
    }
    write_squeezed(numbers, out, "\n;--- The rest of these are squeezed.\n\tdb      0,", "\n\tdb ", OPTYPES_PER_ROW,
                   write_type_item);
    out += "\n\n";
}

void write_cpu_equates(TextBuffer& out) {
    for (unsigned level = 1; level <= 6; ++level) put<"P%u86\tequ %Xh\n">(out, level, 0x1000 * level);
}

void write_opinfo(const Generator& gen, const SqueezedNumbers& numbers, TextBuffer& out) {
    out += "\n;--- Disassembler: compressed table of additional information.\n"
           ";--- Bits 0-11 usually are the offset of the mnemonics table.\n"
           ";--- Bits 12-15 are the CPU which introduced this opcode.\n"
           "\n"
           "opinfo label word\n";
    const InfoItemWriter write_info_item{gen};
    for (int first = 0; first < SPARSE_BASE; first += OPINFO_PER_ROW) {
        out += "\tdw ";
        write_direct_items(first, OPINFO_PER_ROW, write_info_item, out);
        put<"\t; %02x\n">(out, static_cast<unsigned>(first));
    }
    write_squeezed(numbers, out, ";--- The rest of these are squeezed.\n\tdw  0,", "\n\tdw ", OPINFO_PER_ROW,
                   write_info_item);
    out += "\n";
}

void write_sqztab(const SqueezedNumbers& numbers, TextBuffer& out) {
    out += "\n;--- Disassembler: table converts unsqueezed numbers to squeezed.\n"
           "\n"
           "sqztab label byte\n";
    for (int first = 0; first < N_SPARSE; first += 8) {
        const uint16_t* row = numbers.squeezed + first;
        put<"\tdb %3d,%3d,%3d,%3d,%3d,%3d,%3d,%3d\t;%X\n">(out, row[0], row[1], row[2], row[3], row[4], row[5], row[6],
                                                         row[7], static_cast<unsigned>(SPARSE_BASE + first));
    }
}

}  // namespace

void write_disasm_tables(const Generator& gen, TextBuffer& out) {
    const SqueezedNumbers numbers = squeeze_numbers(gen);
    write_optypes(gen, numbers, out);
    write_cpu_equates(out);
    write_opinfo(gen, numbers, out);
    write_sqztab(numbers, out);
}

}  // namespace opforge
