/*
 * Gathers byte strings, has our decoder and the reference tools read each at the same address, and
 * turns disagreements into findings. The three checks share one path: they fill a CheckFindings,
 * read the bytes, and pass pairs of readings or records to a Collector, which counts the
 * comparison and either notes the accepted row that explains a difference or files it as
 * unexplained. The position and record checks take their strings from the same source, while the
 * random one walks a stream by the lengths our decoder gives.
 */
#include "consumer/check/differential_check.h"

#include <algorithm>

#include "consumer/check/record_check.h"
#include "consumer/check/reference_tools.h"
#include "consumer/check/tool_process.h"
#include "consumer/disasm/decoder.h"
#include "consumer/compare/byte_strings.h"

namespace opforge::workbench {

namespace {

Reading ours_read(const consumer::DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address) {
    consumer::Instruction in = consumer::decode_instruction(t, bytes, avail, address);
    return {in.length, in.valid, in.text, in.cpu_level};
}

// Works on the caller's setup and findings through references, so both must outlive it. A
// comparison is counted before its outcome is known, so accepted differences are in the total as
// well.
struct Collector {
    const CheckSetup& setup;
    CheckFindings& f;

    void check(Tool tool, const std::vector<uint8_t>& bytes, const Reading& ours, const Reading& theirs) {
        ++f.comparisons;
        Difference d;
        if (differs(tool, bytes, ours, theirs, d)) judge(d);
    }

    // Where both read one instruction of the same length (validity and length are
    // the texts' comparison), our record against Zydis's decoded instruction.
    void check_record(const uint8_t* at, size_t avail, uint32_t address, const Reading& ours, const Reading& zydis) {
        if (!ours.valid || !zydis.valid || ours.length != zydis.length) return;
        ++f.comparisons;
        // An empty text means that the records agree; any other text is the reason carried into
        // the difference.
        std::string why = record_difference(our_record(*setup.tables, at, avail, address), zydis_record(at, avail, address));
        if (why.empty()) return;
        std::vector<uint8_t> bytes(at, at + ours.length);
        judge({Tool::zydis, DiffKind::record, bytes, position_label(bytes), ours, zydis, why});
    }

