/*
 * Turns the dispatch tables into maps of labelled cells and finds the cell that given instruction
 * bytes reach. MapBuilder walks the one-byte positions first and then those behind the 0Fh escape;
 * a cell that opens a group or a coprocessor escape adds the maps for it on the way, and build()
 * puts these after the two main maps. map_position follows the same tables from the bytes and
 * spells its labels exactly as the builder does, so its result can be compared with
 * MapCell::position. A change to a label on one side must be made on the other too.
 */
#include "consumer/workbench/opcode_map.h"

#include <cctype>
#include <cstdio>

#include "base/text_case.h"
#include "consumer/disasm/decoded.h"
#include "consumer/syntax.h"

namespace opforge::workbench {

using consumer::IncludeTables;
using consumer::OperandItem;
using consumer::OperandKind;
using consumer::OperandSize;
using consumer::Position;

namespace {

// The prefix flags of a prefix position's opinfo, as the decoder reads them.
constexpr unsigned PREFIX_SEGMENT = 0x01;
// Set for both repeat prefixes; PREFIX_REPEAT_EQUAL then tells rep from repne.
constexpr unsigned PREFIX_REPEAT = 0x02;
constexpr unsigned PREFIX_REPEAT_EQUAL = 0x04;
constexpr unsigned PREFIX_LOCK = 0x08;
constexpr unsigned PREFIX_OPERAND_SIZE = 0x10;
constexpr unsigned PREFIX_ADDRESS_SIZE = 0x20;

// The mask limits the text to two digits, which with the closing null fit the buffer.
std::string hex2(unsigned b) {
    char text[4];
    std::snprintf(text, sizeof text, "%02X", b & 0xFF);
    return text;
}

// The size of an item as the manuals suffix it: 8, 16/32 (the operand size) ...
std::string size_suffix(OperandSize size, unsigned last_opcode) {
    switch (size) {
    // The low bit of the opcode chooses the size here: 80h gives "8" and 81h gives "16/32". For a
    // group, last_opcode is the byte before ModR/M, so its members follow the same bit.
    case OperandSize::all: return last_opcode & 1 ? "16/32" : "8";
    case OperandSize::s1632:
    case OperandSize::near:
    case OperandSize::s1632_m16: return "16/32";
    case OperandSize::s8: return "8";
    case OperandSize::s16: return "16";
    case OperandSize::s32: return "32";
    case OperandSize::s64: return "64";
    case OperandSize::s80: return "80";
    case OperandSize::far: return "16:16/32";
    case OperandSize::none: break;
    }
    return "";
}

// A register named by the low bits of the opcode, or the accumulator, at a size.
std::string fixed_register(int number, const std::string& size) {
    using consumer::RegClass;
    // The size is matched as the text that size_suffix returns. At "16/32" the 16-bit name gets
    // "(e)" in front, so number 0 becomes "(e)ax"; any text not matched here gives the 16-bit
    // name.
    if (size == "8") return consumer::register_name(RegClass::gp8, number);
    if (size == "32") return consumer::register_name(RegClass::gp32, number);
    if (size == "16/32") return std::string("(e)") + consumer::register_name(RegClass::gp16, number);
    return consumer::register_name(RegClass::gp16, number);
}

// One operand in the map's notation. sti_number is the st(i) register that the
// cell's ModR/M byte names, or -1 where one cell stands for all eight.
std::string notation(const OperandItem& item, unsigned last_opcode, int sti_number) {
    std::string size = size_suffix(item.size, last_opcode);
    switch (item.kind) {
    case OperandKind::rm: return item.size == OperandSize::s1632_m16 ? "r16/32/m16" : "r/m" + size;
    case OperandKind::m: return "m" + size;
    case OperandKind::r:
    case OperandKind::rmreg: return "r" + size;
    case OperandKind::segreg: return "sreg";
    case OperandKind::cr: return "cr";
    case OperandKind::dr: return "dr";
    case OperandKind::tr: return "tr";
    // The low three bits of the opcode are the register number: 43h & 7 is 3, which at "16/32"
    // reads "(e)bx".
    case OperandKind::r_add: return fixed_register(static_cast<int>(last_opcode & 7), size);
    case OperandKind::acc: return fixed_register(0, size);
    case OperandKind::cl: return "cl";
    case OperandKind::dx: return "dx";
    case OperandKind::es: return "es";
    case OperandKind::cs: return "cs";
    case OperandKind::ss: return "ss";
    case OperandKind::ds: return "ds";
    case OperandKind::fs: return "fs";
    case OperandKind::gs: return "gs";
    case OperandKind::imm: return "imm" + size;
    case OperandKind::imms8: return "simm8";
    case OperandKind::imm8_base: return "imm8";
    case OperandKind::one: return "1";
    case OperandKind::three: return "3";
    case OperandKind::moffs: return "moffs" + size;
    case OperandKind::rel8: return "rel8";
    case OperandKind::rel1632: return "rel16/32";
    case OperandKind::farimm: return "ptr16:16/32";
    case OperandKind::st: return "st";
    case OperandKind::sti: return sti_number < 0 ? "st(i)" : "st(" + std::to_string(sti_number) + ")";
    case OperandKind::unknown: break;
    }
    // An operand of unknown kind appears under the text that the item itself carries.
    return item.text;
}

std::string prefix_name(unsigned flags) {
    // Bits 8 to 10 hold the number of the segment register, so flags 0x301 name register 3. The
    // flags are tested in this order and the first match gives the name.
    if (flags & PREFIX_SEGMENT) return std::string(consumer::register_name(consumer::RegClass::seg, flags >> 8 & 7)) + ":";
    if (flags & PREFIX_REPEAT) return flags & PREFIX_REPEAT_EQUAL ? "rep" : "repne";
    if (flags & PREFIX_LOCK) return "lock";
    if (flags & PREFIX_OPERAND_SIZE) return "opsize";
    if (flags & PREFIX_ADDRESS_SIZE) return "adsize";
    return "prefix";
}

// Builds all maps of one set of tables. It keeps a reference to the tables, which must outlive it,
// and collects group and coprocessor maps in groups_ and coprocessor_ while cell() runs.
class MapBuilder {
public:
    explicit MapBuilder(const IncludeTables& t) : t_(t) {}

