// The part of an input that opforge-disasm lists: --skip, --start, --stop and --sync
// on a short program with the shipped tables, and where the addresses wrap.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/disasm/listing_range.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::shipped_tables;

// nop; nop; mov ax,1234h; nop; jmp $
const std::vector<uint8_t> PROGRAM = {0x90, 0x90, 0xB8, 0x34, 0x12, 0x90, 0xEB, 0xFE};

std::string listed(const ListingRange& range, uint32_t origin = 0x100) {
    std::string out;
    append_range_listing(out, shipped_tables(), PROGRAM.data(), PROGRAM.size(), origin, range);
    return out;
}

TEST(ListingRange, SkipsStartsStopsAndSyncs) {
    const struct {
        const char* what;
        ListingRange range;
        const char* expected;
    } rows[] = {
        {"everything", {}, "0100 90             nop\n0101 90             nop\n0102 B83412         mov ax,1234h\n"
                           "0105 90             nop\n0106 EBFE           jmp 106h\n"},
        {"--skip 2: the origin is the first byte listed", {2, {}, {}, {}, {}},
         "0100 B83412         mov ax,1234h\n0103 90             nop\n0104 EBFE           jmp 104h\n"},
        {"--skip past the end", {9, {}, {}, {}, {}}, ""},
        {"--start 105", {0, 0x105, {}, {}, {}}, "0105 90             nop\n0106 EBFE           jmp 106h\n"},
        {"--stop 103 lists the instruction at 102 whole", {0, {}, 0x103, {}, {}},
         "0100 90             nop\n0101 90             nop\n0102 B83412         mov ax,1234h\n"},
        {"--start 105 --stop 106", {0, 0x105, 0x106, {}, {}}, "0105 90             nop\n"},
        {"--stop before --start", {0, 0x105, 0x101, {}, {}}, ""},
        {"--sync 103: the move is cut short", {0, {}, {}, {0x103}, {}},
         "0100 90             nop\n0101 90             nop\n0102 B8             db 0b8h\n0103 3412           xor al,12h\n"
         "0105 90             nop\n0106 EBFE           jmp 106h\n"},
        {"two syncs in the move, given out of order", {0, {}, 0x104, {0x104, 0x103}, {}},
         "0100 90             nop\n0101 90             nop\n0102 B8             db 0b8h\n0103 34             db 34h\n"},
        {"a sync at an instruction's start changes nothing", {0, 0x102, 0x106, {0x105, 0x101}, {}},
         "0102 B83412         mov ax,1234h\n0105 90             nop\n"},
    };
    for (const auto& row : rows) EXPECT_EQ(listed(row.range), row.expected) << row.what;
}

TEST(ListingRange, SaysWhereTheAddressesWrap) {
    std::string out;
    EXPECT_EQ(append_range_listing(out, shipped_tables(), PROGRAM.data(), PROGRAM.size(), 0xFFFE, {}), 2u);
    EXPECT_EQ(out.substr(0, 60), "FFFE 90             nop\nFFFF 90             nop\n0000 B83412 ");
    out.clear();
    EXPECT_EQ(append_range_listing(out, shipped_tables(), PROGRAM.data(), PROGRAM.size(), 0xFFFE, {3, {}, {}, {}, {}}),
              5u);
    EXPECT_EQ(append_range_listing(out, shipped_tables(), PROGRAM.data(), PROGRAM.size(), 0xFFF8, {}), SIZE_MAX);
    EXPECT_EQ(append_range_listing(out, shipped_tables(), PROGRAM.data(), PROGRAM.size(), 0xFFF9, {}), 7u);
}

TEST(ListingRange, RefusesAPlaceBeforeTheOrigin) {
    EXPECT_EQ(listing_range_mistake({0, 0x100, {}, {0x100}, {}}, 0x100), "");
    EXPECT_EQ(listing_range_mistake({0, 0xff, {}, {}, {}}, 0x100), "--start ffh is before the origin 100h");
    EXPECT_EQ(listing_range_mistake({0, {}, 0xff, {}, {}}, 0x100), "--stop ffh is before the origin 100h");
    EXPECT_EQ(listing_range_mistake({0, {}, {}, {0x7c10, 0x7b00}, {}}, 0x7c00),
              "--sync 7b00h is before the origin 7c00h");
}

}  // namespace
}  // namespace opforge::consumer
