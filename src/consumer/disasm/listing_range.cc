#include "consumer/disasm/listing_range.h"

#include <algorithm>

#include "consumer/disasm/decoder.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/listing.h"

namespace opforge::consumer {

namespace {

std::string hex(uint32_t value) {
    static const char DIGITS[] = "0123456789abcdef";
    std::string text;
    do text.insert(text.begin(), DIGITS[value & 15]);
    while (value >>= 4);
    return text;
}

// Where the listing of bytes[from, to) ends when it stops at the first instruction
// that starts at to or later: past to when the last instruction runs beyond it.
size_t end_of_last_instruction(const DisasmTables& t, const uint8_t* bytes, size_t size, size_t from, size_t to) {
    Decoded d;
    size_t at = from;
    while (at < to) {
        decode_record(t, bytes + at, size - at, 0, d);
        at += d.length;
    }
    return at;
}

// The data ranges as offsets from the origin, within [from, stop), in order; ranges
// that overlap or touch are one, so that their rows run on.
std::vector<std::pair<size_t, size_t>> data_pieces(const ListingRange& range, uint32_t origin, size_t from,
                                                   size_t stop) {
    std::vector<std::pair<size_t, size_t>> data, merged;
    for (const DataRange& given : range.data) {
        size_t first = std::max<size_t>(given.start - origin, from);
        size_t end = std::min(given.start - origin + std::min(given.length, stop), stop);
        if (first < end) data.emplace_back(first, end);
    }
    std::sort(data.begin(), data.end());
    for (const auto& piece : data) {
        if (!merged.empty() && piece.first <= merged.back().second)
            merged.back().second = std::max(merged.back().second, piece.second);
        else
            merged.push_back(piece);
    }
    return merged;
}

}  // namespace

std::string listing_range_mistake(const ListingRange& range, uint32_t origin) {
    if (range.start && *range.start < origin)
        return "--start " + hex(*range.start) + "h is before the origin " + hex(origin) + "h";
    if (range.stop && *range.stop < origin)
        return "--stop " + hex(*range.stop) + "h is before the origin " + hex(origin) + "h";
    for (uint32_t sync : range.syncs)
        if (sync < origin) return "--sync " + hex(sync) + "h is before the origin " + hex(origin) + "h";
    for (const DataRange& data : range.data)
        if (data.start < origin) return "--data " + hex(data.start) + "h is before the origin " + hex(origin) + "h";
    return "";
}

size_t append_range_listing(std::string& out, const DisasmTables& t, const uint8_t* bytes, size_t size,
                            uint32_t origin, const ListingRange& range, const ListingOptions& options,
                            ListingSpill spill) {
    // Offsets from here on count from the origin's byte.
    size_t head = std::min(range.skip, size);
    bytes += head;
    size -= head;
    size_t from = std::min<size_t>(range.start.value_or(origin) - origin, size);
    size_t stop = std::max(from, std::min<size_t>(range.stop.value_or(UINT32_MAX) - origin, size));
    // The data ranges start and end pieces of their own, as the sync points do.
    std::vector<std::pair<size_t, size_t>> data = data_pieces(range, origin, from, stop);
    std::vector<size_t> cuts;
    for (const auto& piece : data) {
        cuts.push_back(piece.first);
        cuts.push_back(piece.second);
    }
    for (uint32_t sync : range.syncs)
        if (sync - origin > from && sync - origin <= stop) cuts.push_back(sync - origin);
    std::sort(cuts.begin(), cuts.end());
    // The last instruction that starts before the stop is listed whole.
    size_t to = end_of_last_instruction(t, bytes, size, cuts.empty() ? from : cuts.back(), stop);
    cuts.push_back(to);
    auto in_data = [&data](size_t at) {
        return std::any_of(data.begin(), data.end(), [at](const auto& d) { return d.first <= at && at < d.second; });
    };
    // Each piece is decoded alone, so that no instruction runs across its end: one
    // that would is cut short and shown as db lines up to the sync point.
    for (size_t cut : cuts) {
        if (cut <= from) continue;
        uint32_t address = origin + static_cast<uint32_t>(from);
        if (in_data(from))
            append_data_listing(out, bytes + from, cut - from, address, options.layout);
        else
            append_listing(out, t, bytes + from, cut - from, address, options, spill);
        from = cut;
    }
    size_t wrap = 0x10000 - origin;
    return to > wrap ? head + wrap : SIZE_MAX;
}

}  // namespace opforge::consumer
