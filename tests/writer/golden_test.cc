#include <gtest/gtest.h>

#include <filesystem>

#include "driver/run.h"
#include "writer/writer_support.h"

namespace opforge {
namespace {

using testing::read_file;
using testing::run_program;
using testing::TempDir;

// The fixture directories of tests/fixtures: three input files and the expected
// quorvane.inc, reviewed by hand (see tests/fixtures/README.md).
const char* const fixtures[] = {"nop_road", "every_form", "no_variants"};

std::filesystem::path fixture(const char* name) {
    return std::filesystem::path(OPFORGE_SOURCE_DIR) / "tests" / "fixtures" / name;
}

TEST(Golden, InMemory) {
    for (const char* name : fixtures) {
        std::filesystem::path dir = fixture(name);
        auto gen = std::make_unique<Generator>();
        std::string text = generate_in_memory(*gen, read_file(dir / "instr.key"), read_file(dir / "instr.ord"),
                                              read_file(dir / "instr.set"));
        EXPECT_EQ(text, read_file(dir / "quorvane.inc")) << name;
        EXPECT_EQ(gen->notices, "") << name;
    }
}

// The program in a copy of the fixture: the previous include file becomes the
// backup, the new one is installed, and nothing else is said.
TEST(Golden, ProgramRotatesAndSaysDone) {
    for (const char* name : fixtures) {
        std::filesystem::path dir = fixture(name);
        TempDir work;
        for (const char* input : {"instr.key", "instr.ord", "instr.set"}) work.write(input, read_file(dir / input));
        work.write("quorvane.inc", "previous include file\n");
        work.write("quorvane.old", "older backup\n");
        testing::ProgramResult result = run_program(work.path);
        EXPECT_EQ(result.status, 0) << name;
        EXPECT_EQ(result.out, "Done.\n") << name;
        EXPECT_EQ(result.err, "") << name;
        EXPECT_EQ(work.read("quorvane.inc"), read_file(dir / "quorvane.inc")) << name;
        EXPECT_EQ(work.read("quorvane.old"), "previous include file\n") << name;
        EXPECT_EQ(work.read("quorvane.tmp"), "<missing>") << name;
    }
}

}  // namespace
}  // namespace opforge