    std::vector<OpcodeMap> build() {
        OpcodeMap one{"one-byte", "One-byte opcodes", {}, {}, {}};
        OpcodeMap two{"0F", "Two-byte opcodes (0F xx)", {}, {}, {}};
        for (int row = 0; row < 16; ++row) {
            // Row 10 is A0h, whose first digit gives "Ax"; column 10 is 0Ah, whose last digit
            // gives "xA".
            one.row_labels.push_back(hex2(static_cast<unsigned>(row) << 4).substr(0, 1) + "x");
            two.row_labels.push_back(one.row_labels.back());
        }
        for (int col = 0; col < 16; ++col) {
            one.column_labels.push_back("x" + hex2(static_cast<unsigned>(col)).substr(1));
            two.column_labels.push_back(one.column_labels.back());
        }
        // The number of the first position of the 0Fh map, or -1 while no escape has been met;
        // without one that map is left out.
        int escape = -1;
        for (unsigned b = 0; b < 256; ++b) {
            // This call may also append to groups_ or coprocessor_. Running the one-byte map
            // before the 0Fh map is what puts the groups in opcode order.
            one.cells.push_back(cell(static_cast<int>(b), hex2(b), b, -1, true));
            if (one.cells.back().kind == CellKind::escape) escape = static_cast<int>(t_.positions[b].info.value);
        }
        std::vector<OpcodeMap> maps = {one};
        if (escape >= 0) {
            for (unsigned b = 0; b < 256; ++b)
                two.cells.push_back(cell(escape + static_cast<int>(b), "0F " + hex2(b), b, -1, false));
            maps.push_back(two);
        }
        // The collected maps are moved out, so a builder serves for one build() only.
        for (OpcodeMap& group : groups_) maps.push_back(std::move(group));
        for (OpcodeMap& escape_map : coprocessor_) maps.push_back(std::move(escape_map));
        return maps;
    }

private:
    // Null for a number outside the tables as well as for a position not taken, so that callers
    // can treat both as a free cell.
    const Position* position(int n) const {
        if (n < 0 || n >= static_cast<int>(t_.positions.size()) || !t_.positions[static_cast<size_t>(n)].taken)
            return nullptr;
        return &t_.positions[static_cast<size_t>(n)];
    }

