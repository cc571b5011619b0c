// The listing row that both programs write: seven bytes on the row, the rest on
// continuation lines, under each layout, and never more characters than its room.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "consumer/listing.h"

namespace opforge::consumer {
namespace {

// 01 02 03 ... 0F: as many as the longest instruction.
const std::vector<uint8_t> BYTES = [] {
    std::vector<uint8_t> bytes;
    for (uint8_t b = 1; b <= 15; ++b) bytes.push_back(b);
    return bytes;
}();

std::string row(size_t length, const ListingLayout& layout = {}, uint32_t address = 0x100) {
    std::string out;
    append_listing_row(out, address, BYTES.data(), length, "x", layout);
    return out;
}

// Reviewed by hand: the lengths at the edges of a line of bytes.
TEST(ListingRow, CarriesTheBytesPastTheSeventhOnContinuationLines) {
    const struct {
        size_t length;
        const char* out;
    } rows[] = {
        {1, "0100 01             x\n"},
        {7, "0100 01020304050607 x\n"},
        {8, "0100 01020304050607 x\n    -08\n"},
        {14, "0100 01020304050607 x\n    -08090A0B0C0D0E\n"},
        {15, "0100 01020304050607 x\n    -08090A0B0C0D0E\n    -0F\n"},
    };
    for (const auto& r : rows) EXPECT_EQ(row(r.length), r.out) << r.length;
}

TEST(ListingRow, LeavesOutColumnsAndWritesSegments) {
    ListingLayout no_addresses, no_bytes, bare, segmented;
    no_addresses.addresses = false;
    no_bytes.bytes = false;
    bare.addresses = bare.bytes = false;
    segmented.segmented = true;
    segmented.segment = 0xF000;
    EXPECT_EQ(row(9, no_addresses), "01020304050607 x\n0809\n");
    EXPECT_EQ(row(9, no_bytes), "0100 x\n");
    EXPECT_EQ(row(9, bare), "x\n");
    EXPECT_EQ(row(9, segmented, 0xFFF0), "F000:FFF0 01020304050607 x\n         -0809\n");
    // Each 64 KiB past the first is the next 1000h of the segment, modulo 64 KiB.
    EXPECT_EQ(row(1, segmented, 0x10005), "0000:0005 01             x\n");
    segmented.segment = 0x1000;
    EXPECT_EQ(row(1, segmented, 0x2FFFF), "3000:FFFF 01             x\n");
}

// The listing loop writes rows into room it made beforehand without a check of its
// own, so a row must never pass listing_row_room: filled with marks, the buffer
// shows how far each row wrote, the blanks copied past its bytes included.
TEST(ListingRow, StaysWithinItsRoom) {
    ListingLayout layouts[4];
    layouts[1].segmented = true;
    layouts[2].addresses = false;
    layouts[3].bytes = false;
    for (const ListingLayout& layout : layouts) {
        for (size_t length = 0; length <= BYTES.size(); ++length) {
            size_t room = listing_row_room(length);
            std::string buffer(room + 16, '#');
            char* p = write_listing_row_start(buffer.data(), layout, 0xFFFF, BYTES.data(), length);
            p = write_listing_row_end(p, layout, BYTES.data(), length);
            size_t written = buffer.find_last_not_of('#') + 1;
            EXPECT_LE(static_cast<size_t>(p - buffer.data()), room) << length;
            EXPECT_LE(written, room) << length;
        }
    }
}

}  // namespace
}  // namespace opforge::consumer
