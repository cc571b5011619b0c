// The include reader's bounds, each tried at its last value, which must be taken,
// and one past it, which must be refused with its line: a bound off by one either
// way fails a row. The files are the shipped tables with lines changed or added.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "base/diagnostics.h"
#include "consumer/include/capacities.h"
#include "consumer/include/reader.h"
#include "support/test_support.h"

namespace opforge::consumer {
namespace {

const std::string SHIPPED = opforge::testing::read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");

// text with its first line that is line replaced by with; the line must be there.
std::string replaced(const std::string& text, const std::string& line, const std::string& with) {
    size_t at = text.find("\n" + line + "\n");
    EXPECT_NE(at, std::string::npos) << line;
    return at == std::string::npos ? text : text.substr(0, at + 1) + with + text.substr(at + 1 + line.size());
}

// "taken", or the reader's message.
std::string outcome(const std::string& text) {
    try {
        read_include_text(text, "q.inc");
        return "taken";
    } catch (const FatalError& e) {
        return e.message;
    }
}

// count copies of line after it.
std::string repeated(const std::string& line, size_t count) {
    std::string lines = line;
    for (size_t i = 0; i < count; ++i) lines += "\n" + line;
    return lines;
}

size_t shipped_variant_bytes() {
    size_t bytes = 0;
    for (const Mnemonic& mn : read_include_text(SHIPPED, "q.inc").mnemonics)
        for (const Variant& v : mn.variants) bytes += v.opcode.form == OpcodeForm::coprocessor_register ? 3 : 2;
    return bytes;
}

// count new mnemonics with a variant each, at the end of the first part of mnlist;
// given bytes, their names (of 6 characters, lengthened with Q to at most 100) take
// that many bytes of the mnemonic table together, a name and two bytes each.
std::string with_new_mnemonics(size_t count, size_t bytes = 0) {
    size_t extra = bytes > 8 * count ? bytes - 8 * count : 0;
    std::string lines;
    for (size_t i = 0; i < count; ++i) {
        size_t more = std::min<size_t>(extra, 94);
        extra -= more;
        lines += "\tmne ZZ" + std::to_string(1000 + i) + std::string(more, 'Q') +
                 "\t; ofs=0h\n\t variant 037h, 0\n\t endvariant\n";
    }
    const std::string end = "\t endvariant\n\n; The following mnemonics allow an address size suffix";
    return replaced(SHIPPED, end, "\t endvariant\n" + lines + end.substr(13));
}

// The shipped tables with variants added to take bytes more bytes of the
// assembler's table: copies of a two-byte variant and, for an odd count, of a
// three-byte fpvariant.
std::string with_variant_bytes(size_t bytes) {
    const std::string two = "\t variant 037h, 0", three = "\t fpvariant 0d9h, 0, 0f9h";
    std::string text = replaced(SHIPPED, two, repeated(two, (bytes - (bytes % 2 ? 3 : 0)) / 2));
    return bytes % 2 ? replaced(text, three, repeated(three, 1)) : text;
}

// The shipped lock table (47 numbers) filled to 48 and given the rows more.
std::string with_locks(const std::string& more) {
    const std::string last = "\tdw 02a1h,086h,087h,030h,031h,010eh,0106h";
    return replaced(SHIPPED, last, last + ",040h" + more);
}

struct BoundRow {
    const char* what;
    std::string at_bound, past_bound;
    const char* refusal;  // a part of the message one past the bound
};

TEST(ReaderBounds, TakesTheLastValueAndRefusesOnePast) {
    const size_t room = MOST_VARIANT_BYTES - shipped_variant_bytes();
    const IncludeTables shipped = read_include_text(SHIPPED, "q.inc");
    const size_t names = shipped.mnemonic_entries.size(), new_names = MOST_MNEMONIC_NAMES - names;
    size_t name_room = MOST_MNEMONIC_BYTES;
    for (const Mnemonic& mn : shipped.mnemonics) name_room -= mn.name.size() + 2;
    const BoundRow rows[] = {
        {"a lock-table value", replaced(SHIPPED, "\tdw 010h,011h,010ah,0102h,00h,01h,0108h,0100h", "\tdw 034fh,011h,010ah,0102h,00h,01h,0108h,0100h"),
         replaced(SHIPPED, "\tdw 010h,011h,010ah,0102h,00h,01h,0108h,0100h", "\tdw 0350h,011h,010ah,0102h,00h,01h,0108h,0100h"),
         "past the last opcode position"},
        {"the segment of a prefix", replaced(SHIPPED, "\tdw  P386 + 0401h, P386 + 0501h, P386 + 0010h, P386 + 0020h\t; 64", "\tdw  P386 + 0501h, P386 + 0501h, P386 + 0010h, P386 + 0020h\t; 64"),
         replaced(SHIPPED, "\tdw  P386 + 0401h, P386 + 0501h, P386 + 0010h, P386 + 0020h\t; 64", "\tdw  P386 + 0401h, P386 + 0601h, P386 + 0010h, P386 + 0020h\t; 64"),
         "which name no prefix"},
        {"a group's last member", replaced(SHIPPED, "\tdw  0100h, 0100h, 0000h, 0108h\t; 80", "\tdw  0348h, 0100h, 0000h, 0108h\t; 80"),
         replaced(SHIPPED, "\tdw  0100h, 0100h, 0000h, 0108h\t; 80", "\tdw  0349h, 0100h, 0000h, 0108h\t; 80"),
         "past the last position"},
        {"the variants' bytes", with_variant_bytes(room), with_variant_bytes(room + 1),
         "the variants take more than the 2148 bytes"},
        {"an operand list of optypes", SHIPPED, replaced(SHIPPED, "\tdb OT(00),OT(48)", "\tdb OT(00),OT(49)"),
         "OT(49) is beyond oplists, which holds 73"},
        {"an operand list of a variant", SHIPPED,
         replaced(SHIPPED, "\t fpvariant 0dfh, 72, 0e0h, ASM_MACH2", "\t fpvariant 0dfh, 73, 0e0h, ASM_MACH2"),
         "operand list 73 is beyond oplists, which holds 73"},
        {"the lock table", with_locks("\n\tdw 041h,042h"), with_locks("\n\tdw 041h,042h,043h"),
         "locktab holds 51 numbers, more than the 50 opforge writes at most"},
        {"the bytes of mnemonic names", with_new_mnemonics(new_names, name_room),
         with_new_mnemonics(new_names, name_room + 1), "more than 4095 bytes of mnemonics"},
        {"mnemonic names", with_new_mnemonics(new_names), with_new_mnemonics(new_names + 1),
         "more than 419 mnemonic names"},
    };
    for (const BoundRow& row : rows) {
        EXPECT_EQ(outcome(row.at_bound), "taken") << row.what;
        if (row.past_bound.empty()) continue;
        std::string refusal = outcome(row.past_bound);
        EXPECT_EQ(refusal.rfind("q.inc:", 0), 0u) << row.what << ": " << refusal;
        EXPECT_NE(refusal.find(row.refusal), std::string::npos) << row.what << ": " << refusal;
    }
}

}  // namespace
}  // namespace opforge::consumer