    // The cell of unsqueezed number n at the given position label; a group or an
    // escape to the coprocessor adds its maps. first_byte: a prefix or the 0Fh
    // escape may stand here.
    MapCell cell(int n, const std::string& label, unsigned last_opcode, int sti_number, bool first_byte) {
        // A new cell is of kind free; each early return below that leaves the kind alone therefore
        // yields a free cell that has only its label.
        MapCell c;
        c.position = label;
        const Position* pos = position(n);
        if (!pos) return c;
        if (pos->type.is_oplist) return instruction(*pos, label, last_opcode, sti_number);
        switch (pos->type.value) {
        case consumer::OPTYPE_PREFIX:
            if (!first_byte) return c;
            c.kind = CellKind::prefix;
            c.mnemonic = prefix_name(pos->info.value);
            c.level = pos->info.cpu;
            return c;
        case consumer::OPTYPE_ESC0F:
            // The label test lets only the byte 0Fh open the two-byte map, so build() meets at
            // most one escape.
            if (!first_byte || label != "0F") return c;
            c.kind = CellKind::escape;
            c.leads_to = "0F";
            return c;
        case consumer::OPTYPE_GROUP:
            c.kind = CellKind::group;
            c.leads_to = label;
            add_group(label, static_cast<int>(pos->info.value), last_opcode);
            return c;
        case consumer::OPTYPE_COPR:
            if (!first_byte) return c;
            c.kind = CellKind::coprocessor;
            // The link goes to the memory forms; the map of register forms, whose id ends in " r",
            // comes right after it.
            c.leads_to = label + " m";
            add_coprocessor(label, static_cast<int>(pos->info.value), last_opcode);
            return c;
        default:
            return c;
        }
    }

    // Fills a cell from a position whose type is an operand list; the callers test is_oplist
    // first, because type.value is used here as an index into oplists.
    MapCell instruction(const Position& pos, const std::string& label, unsigned last_opcode, int sti_number) const {
        MapCell c;
        c.position = label;
        c.kind = CellKind::instruction;
        // An instruction without a mnemonic shows the low byte of its info value as two hex
        // digits.
        c.mnemonic = pos.info.mnemonic.empty() ? hex2(pos.info.value) : lower(pos.info.mnemonic);
        c.level = pos.info.cpu;
        c.lockable = pos.lockable;
        if (pos.type.value < t_.oplists.size())
            for (const OperandItem& item : t_.oplists[pos.type.value].items)
                c.operands.push_back(notation(item, last_opcode, sti_number));
        // Looks up an alternate's mnemonic in its list; a negative index or one past the end means
        // none and gives "".
        auto alternate = [](const std::vector<consumer::Alternate>& list, int index) {
            return index >= 0 && static_cast<size_t>(index) < list.size() ? lower(list[static_cast<size_t>(index)].mnemonic)
                                                                          : std::string();
        };
        c.wait_form = alternate(t_.wtab, pos.wait_alternate);
        c.operand_size_form = alternate(t_.ltabo, pos.osize_alternate);
        c.address_size_form = alternate(t_.ltaba, pos.asize_alternate);
        return c;
    }

    // Adds the map of a group whose eight members stand at first to first + 7, indexed by reg. The
    // label is also the map's id, which the group's cell gives in leads_to: "80" opens the map
    // with the cells "80 /0" to "80 /7".
    void add_group(const std::string& label, int first, unsigned last_opcode) {
        OpcodeMap m{label, "Group " + label + " /r (the reg field of the ModR/M byte)", {""}, {}, {}};
        for (int reg = 0; reg < 8; ++reg) {
            m.column_labels.push_back("/" + std::to_string(reg));
            m.cells.push_back(cell_in_group(first + reg, label + " /" + std::to_string(reg), last_opcode));
        }
        groups_.push_back(std::move(m));
    }

    // A group member is an instruction or free: a group inside a group would loop.
    MapCell cell_in_group(int n, const std::string& label, unsigned last_opcode, int sti_number = -1) const {
        const Position* pos = position(n);
        if (pos && pos->type.is_oplist) return instruction(*pos, label, last_opcode, sti_number);
        MapCell c;
        c.position = label;
        return c;
    }

    // Marks instructions as belonging to the coprocessor; free cells stay unmarked.
    MapCell cell_in_coprocessor(int n, const std::string& label, unsigned last_opcode, int sti_number = -1) const {
        MapCell c = cell_in_group(n, label, last_opcode, sti_number);
        c.coprocessor = c.kind == CellKind::instruction;
        return c;
    }

