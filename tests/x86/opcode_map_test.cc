// The opcode maps of the shipped tables: known cells of every kind of map, and the
// text a terminal shows.
#include <gtest/gtest.h>

#include "consumer/workbench/map_text.h"
#include "consumer/workbench/opcode_map.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

// Built on the first call and kept until the program ends, so the cell pointers that find_cell
// hands out stay valid across tests.
const std::vector<OpcodeMap>& maps() {
    static const std::vector<OpcodeMap> all = opcode_maps(shipped_tables());
    return all;
}

// Searches the maps in order and returns the first cell with exactly this position text, such as
// "80 /7" or "D9 E8"; null when no map has it.
const MapCell* find_cell(const std::string& position) {
    for (const OpcodeMap& m : maps())
        for (const MapCell& c : m.cells)
            if (c.position == position) return &c;
    return nullptr;
}

// For kinds other than instruction and prefix only the position and kind are compared; the empty
// strings and the 0 in those rows are fillers. Level counts processor generations, 0 for the 8086
// and 3 for the 386.
struct Known {
    const char* position;
    CellKind kind;
    const char* mnemonic;
    const char* operands;
    int level;
};

// One cell of each map and kind, with the operand notation of each kind of item.
const Known KNOWN[] = {
    {"00", CellKind::instruction, "add", "r/m8,r8", 0},
    {"05", CellKind::instruction, "add", "(e)ax,imm16/32", 0},
    {"0F", CellKind::escape, "", "", 0},
    {"26", CellKind::prefix, "es:", "", 0},
    {"66", CellKind::prefix, "opsize", "", 3},
    {"80", CellKind::group, "", "", 0},
    {"82", CellKind::free, "", "", 0},
    {"8C", CellKind::instruction, "mov", "r16/32/m16,sreg", 0},
    {"A1", CellKind::instruction, "mov", "(e)ax,moffs16/32", 0},
    {"B1", CellKind::instruction, "mov", "cl,imm8", 0},
    {"B9", CellKind::instruction, "mov", "(e)cx,imm16/32", 0},
    {"C4", CellKind::instruction, "les", "r16/32,m16:16/32", 0},
    {"D8", CellKind::coprocessor, "", "", 0},
    {"EA", CellKind::instruction, "jmp", "ptr16:16/32", 0},
    {"80 /7", CellKind::instruction, "cmp", "r/m8,imm8", 0},
    {"83 /0", CellKind::instruction, "add", "r/m16/32,simm8", 0},
    {"0F 00 /0", CellKind::instruction, "sldt", "r16/32/m16", 2},
    {"0F A0", CellKind::instruction, "push", "fs", 3},
    {"0F 22", CellKind::instruction, "mov", "cr,r32", 3},
    {"0F B0", CellKind::instruction, "cmpxchg", "r/m8,r8", 4},
    {"0F C7 /1", CellKind::instruction, "cmpxchg8b", "m64", 5},
    {"0F 40", CellKind::instruction, "cmovo", "r16/32,r/m16/32", 6},
    {"0F 04", CellKind::free, "", "", 0},
    {"D9 /5", CellKind::instruction, "fldcw", "m16", 0},
    {"D9 E8", CellKind::instruction, "fld1", "", 0},
    {"D8 C3", CellKind::instruction, "fadd", "st,st(3)", 0},
    {"DD D9", CellKind::instruction, "fstp", "st(1)", 0},
};

TEST(OpcodeMap, KnownCellsOfEveryMap) {
    for (const Known& k : KNOWN) {
        const MapCell* c = find_cell(k.position);
        // Stops the whole test at a missing position, since the checks below read through the
        // pointer.
        ASSERT_NE(c, nullptr) << k.position;
        EXPECT_EQ(c->kind, k.kind) << k.position << ": " << cell_kind_name(c->kind);
        if (k.kind == CellKind::instruction || k.kind == CellKind::prefix) {
            EXPECT_EQ(c->mnemonic, k.mnemonic) << k.position;
            EXPECT_EQ(operand_text(*c), k.operands) << k.position;
            EXPECT_EQ(c->level, k.level) << k.position;
        }
    }
}

