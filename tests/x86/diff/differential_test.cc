// The disassembler on the shipped tables against four disassemblers that share no
// code with it: GNU objdump, ndisasm, Zydis and Capstone. Every difference must be
// a row of the accepted differences; a row that no difference needs is a fault
// too, so the table stays true.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>

#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "support/test_support.h"
#include "consumer/workbench/accepted_differences.h"
#include "consumer/workbench/comparison.h"
#include "consumer/check/reference_tools.h"
#include "consumer/workbench/byte_strings.h"

namespace opforge::testing {

using namespace workbench;
namespace {

const consumer::IncludeTables& shipped_tables() {
    static const consumer::IncludeTables tables =
        consumer::read_include_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");
    return tables;
}

Reading ours_read(const uint8_t* bytes, size_t avail, uint32_t address) {
    consumer::Instruction in = consumer::decode_instruction(shipped_tables(), bytes, avail, address);
    return {in.length, in.valid, in.text, in.cpu_level};
}

// The differences no row explains, a few of each opcode position and kind, and
// the rows in use.
struct Findings {
    std::map<std::string, std::vector<std::string>> unexplained;
    size_t unexplained_count = 0;
    std::set<const AcceptedDecoding*> rows_used;
    size_t compared = 0;
    std::vector<std::string>* all = nullptr;  // every unexplained difference, when kept

    void check(Tool tool, const std::vector<uint8_t>& bytes, const Reading& ours, const Reading& theirs) {
        ++compared;
        Difference d;
        if (!differs(tool, bytes, ours, theirs, d)) return;
        if (const AcceptedDecoding* row = accepted_for(d)) {
            rows_used.insert(row);
            return;
        }
        ++unexplained_count;
        if (all) all->push_back(describe(d));
        std::vector<std::string>& group =
            unexplained[std::string(tool_name(tool)) + " " + kind_name(d.kind) + " " + opcode_label(bytes)];
        if (group.size() < 2) group.push_back(describe(d));
    }

    // With OPFORGE_DIFFERENCES_FILE set, every unexplained difference is written
    // there, one a line, to be sorted and counted.
    void keep_all(std::vector<std::string>& lines) {
        if (std::getenv("OPFORGE_DIFFERENCES_FILE")) all = &lines;
    }
    void write_all() const {
        const char* path = std::getenv("OPFORGE_DIFFERENCES_FILE");
        if (!path || !all) return;
        std::string text;
        for (const std::string& line : *all) text += line + "\n";
        write_file(path, text);
    }

    std::string report() const {
        std::string out;
        size_t lines = 0;
        for (const auto& [key, examples] : unexplained)
            for (const std::string& e : examples)
                if (++lines <= 400) out += "  " + e + "\n";
        return std::to_string(unexplained_count) + " unexplained differences in " +
               std::to_string(unexplained.size()) + " groups:\n" + out;
    }
};

// Our decoder and Zydis choose the bytes of the position strings.
Reading probe(const std::vector<uint8_t>& s) {
    Reading ours = ours_read(s.data(), s.size(), 0), zydis = zydis_read(s.data(), s.size(), 0);
    return {std::max(ours.length, zydis.length), ours.valid || zydis.valid, ours.text + "|" + zydis.text};
}

TEST(DifferentialCheck, EveryPositionAgreesWithFourDisassemblers) {
    std::vector<std::vector<uint8_t>> strings = position_strings(probe);
    for (auto& s : sib_strings()) strings.push_back(std::move(s));
    for (auto& s : special_strings()) strings.push_back(std::move(s));
    std::vector<size_t> offsets = slot_offsets(strings);
    TempDir dir;
    std::vector<Reading> od = objdump_read_all(strings, dir.path);
    std::vector<Reading> nd = ndisasm_read_all(strings, dir.path);
    ASSERT_EQ(od.size(), strings.size()) << "objdump did not run";
    ASSERT_EQ(nd.size(), strings.size()) << "ndisasm did not run";

    Findings f;
    std::vector<std::string> all;
    f.keep_all(all);
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::vector<uint8_t>& s = strings[i];
        auto address = static_cast<uint32_t>(offsets[i]);
        Reading ours = ours_read(s.data(), s.size(), address);
        f.check(Tool::objdump, s, ours, od[i]);
        f.check(Tool::ndisasm, s, ours, nd[i]);
        f.check(Tool::zydis, s, ours, zydis_read(s.data(), s.size(), address));
        f.check(Tool::capstone, s, ours, capstone_read(s.data(), s.size(), address));
    }
    std::string unused;
    for (const AcceptedDecoding* row = accepted_begin(); row != accepted_end(); ++row)
        if (!f.rows_used.count(row))
            unused += std::string("  ") + kind_name(row->kind) + " " + row->from + ".." + row->to + " (" +
                      row->reason + ")\n";
    f.write_all();
    std::printf("differential check: %zu strings, %zu comparisons, %zu accepted rows in use\n", strings.size(),
                f.compared, f.rows_used.size());
    EXPECT_EQ(f.unexplained_count, 0u) << f.report();
    EXPECT_TRUE(unused.empty()) << "accepted differences that no string needs:\n" << unused;
}

// The count of random instructions: OPFORGE_RANDOM_INSTRUCTIONS when set (the
// benchmark script runs a million), otherwise 100000 (some seconds, also under the
// sanitizers).
size_t random_count() {
    if (const char* n = std::getenv("OPFORGE_RANDOM_INSTRUCTIONS")) return std::strtoul(n, nullptr, 10);
    return 100000;
}

// A random stream read instruction by instruction from its start: at every
// instruction of ours, Zydis reads the same bytes, and objdump's listing of the
// whole stream is compared wherever it starts an instruction at the same offset
// (after a length difference the two are apart until they meet again).
TEST(DifferentialCheck, RandomStreamAgreesWithZydisAndObjdump) {
    size_t count = random_count();
    std::vector<uint8_t> stream = random_stream(count * 4 + 16, 0x0F0F0F0Fu + static_cast<uint32_t>(count));
    TempDir dir;
    std::vector<StreamReading> od = objdump_read_stream(stream, dir.path);
    ASSERT_FALSE(od.empty()) << "objdump did not run";

    Findings f;
    std::vector<std::string> all;
    f.keep_all(all);
    size_t k = 0, instructions = 0, offset = 0;
    while (instructions < count && offset + 15 < stream.size()) {
        const uint8_t* at = stream.data() + offset;
        size_t avail = stream.size() - offset;
        std::vector<uint8_t> bytes(at, at + 15);
        Reading ours = ours_read(at, avail, static_cast<uint32_t>(offset));
        ASSERT_GE(ours.length, 1u);
        ASSERT_LE(ours.length, 15u);
        f.check(Tool::zydis, bytes, ours, zydis_read(at, avail, static_cast<uint32_t>(offset)));
        while (k < od.size() && od[k].offset < offset) ++k;
        if (k < od.size() && od[k].offset == offset) f.check(Tool::objdump, bytes, ours, od[k].reading);
        offset += ours.length;
        ++instructions;
    }
    f.write_all();
    std::printf("random stream: %zu instructions, %zu comparisons\n", instructions, f.compared);
    EXPECT_EQ(f.unexplained_count, 0u) << f.report();
}

}  // namespace
}  // namespace opforge::testing