    void judge(const Difference& d) {
        // set_rows is dereferenced here without a test, so a setup must carry a vector, an empty
        // one where the set has no rows. rows_used keeps pointers into the rows, which must
        // therefore stay in place as long as the findings are read.
        if (const AcceptedDecoding* row = accepted_for(d, *setup.set_rows)) {
            f.rows_used.insert(row);
            return;
        }
        // The opcode label in the key, rather than the whole string, is what puts the many ModR/M
        // and immediate forms of one opcode into a single group.
        f.unexplained.add(std::string(tool_name(d.tool)) + " " + kind_name(d.kind) + " " + opcode_label(d.bytes),
                          describe(d));
    }
};

// Leaves the tools in the order objdump, ndisasm, Zydis, Capstone, which is the order the summary
// names them in. The two libraries are linked in and need no search; the two programs are looked
// up on the path, and an absent one becomes a line in missing.
void find_programs(CheckFindings& f, bool want_ndisasm) {
    f.tools = {Tool::zydis, Tool::capstone};
    if (on_path("objdump"))
        f.tools.insert(f.tools.begin(), Tool::objdump);
    else
        f.missing.push_back("objdump: not installed (Debian: binutils), skipped");
    if (!want_ndisasm) return;
    // With objdump present the list has three entries, so ndisasm goes in at 1, just after it;
    // without objdump there are two, and ndisasm goes in at 0.
    if (on_path("ndisasm"))
        f.tools.insert(f.tools.begin() + (f.tools.size() > 2 ? 1 : 0), Tool::ndisasm);
    else
        f.missing.push_back("ndisasm: not installed (Debian: nasm), skipped");
}

bool has(const CheckFindings& f, Tool tool) { return std::find(f.tools.begin(), f.tools.end(), tool) != f.tools.end(); }

// The strings of the positions, the SIB bytes and the special strings, whose bytes
// our decoder and Zydis choose.
std::vector<std::vector<uint8_t>> check_strings(const consumer::DisasmTables& t) {
    // One reading made of two: the greater length, valid if either decoder accepts the string, and
    // both texts joined, so that a change in either decoder's text changes the probe's. With
    // lengths 2 and 3 the probe reports 3.
    auto probe = [&](const std::vector<uint8_t>& s) {
        Reading ours = ours_read(t, s.data(), s.size(), 0), zydis = zydis_read(s.data(), s.size(), 0);
        return Reading{std::max(ours.length, zydis.length), ours.valid || zydis.valid, ours.text + "|" + zydis.text};
    };
    std::vector<std::vector<uint8_t>> strings = position_strings(probe);
    for (auto& s : sib_strings()) strings.push_back(std::move(s));
    for (auto& s : special_strings()) strings.push_back(std::move(s));
    return strings;
}

}  // namespace

CheckFindings check_positions(const CheckSetup& setup) {
    CheckFindings f;
    f.unexplained.each = setup.each;
    find_programs(f, true);
    const consumer::DisasmTables& t = *setup.tables;
    std::vector<std::vector<uint8_t>> strings = check_strings(t);
    f.strings = strings.size();
    // Each string has one offset, which serves as its address for every reader; relative branch
    // targets depend on the address and would differ otherwise.
    std::vector<size_t> offsets = slot_offsets(strings);
    Collector c{setup, f};
    // objdump and ndisasm read the strings a part at a time, so that their
    // readings of a part alone are held; while they run, our decoder and the
    // libraries read the part.
    constexpr size_t PART = 1 << 14;
    // With 40000 strings the parts are 0 to 16384, 16384 to 32768 and 32768 to 40000; last is one
    // past the end of the part.
    for (size_t first = 0; first < strings.size(); first += PART) {
        size_t last = std::min(strings.size(), first + PART);
        std::vector<SlotRun> runs;
        if (has(f, Tool::objdump)) runs.push_back(start_slots(SlotTool::objdump, strings, first, last, offsets, setup.work_dir));
        if (has(f, Tool::ndisasm)) runs.push_back(start_slots(SlotTool::ndisasm, strings, first, last, offsets, setup.work_dir));
        std::vector<Reading> ours, zydis, capstone;
        for (size_t i = first; i < last; ++i) {
            const std::vector<uint8_t>& s = strings[i];
            auto address = static_cast<uint32_t>(offsets[i]);
            ours.push_back(ours_read(t, s.data(), s.size(), address));
            zydis.push_back(zydis_read(s.data(), s.size(), address));
            capstone.push_back(capstone_read(s.data(), s.size(), address));
        }
        // Every run is waited for before a failure of one is reported, so that no run is left
        // without its wait.
        std::vector<std::string> failures;
        for (const SlotRun& run : runs) failures.push_back(wait_slots(run));
        for (size_t r = 0; r < runs.size(); ++r)
            if (!failures[r].empty()) tool_failed(runs[r].tool == SlotTool::objdump ? "objdump" : "ndisasm", failures[r], runs[r].listing);
        std::vector<Reading> od, nd;
        // These vectors start at the part's first string, hence the index i - first below. One
        // that stays empty marks a tool that is not running, and its comparison is skipped.
        for (const SlotRun& run : runs) (run.tool == SlotTool::objdump ? od : nd) = slot_readings(run);
        for (size_t i = first; i < last; ++i) {
            const std::vector<uint8_t>& s = strings[i];
            const Reading& our = ours[i - first];
            if (!od.empty()) c.check(Tool::objdump, s, our, od[i - first]);
            if (!nd.empty()) c.check(Tool::ndisasm, s, our, nd[i - first]);
            c.check(Tool::zydis, s, our, zydis[i - first]);
            c.check(Tool::capstone, s, our, capstone[i - first]);
        }
    }
    return f;
}

// Follows our decoder's lengths through the stream, so a wrong length of ours shifts where the
// next instruction is read, for Zydis too. objdump keeps its own course and is compared only where
// the two meet.
CheckFindings check_random_stream(const CheckSetup& setup, size_t count) {
    CheckFindings f;
    f.unexplained.each = setup.each;
    find_programs(f, false);
    // Capstone does not read the stream, so it must not be named in the summary.
    std::erase(f.tools, Tool::capstone);
    const consumer::DisasmTables& t = *setup.tables;
    // The seed depends on count alone: the same count repeats the same stream, and another count
    // gives a different seed. The size allows four bytes an instruction, with 16 to spare.
    std::vector<uint8_t> stream = random_stream(count * 4 + 16, 0x0F0F0F0Fu + static_cast<uint32_t>(count));
    std::vector<StreamReading> od;
    if (has(f, Tool::objdump)) od = objdump_read_stream(stream, setup.work_dir);
    Collector c{setup, f};
    size_t k = 0, offset = 0;
    // An x86 instruction has at most 15 bytes, and this bound keeps the 15 copied below inside the
    // stream. Long instructions can use the stream up first, so f.strings may end below count.
    while (f.strings < count && offset + 15 < stream.size()) {
        const uint8_t* at = stream.data() + offset;
        size_t avail = stream.size() - offset;
        std::vector<uint8_t> bytes(at, at + 15);
        Reading ours = ours_read(t, at, avail, static_cast<uint32_t>(offset));
        Reading zydis = zydis_read(at, avail, static_cast<uint32_t>(offset));
        c.check(Tool::zydis, bytes, ours, zydis);
        c.check_record(at, avail, static_cast<uint32_t>(offset), ours, zydis);
        while (k < od.size() && od[k].offset < offset) ++k;
        // k only moves forward, past listing entries that begin before offset. If ours goes from
        // 10 to 13 and objdump has entries at 10, 12 and 15, the one at 12 is passed over and
        // nothing is compared at 13.
        if (k < od.size() && od[k].offset == offset) c.check(Tool::objdump, bytes, ours, od[k].reading);
        // At least one byte is stepped over, since a length of 0 would read the same place until
        // count ran out.
        offset += std::max<size_t>(ours.length, 1);
        ++f.strings;
    }
    return f;
}

// Uses the offsets check_positions uses, so a branch target is the same in both reports. Strings
// that either side rejects, or whose lengths differ, are not counted, so comparisons can be fewer
// than strings.
CheckFindings check_records(const CheckSetup& setup) {
    CheckFindings f;
    f.unexplained.each = setup.each;
    f.tools = {Tool::zydis};
    const consumer::DisasmTables& t = *setup.tables;
    std::vector<std::vector<uint8_t>> strings = check_strings(t);
    f.strings = strings.size();
    std::vector<size_t> offsets = slot_offsets(strings);
    Collector c{setup, f};
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::vector<uint8_t>& s = strings[i];
        auto address = static_cast<uint32_t>(offsets[i]);
        c.check_record(s.data(), s.size(), address, ours_read(t, s.data(), s.size(), address),
                       zydis_read(s.data(), s.size(), address));
    }
    return f;
}

std::string findings_summary(const CheckFindings& f) {
    std::string tools;
    // Appended piece by piece, as in options_help (GCC 12's false -Wstringop-overflow).
    for (Tool tool : f.tools) {
        if (!tools.empty()) tools += ", ";
        tools += tool_name(tool);
    }
    return counted(f.strings, "string", "strings") + ", " + counted(f.comparisons, "comparison", "comparisons") +
           " with " + tools + ": " + f.unexplained.counts();
}

}  // namespace opforge::workbench
