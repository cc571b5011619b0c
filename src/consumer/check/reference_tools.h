// The four independent disassemblers the differential check compares against.
// Zydis and Capstone run in process, one call per instruction; GNU objdump and
// ndisasm run once over one binary file that holds every byte string of a batch.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "consumer/check/tool_process.h"
#include "consumer/compare/tool_reading.h"

namespace opforge::workbench {

// All decode 16-bit code at the given address.
Reading zydis_read(const uint8_t* bytes, size_t avail, uint32_t address);
Reading capstone_read(const uint8_t* bytes, size_t avail, uint32_t address);

// One run of the tool over all strings. Each string is read at the start of a
// slot of its own whose address is the string's offset in the file; the slot is
// padded with NOPs (90h) so far that whatever the tool makes of the string, it
// is back in step at the next slot. dir receives the binary and the listing.
// Throws FatalError when the tool does not run to its end.
// The address of each string's slot; the in-process tools and the decoder get
// the same addresses, so that jump targets agree.
std::vector<size_t> slot_offsets(const std::vector<std::vector<uint8_t>>& strings);
std::vector<Reading> objdump_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir);
std::vector<Reading> ndisasm_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir);

// The same for the strings first to last (not included) alone, each at its slot's
// address of offsets (slot_offsets of all): a long list is read in parts, each
// with the readings of its own strings only.
enum class SlotTool { objdump, ndisasm };
std::vector<Reading> read_slots(SlotTool tool, const std::vector<std::vector<uint8_t>>& strings, size_t first,
                                size_t last, const std::vector<size_t>& offsets, const std::filesystem::path& dir);

// read_slots in two steps, the tool running in between: start writes the image and
// starts the tool, finish waits for it and reads its listing (and throws where
// read_slots throws).
struct SlotRun {
    SlotTool tool;
    std::filesystem::path listing;
    std::vector<size_t> offsets;  // of the part's strings
    ToolRun started;
};
SlotRun start_slots(SlotTool tool, const std::vector<std::vector<uint8_t>>& strings, size_t first, size_t last,
                    const std::vector<size_t>& offsets, const std::filesystem::path& dir);
// Waits for the tool; "" when it ended well, else why not.
std::string wait_slots(const SlotRun& run);
// The readings of a run that ended well.
std::vector<Reading> slot_readings(const SlotRun& run);

// One run of the tool over a whole byte stream from address 0: every instruction
// it shows, keyed by its offset, in order.
struct StreamReading {
    uint32_t offset = 0;
    Reading reading;
};
std::vector<StreamReading> objdump_read_stream(const std::vector<uint8_t>& stream, const std::filesystem::path& dir);

}  // namespace opforge::workbench