TEST(OpcodeMap, MapsOfTheDispatchTables) {
    std::vector<std::string> ids;
    for (const OpcodeMap& m : maps()) {
        ids.push_back(m.id);
        // A remainder would mean a last row that is not full.
        EXPECT_EQ(m.cells.size() % m.column_labels.size(), 0u) << m.id;
    }
    // Guards the two fixed indexes below. The order matters: the size checks at the end take maps
    // 0 and 1 to be the one-byte and 0F maps.
    ASSERT_GE(ids.size(), 2u);
    EXPECT_EQ(ids[0], "one-byte");
    EXPECT_EQ(ids[1], "0F");
    // These may stand anywhere in the list. The coprocessor escape D8 has two ids, "D8 m" and "D8
    // r", as its memory forms go by /digit and its register forms by the full second byte.
    for (const char* id : {"80", "F7", "0F 01", "0F BA", "D8 m", "D8 r", "DF r"})
        EXPECT_NE(std::find(ids.begin(), ids.end(), id), ids.end()) << id;
    EXPECT_EQ(maps()[0].cells.size(), 256u);
    EXPECT_EQ(maps()[1].cells.size(), 256u);
}

TEST(OpcodeMap, AlternatesAndLock) {
    // One cell holds both spellings: the mnemonic for the bare opcode, and a second one for the
    // opcode behind 66h, 67h (E3 below) or 9Bh (DB E3 below).
    const MapCell* cwd = find_cell("99");
    ASSERT_NE(cwd, nullptr);
    EXPECT_EQ(cwd->operand_size_form, "cdq");
    const MapCell* jcxz = find_cell("E3");
    ASSERT_NE(jcxz, nullptr);
    EXPECT_EQ(jcxz->address_size_form, "jecxz");
    const MapCell* fninit = find_cell("DB E3");
    ASSERT_NE(fninit, nullptr);
    EXPECT_EQ(fninit->wait_form, "finit");
    // Opcode 00 has r/m8 as its destination, which can be memory, so lock may precede it. Opcode
    // 02 adds into a register and takes no lock.
    EXPECT_TRUE(find_cell("00")->lockable);
    EXPECT_FALSE(find_cell("02")->lockable);
}

// Prefixes, 9Bh included, are skipped and the opcode named as the maps name it. In 0F BA E0 the
// last byte is 11 100 000 in binary, whose middle field gives /4; in D9 3F it is 00 111 111,
// giving /7. DB E3 is a register form and keeps its whole byte. A prefix with nothing after it is
// its own position, but a lone 0F lacks its second byte and gives an empty text.
TEST(OpcodeMap, PositionOfBytesFollowsTheDispatch) {
    const struct {
        std::vector<uint8_t> bytes;
        const char* position;
    } cases[] = {
        {{0x00, 0x00}, "00"},
        {{0x66, 0x67, 0x01, 0x00}, "01"},
        {{0x0F, 0xBA, 0xE0, 0x01}, "0F BA /4"},
        {{0x9B, 0xDB, 0xE3}, "DB E3"},
        {{0xD9, 0x3F}, "D9 /7"},
        {{0xF0}, "F0"},
        {{0x0F}, ""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(map_position(shipped_tables(), c.bytes.data(), c.bytes.size()), c.position) << c.position;
}

TEST(OpcodeMap, TextShowsEachCellInItsColumn) {
    std::string text = map_text(maps());
    // The first row of the one-byte map: mnemonics, then the operands, under x0 to x7.
    size_t at = text.find("One-byte opcodes, columns x0 to x7\n");
    ASSERT_NE(at, std::string::npos);
    // Searching from the heading on finds the row labelled 0x of this map and not one of another.
    size_t row = text.find("\n0x ", at);
    ASSERT_NE(row, std::string::npos);
    // Skips the newline that was matched and takes the text up to the next one.
    std::string line = text.substr(row + 1, text.find('\n', row + 1) - row - 1);
    // The label fills 3 characters and the first column 11, so the second "add", of opcode 01,
    // starts at offset 14 and 16 characters end after its "ad".
    EXPECT_EQ(line.substr(0, 16), "0x add        ad") << line;
    EXPECT_NE(text.find("Group 80 /r"), std::string::npos);
    EXPECT_NE(text.find("66:cdq"), std::string::npos);
    EXPECT_NE(text.find("9B:finit"), std::string::npos);
    EXPECT_NE(text.find("8086 L"), std::string::npos);
    // Measures each line without its newline, moving start just past the one found.
    for (size_t start = 0, end; (end = text.find('\n', start)) != std::string::npos; start = end + 1)
        EXPECT_LE(end - start, 110u) << text.substr(start, end - start);
}

}  // namespace
}  // namespace opforge::testing