    // Adds two maps from sixteen positions: first to first + 7 are the memory forms by reg, and
    // first + 8 to first + 15 the register forms, one for each row of eight ModR/M bytes.
    void add_coprocessor(const std::string& label, int first, unsigned last_opcode) {
        OpcodeMap memory{label + " m", "Escape " + label + ", memory forms by reg (ModR/M below C0)", {""}, {}, {}};
        for (int reg = 0; reg < 8; ++reg) {
            memory.column_labels.push_back("/" + std::to_string(reg));
            memory.cells.push_back(cell_in_coprocessor(first + reg, label + " /" + std::to_string(reg), last_opcode));
        }
        OpcodeMap registers{label + " r", "Escape " + label + ", register forms by ModR/M (C0 to FF)", {}, {}, {}};
        for (int rm = 0; rm < 8; ++rm) registers.column_labels.push_back("x" + std::to_string(rm));
        for (int reg = 0; reg < 8; ++reg) {
            registers.row_labels.push_back(hex2(0xC0u + static_cast<unsigned>(reg) * 8));
            // For D9 E8, reg is 5 and rm is 0: the row is position first + 13, its label is E8,
            // and the cell's label is "D9 E8".
            int row = first + 8 + reg;
            const Position* pos = position(row);
            bool fpgroup = pos && !pos->type.is_oplist && pos->type.value == consumer::OPTYPE_FPGROUP;
            for (int rm = 0; rm < 8; ++rm) {
                // A row that is an FPGROUP has a position of its own for each rm, counted from its
                // info value; otherwise all eight cells share the row's position.
                int n = fpgroup ? static_cast<int>(pos->info.value) + rm : row;
                std::string at = label + " " + hex2(0xC0u + static_cast<unsigned>(reg * 8 + rm));
                // Where one position serves the eight registers, the cell names its own.
                registers.cells.push_back(cell_in_coprocessor(n, at, last_opcode, rm));
            }
        }
        coprocessor_.push_back(std::move(memory));
        coprocessor_.push_back(std::move(registers));
    }

    const IncludeTables& t_;
    std::vector<OpcodeMap> groups_, coprocessor_;
};

}  // namespace

const char* cell_kind_name(CellKind kind) {
    switch (kind) {
    case CellKind::free: return "free";
    case CellKind::instruction: return "instruction";
    case CellKind::prefix: return "prefix";
    case CellKind::escape: return "escape";
    case CellKind::group: return "group";
    case CellKind::coprocessor: return "coprocessor";
    }
    // Reached only by a value outside the enumeration.
    return "?";
}

std::vector<OpcodeMap> opcode_maps(const IncludeTables& t) { return MapBuilder(t).build(); }

// Skips prefixes and one WAIT, then goes from table to table, lengthening the label. With 66h as a
// prefix, 0Fh as the escape and BAh as a group in its map, 66 0F BA E0 gives "0F", then "0F BA",
// and reg 4 of E0h makes it "0F BA /4".
std::string map_position(const IncludeTables& t, const uint8_t* bytes, size_t size) {
    size_t i = 0;
    // Null past the end of the bytes, outside the tables or at a position not taken; each of these
    // ends the skipping of prefixes.
    auto dispatch = [&](size_t at) -> const Position* {
        return at < size && bytes[at] < t.positions.size() && t.positions[bytes[at]].taken ? &t.positions[bytes[at]]
                                                                                           : nullptr;
    };
    for (const Position* p = dispatch(i); p && !p->type.is_oplist && p->type.value == consumer::OPTYPE_PREFIX;
         p = dispatch(i))
        ++i;
    // WAIT is skipped only if another byte follows, so that a lone 9Bh is still labelled as an
    // instruction of its own.
    if (i + 1 < size && bytes[i] == consumer::WAIT_OPCODE) ++i;
    if (i >= size) return size ? hex2(bytes[size - 1]) : "";  // prefixes alone: the last one
    std::string label = hex2(bytes[i]);
    int n = bytes[i++];
    // Only the 0Fh escape goes round again, and an ordinary two-byte opcode is settled in the
    // second step. The limit ends the walk if the tables lead from escape to escape.
    for (int step = 0; step < 3; ++step) {
        if (n < 0 || n >= static_cast<int>(t.positions.size())) return "";
        const Position& pos = t.positions[static_cast<size_t>(n)];
        // A position not taken still has a cell in the map, a free one, so its label is returned
        // and not "".
        if (!pos.taken || pos.type.is_oplist) return label;
        int first = static_cast<int>(pos.info.value);
        // The other kinds need one more byte to choose a cell. A prefix does not; it can stand
        // here after a WAIT, since the loop above stopped at the WAIT.
        if (i >= size) return pos.type.value == consumer::OPTYPE_PREFIX ? label : "";
        unsigned next = bytes[i];
        switch (pos.type.value) {
        case consumer::OPTYPE_ESC0F:
            label += " " + hex2(next);
            n = first + static_cast<int>(next);
            ++i;
            break;
        case consumer::OPTYPE_GROUP:
            return label + " /" + std::to_string(next >> 3 & 7);
        case consumer::OPTYPE_COPR:
            // From C0h up the whole ModR/M byte names the cell, as in "D9 E8"; below that only reg
            // counts, so D9 3E gives "D9 /7".
            return label + (next >= 0xC0 ? " " + hex2(next) : " /" + std::to_string(next >> 3 & 7));
        default:
            return label;
        }
    }
    return "";
}

std::string operand_text(const MapCell& cell) {
    std::string out;
    for (const std::string& op : cell.operands) {
        out += out.empty() ? "" : ",";
        out += op;
    }
    return out;
}

}  // namespace opforge::workbench
