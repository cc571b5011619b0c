// The lines of a listing, shared by opforge-disasm and opforge-asm so that both
// look alike: the address, the instruction's bytes and its text, like a
// debugger's unassemble command.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "consumer/syntax.h"

namespace opforge::consumer {

// Room for seven bytes. A longer instruction carries its further bytes on
// continuation lines below its row, seven to a line, so that its text stays in line.
constexpr size_t LISTING_BYTES_WIDTH = 14;
constexpr size_t LISTING_ROW_BYTES = LISTING_BYTES_WIDTH / 2;

// The columns of a row. The default is the row described at append_listing_row;
// opforge-disasm may leave out the address or the bytes, or write the address as
// segment:offset.
struct ListingLayout {
    bool addresses = true;  // the address column
    bool bytes = true;      // the bytes column and its continuation lines
    bool segmented = false;  // addresses as SEG:OFFSET ("F000:FFF0")
    uint16_t segment = 0;    // the segment of the first 64 KiB; it steps by 1000h past each
};

// Where a listing starts unless told otherwise: a .COM program is loaded at 100h,
// and that is where a debugger shows one first.
constexpr uint32_t LISTING_DEFAULT_ORIGIN = 0x100;

// The address after an instruction of length bytes: offsets in a 16-bit code segment
// wrap at 64 KiB, as the instruction pointer does.
constexpr uint32_t listing_address_after(uint32_t address, size_t length) {
    return (address + static_cast<uint32_t>(length)) & 0xFFFF;
}

// An address typed after --org: hexadecimal digits, written plainly or as 100h or
// 0x100, from 0 to ffff. Both programs read it alike, as a debugger reads addresses,
// so that `--org 100` is 100h everywhere. Returns false for anything else.
bool parse_listing_address(std::string_view text, uint32_t& address);

// "0100 0FB607         movzx ax,byte ptr [bx]\n": the address in four upper-case hex
// digits, a blank, the first seven of the length bytes in upper-case hex padded to
// LISTING_BYTES_WIDTH, a blank and the text. Each further seven bytes make a
// continuation line, "    -EB15\n": blanks under the address, a '-' just before the
// bytes column and the bytes. The address counts on past ffff (see ListingLayout)
// and is written modulo 64 KiB.
void append_listing_row(std::string& out, uint32_t address, const uint8_t* bytes, size_t length,
                        std::string_view text, const ListingLayout& layout = {});

// The most characters of a row apart from its text, continuation lines included, for
// an instruction of length bytes.
constexpr size_t listing_row_room(size_t length) { return 40 + (length / LISTING_ROW_BYTES) * 25; }

// The row up to its text (address, bytes and the blanks after them) written at p,
// which has room for listing_row_room(length) characters; returns its end. For a
// caller that writes the text after it and ends the row with write_listing_row_end.
char* write_listing_row_start(char* p, const ListingLayout& layout, uint32_t address, const uint8_t* bytes,
                              size_t length);

// The end of the row after its text: the line end and the continuation lines of the
// bytes past the first seven.
char* write_listing_row_end(char* p, const ListingLayout& layout, const uint8_t* bytes, size_t length);

}  // namespace opforge::consumer
