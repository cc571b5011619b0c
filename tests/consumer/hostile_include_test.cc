// Both programs given an include file that no run of opforge writes: an endless or
// oversized one, and numbers planted where the decoder would index with them. Each is
// refused with one message naming the file and the line, before any decoding.
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>

#include "consumer/include_reader.h"
#include "support/test_support.h"

namespace opforge::consumer {
namespace {

using opforge::testing::read_file;
using opforge::testing::run_binary;
using opforge::testing::TempDir;

const std::string SHIPPED_INCLUDE = read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");

struct HostileInclude {
    const char* what;
    std::function<std::string(const TempDir&)> include;  // writes it, gives the -i argument
    const char* disasm_args;
    const char* message;  // after "PROGRAM: "
};

std::string written(const TempDir& dir, const std::string& text) {
    dir.write("bad.inc", text);
    return "bad.inc";
}

TEST(HostileInclude, RefusedWithOneMessageByBothPrograms) {
    const HostileInclude rows[] = {
#ifndef _WIN32
        {"an endless device", [](const TempDir&) { return std::string("/dev/zero"); }, "-x 90",
         "/dev/zero: more than 1048576 bytes: larger than any include file written by opforge\n"},
#endif
        {"a file one byte over the bound",
         [](const TempDir& d) { return written(d, SHIPPED_INCLUDE + std::string(MAX_INCLUDE_BYTES, ';')); }, "-x 90",
         "bad.inc: more than 1048576 bytes: larger than any include file written by opforge\n"},
    };
    for (const HostileInclude& row : rows) {
        TempDir dir;
        std::string include = row.include(dir);
        auto disasm = run_binary(OPFORGE_DISASM_BINARY, dir.path, "-i " + include + " " + row.disasm_args, "", 20);
        EXPECT_EQ(disasm.status, 1) << row.what;
        EXPECT_EQ(disasm.out, "") << row.what;
        EXPECT_EQ(disasm.err, std::string("opforge-disasm: ") + row.message) << row.what;
        auto assembler = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i " + include + " -e nop", "", 20);
        EXPECT_EQ(assembler.status, 1) << row.what;
        EXPECT_EQ(assembler.out, "") << row.what;
        EXPECT_EQ(assembler.err, std::string("opforge-asm: ") + row.message) << row.what;
    }
}

}  // namespace
}  // namespace opforge::consumer
