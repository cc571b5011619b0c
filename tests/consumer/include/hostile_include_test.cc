// Both programs given an include file that no run of opforge writes: an endless or
// oversized one, and numbers planted where the decoder would index with them. Each is
// refused with one message naming the file and the line, before any decoding.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "consumer/include/reader.h"
#include "support/test_support.h"

namespace opforge::consumer {
namespace {

using opforge::testing::read_file;
using opforge::testing::run_binary;
using opforge::testing::TempDir;

// Damages the shipped include text in one place per row, or replaces it with an endless device,
// and checks that the disassembler and the assembler both refuse it. Each row gets its own
// directory; the loop prepares the include file, fills the line number into the expected message,
// then runs both programs on it. Apart from the program name, the two must print the same message,
// with status 1 and nothing on standard output.
const std::string SHIPPED_INCLUDE = read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");

struct HostileInclude {
    const char* what;
    const char* include;  // a path, or empty for the shipped text edited
    // When empty, nothing is replaced and the text is lengthened past the size bound instead.
    const char* from;     // the edit: the first occurrence of from becomes to
    const char* to;
    const char* disasm_args;
    const char* message;  // after "PROGRAM: "; LINE stands for the edited line's number
};

TEST(HostileInclude, RefusedWithOneMessageByBothPrograms) {
    // The planted numbers test how the bounds are worked out: 80000000h is negative as a signed
    // 32-bit number, and 7fffffffh plus an offset overflows one. In 0701h bits 8 to 10 give
    // segment 7, above the highest, 5.
    const HostileInclude rows[] = {
#ifndef _WIN32
        {"an endless device", "zero", "", "", "-x 90",
         "zero: more than 1048576 bytes: larger than any include file written by opforge\n"},
#endif
        {"a file one byte over the bound", "", "", "", "-x 90",
         "bad.inc: more than 1048576 bytes: larger than any include file written by opforge\n"},
        {"the coprocessor escape D8h sent far past the table", "", "\tdw  0148h, 0158h, 0168h, 0178h\t; d8",
         "\tdw  80000000h, 0158h, 0168h, 0178h\t; d8", "-x d8 c0",
         "bad.inc:LINE: opcode position 0D8h is a coprocessor escape to the 16 positions from 80000000h on, past the "
         "last position, 34Fh\n"},
        {"the 0Fh escape sent to the largest signed number", "", "MN_PUSH, 01e0h\t; 0c", "MN_PUSH, 7fffffffh\t; 0c",
         "-x 0f 01 c0",
         "bad.inc:LINE: opcode position 00Fh is the 0Fh escape to the 256 positions from 7FFFFFFFh on, past the last "
         "position, 34Fh\n"},
        {"a group that leads back to itself", "", "\tdw  0100h, 0100h, 0000h, 0108h\t; 80",
         "\tdw  0080h, 0100h, 0000h, 0108h\t; 80", "-x 80 c0 01",
         "bad.inc:LINE: the dispatch from opcode position 080h leads back to it\n"},
        {"a segment prefix of no segment register", "", "MN_AND, MN_AND, 0001h, MN_DAA",
         "MN_AND, MN_AND, 0701h, MN_DAA", "-x 26 8b 07",
         "bad.inc:LINE: opcode position 026h is a prefix with the flags 701h, which name no prefix: expected bits 0 "
         "to 5, and a segment 0 to 5 in bits 8 to 10\n"},
    };
    // Remembered rather than skipping at once, so that the other rows still run when the device
    // cannot be made.
    bool devices_made = true;
    for (const HostileInclude& row : rows) {
        TempDir dir;
        std::string include = row.include, message = row.message;
        if (include == "zero" && !opforge::testing::make_device(dir.path / "zero", "zero")) {
            devices_made = false;
            continue;
        }
        if (include.empty()) {
            std::string text = SHIPPED_INCLUDE;
            if (row.from[0]) {
                size_t at = text.find(row.from);
                ASSERT_NE(at, std::string::npos) << row.what;
                text.replace(at, std::string(row.from).size(), row.to);
                // The line number is one more than the newlines before the edit. Replacing text
                // from at onwards leaves that part alone, so counting after the edit is sound.
                size_t line = 1 + static_cast<size_t>(std::count(text.begin(), text.begin() + at, '\n'));
                // Each row with an edit must have LINE in its message, or replace() would throw.
                message.replace(message.find("LINE"), 4, std::to_string(line));
            } else {
                text += std::string(MAX_INCLUDE_BYTES, ';');
            }
            dir.write("bad.inc", text);
            include = "bad.inc";
        }
        auto disasm = run_binary(OPFORGE_DISASM_BINARY, dir.path, "-i " + include + " " + row.disasm_args, "", 20);
        EXPECT_EQ(disasm.status, 1) << row.what;
        EXPECT_EQ(disasm.out, "") << row.what;
        EXPECT_EQ(disasm.err, "opforge-disasm: " + message) << row.what;
        // Assembling nop has nothing to do with the planted entry, so a refusal here shows that
        // the tables are checked on reading and not on use.
        auto assembler = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i " + include + " -e nop", "", 20);
        EXPECT_EQ(assembler.status, 1) << row.what;
        EXPECT_EQ(assembler.out, "") << row.what;
        EXPECT_EQ(assembler.err, "opforge-asm: " + message) << row.what;
    }
    if (!devices_made) GTEST_SKIP() << "the endless device: " << opforge::testing::NO_DEVICE_OF_OUR_OWN;
}

}  // namespace
}  // namespace opforge::consumer
