// The part of an input that opforge-disasm lists: bytes skipped before the origin
// (--skip), the addresses it starts and stops at (--start, --stop), and the sync
// points where decoding starts afresh (--sync), and the ranges that hold data
// (--data).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "consumer/disasm/listing_loop.h"
#include "consumer/include/reader.h"

namespace opforge::consumer {

// Bytes that hold no code: length bytes from the address start.
struct DataRange {
    uint32_t start = 0;
    size_t length = 0;
};

struct ListingRange {
    size_t skip = 0;          // bytes at the head of the input, before the origin
    std::optional<uint32_t> start;  // the first address listed; the origin if not given
    std::optional<uint32_t> stop;   // no instruction that starts here or later is listed
    std::vector<uint32_t> syncs;  // an instruction never runs across one of these
    std::vector<DataRange> data;  // listed as db rows; no instruction runs into one
};

// "" or what makes range meaningless for a listing from origin.
std::string listing_range_mistake(const ListingRange& range, uint32_t origin);

// Lists the bytes of range from origin on, as append_listing does; an instruction
// that would run across a sync point is not listed, its bytes before the point
// are db lines. A data range starts and ends like a sync point, and its bytes are
// db rows (append_data_listing). Returns the offset in bytes where the listing
// passes address ffff and its addresses wrap to 0, or SIZE_MAX when it does not.
size_t append_range_listing(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size,
                            uint32_t origin, const ListingRange& range, const ListingOptions& options = {},
                            ListingSpill spill = nullptr);

}  // namespace opforge::consumer
