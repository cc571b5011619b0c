#include "compiler/fixed_tables.h"
#include "driver/diagnostics.h"
#include "writer/include_writer.h"
#include "writer/text_out.h"

namespace opforge {
namespace {

constexpr int OPTYPES_PER_ROW = 8;
constexpr int OPINFO_PER_ROW = 4;

bool is_taken(const Generator& gen, int n) { return gen.optypes[n] != OPTYPE_NONE; }

// Dispatch kinds are plain numbers for the consumer's disjmp table; operand lists
// are written as OT(k) with k the idx of the list in oplists. Both are six wide.
void write_type_item(const Generator& gen, int n, std::string& out) {
    int value = gen.optypes[n];
    if (value < OPTYPES_BASE) {
        out += "  ";  // "  %03Xh"
        put_hex(out, static_cast<unsigned>(value), 3);
        out += 'h';
        return;
    }
    int k = 0;
    if (value != OPTYPES_BASE) {
        for (int i = 0; i < gen.n_opltypes && k == 0; ++i)
            if (gen.opltab[i].offset == value) k = i + 1;
        if (k == 0) fatal("offset not found for %u: %X", static_cast<unsigned>(n), static_cast<unsigned>(value));
    }
    out += "OT(";  // "OT(%02X)"
    put_hex(out, static_cast<unsigned>(k), 2);
    out += ')';
}

void write_info_item(const Generator& gen, int n, std::string& out) {
    if (gen.opmach[n] != 0) {
        out += " P";  // " P%u86 +"
        put_dec(out, gen.opmach[n]);
        out += "86 +";
    }
    if (gen.optypes[n] >= OPTYPES_BASE) {
        out += " MN_";
        out += gen.mntab[gen.opinfo[n]].name;
    } else {
        out += ' ';  // " %04xh"
        put_hex(out, gen.opinfo[n], 4, false);
        out += 'h';
    }
}

using ItemWriter = void (*)(const Generator&, int, std::string&);

// The taken numbers from SPARSE_BASE on, in rows of per_row items. Squeezed number
// 0 is a placeholder that opens the first row, so the item of squeezed number s
// stands at place s of the table; each full row is marked with the squeezed number
// of its first item.
void write_squeezed(const Generator& gen, std::string& out, const char* first, const char* row_start,
                    int per_row, ItemWriter write_item) {
    int s = 0;
    for (int n = SPARSE_BASE; n < N_UNSQUEEZED; ++n) {
        if (!is_taken(gen, n)) continue;
        ++s;
        if (s == 1)
            out += first;
        else
            out += s % per_row == 0 ? row_start : ",";
        write_item(gen, n, out);
        if (s % per_row == per_row - 1) {
            out += "\t;";  // "\t;%02X"
            put_hex(out, static_cast<unsigned>(s - (per_row - 1)), 2);
        }
    }
}

// The items of count consecutive numbers from first, separated by commas.
void write_direct_items(const Generator& gen, int first, int count, ItemWriter write_item, std::string& out) {
    for (int n = first; n < first + count; ++n) {
        if (n != first) out += ",";
        write_item(gen, n, out);
    }
}

void write_optypes(const Generator& gen, std::string& out) {
    out += ";--- Disassembler: compressed table of the opcode types.\n"
           ";--- If the item has the format OT(xx), it refers to table 'oplists'.\n"
           ";--- Otherwise it's an offset for internal table 'disjmp'.\n"
           "\n"
           "optypes label byte";
    // Each row's line end is written by the next row or by the squeezed part.
    const Section* section = sectiontab;
    for (int first = 0; first < SPARSE_BASE; first += OPTYPES_PER_ROW) {
        out += "\n\tdb ";
        write_direct_items(gen, first, OPTYPES_PER_ROW, write_type_item, out);
        out += "\t; ";  // "\t; %02x - %02x"
        put_hex(out, static_cast<unsigned>(first), 2, false);
        out += " - ";
        put_hex(out, static_cast<unsigned>(first + OPTYPES_PER_ROW - 1), 2, false);
        if (section->number != SECTION_END && section->number == first) {
            append_format(out, " (%s)", section->name);
            ++section;
        }
    }
    write_squeezed(gen, out, "\n;--- The rest of these are squeezed.\n\tdb      0,", "\n\tdb ", OPTYPES_PER_ROW,
                   write_type_item);
    out += "\n\n";
}

void write_cpu_equates(std::string& out) {
    for (unsigned level = 1; level <= 6; ++level) append_format(out, "P%u86\tequ %Xh\n", level, 0x1000 * level);
}

void write_opinfo(const Generator& gen, std::string& out) {
    out += "\n;--- Disassembler: compressed table of additional information.\n"
           ";--- Bits 0-11 usually are the offset of the mnemonics table.\n"
           ";--- Bits 12-15 are the CPU which introduced this opcode.\n"
           "\n"
           "opinfo label word\n";
    for (int first = 0; first < SPARSE_BASE; first += OPINFO_PER_ROW) {
        out += "\tdw ";
        write_direct_items(gen, first, OPINFO_PER_ROW, write_info_item, out);
        out += "\t; ";  // "\t; %02x\n"
        put_hex(out, static_cast<unsigned>(first), 2, false);
        out += '\n';
    }
    write_squeezed(gen, out, ";--- The rest of these are squeezed.\n\tdw  0,", "\n\tdw ", OPINFO_PER_ROW,
                   write_info_item);
    out += "\n";
}

void write_sqztab(const Generator& gen, std::string& out) {
    out += "\n;--- Disassembler: table converts unsqueezed numbers to squeezed.\n"
           "\n"
           "sqztab label byte\n";
    int s = 0;
    for (int first = SPARSE_BASE; first < N_UNSQUEEZED; first += 8) {
        for (int n = first; n < first + 8; ++n) {
            out += n == first ? "\tdb " : ",";  // "%s%3d"
            put_dec_right(out, is_taken(gen, n) ? static_cast<unsigned>(++s) : 0u, 3);
        }
        out += "\t;";  // "\t;%X\n"
        put_hex(out, static_cast<unsigned>(first));
        out += '\n';
    }
}

}  // namespace

void write_disasm_tables(const Generator& gen, std::string& out) {
    write_optypes(gen, out);
    write_cpu_equates(out);
    write_opinfo(gen, out);
    write_sqztab(gen, out);
}

}  // namespace opforge
