// The disassembler on the shipped tables against four disassemblers that share no
// code with it: GNU objdump, ndisasm, Zydis and Capstone, through the same check
// that opforge-check runs. Every difference must be a row of the accepted
// differences (the common rows and data/x86/accepted.txt); a row that no difference
// needs is a fault too, so the tables of rows stay true.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

#include "consumer/check/differential_check.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

// Every unexplained difference, one a line, gathered when OPFORGE_DIFFERENCES_FILE
// names a file to write them to, to be sorted and counted.
std::string all_differences;

CheckSetup setup_in(const TempDir& dir) {
    CheckSetup setup{&shipped_tables(), &shipped_accepted(), dir.path, {}};
    if (std::getenv("OPFORGE_DIFFERENCES_FILE")) setup.each = [](const std::string& line) { all_differences += line + "\n"; };
    return setup;
}

// The first example of each group of unexplained differences, with its count.
std::string report(const CheckFindings& f) {
    if (const char* path = std::getenv("OPFORGE_DIFFERENCES_FILE")) write_file(path, all_differences);
    return findings_summary(f) + ":\n" + f.unexplained.lines("string", "strings");
}

// The accepted rows that no difference of the findings needed, of the texts'
// kinds or of the records' kind.
enum class Compared { texts, records };
std::string unused_rows(const CheckFindings& f, Compared compared) {
    std::string unused;
    auto list_unused = [&](const std::vector<AcceptedDecoding>& rows) {
        for (const AcceptedDecoding& row : rows)
            if ((row.kind == DiffKind::record) == (compared == Compared::records) && !f.rows_used.count(&row))
                unused += std::string("  ") + kind_name(row.kind) + " " + row.from + ".." + row.to + " (" + row.reason + ")\n";
    };
    list_unused(common_accepted());
    list_unused(shipped_accepted());
    return unused;
}

TEST(DifferentialCheck, EveryPositionAgreesWithFourDisassemblers) {
    TempDir dir;
    CheckFindings f = check_positions(setup_in(dir));
    ASSERT_TRUE(f.missing.empty()) << f.missing[0];
    std::printf("differential check: %s, %zu accepted rows in use\n", findings_summary(f).c_str(), f.rows_used.size());
    EXPECT_EQ(f.unexplained.count(), 0u) << report(f);
    std::string unused = unused_rows(f, Compared::texts);
    EXPECT_TRUE(unused.empty()) << "accepted differences that no string needs:\n" << unused;
}

// The same strings as records: lengths, registers, immediates, jump targets and
// memory operands compared as numbers and names, without the texts in between.
TEST(DifferentialCheck, EveryRecordAgreesWithZydis) {
    TempDir dir;
    CheckFindings f = check_records(setup_in(dir));
    std::printf("records: %s, %zu accepted rows in use\n", findings_summary(f).c_str(), f.rows_used.size());
    EXPECT_EQ(f.unexplained.count(), 0u) << report(f);
    std::string unused = unused_rows(f, Compared::records);
    EXPECT_TRUE(unused.empty()) << "accepted differences that no record needs:\n" << unused;
}

// The count of random instructions: OPFORGE_RANDOM_INSTRUCTIONS when set (the
// benchmark script runs a million), otherwise 100000 (some seconds, also under the
// sanitizers).
size_t random_count() {
    if (const char* n = std::getenv("OPFORGE_RANDOM_INSTRUCTIONS")) return std::strtoul(n, nullptr, 10);
    return 100000;
}

TEST(DifferentialCheck, RandomStreamAgreesWithZydisAndObjdump) {
    TempDir dir;
    CheckFindings f = check_random_stream(setup_in(dir), random_count());
    ASSERT_TRUE(f.missing.empty()) << f.missing[0];
    std::printf("random stream: %s\n", findings_summary(f).c_str());
    EXPECT_EQ(f.unexplained.count(), 0u) << report(f);
}

}  // namespace
}  // namespace opforge::testing
