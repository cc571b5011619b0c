// The disassembler and the line assembler on real 16-bit code that no one here
// wrote: boot sectors, boot loaders and BIOS images from Debian packages
// (tests/x86/realcode/corpus.list; fetch_corpus.sh puts them in the build tree).
// Each file is read instruction by instruction from its start, as a listing
// shows it; every instruction is compared with the four reference disassemblers
// and assembled back from our text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"
#include "consumer/compare/accepted_differences.h"
#include "consumer/compare/comparison.h"
#include "consumer/compare/normalizer.h"
#include "consumer/check/record_check.h"
#include "consumer/check/reference_tools.h"
#include "consumer/compare/byte_strings.h"

namespace opforge::testing {

using namespace workbench;
namespace {

namespace fs = std::filesystem;

fs::path corpus_dir() {
    if (const char* dir = std::getenv("OPFORGE_REALCODE_DIR")) return dir;
    return OPFORGE_REALCODE_DIR;
}

// A row of corpus.list: the part of a file that is read.
struct CorpusFile {
    std::string name;  // the package and the file in it
    size_t from = 0;   // the offset of bytes in the file
    std::vector<uint8_t> bytes;
};

// Empty, with the reason in why, when the corpus was not fetched.
std::vector<CorpusFile> read_corpus(std::string& why) {
    fs::path dir = corpus_dir();
    if (fs::exists(dir / "UNAVAILABLE")) {
        why = "the real-code corpus could not be fetched: " + read_file(dir / "UNAVAILABLE");
        return {};
    }
    if (!fs::exists(dir / "READY")) {
        why = "the real-code corpus is not fetched: run tests/x86/realcode/fetch_corpus.sh " + dir.string();
        return {};
    }
    std::vector<CorpusFile> files;
    std::istringstream list(read_file(OPFORGE_SOURCE_DIR "/tests/x86/realcode/corpus.list"));
    for (std::string line; std::getline(list, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream fields(line);
        std::string package, version, file, sum, offset, size;
        fields >> package >> version >> file >> sum >> offset >> size;
        if (file.empty()) continue;
        std::string content = read_file(dir / package / file);
        size_t from = offset.empty() ? 0 : std::stoul(offset, nullptr, 0);
        size_t count = size.empty() ? content.size() : std::stoul(size, nullptr, 0);
        if (from > content.size()) from = content.size();
        count = std::min(count, content.size() - from);
        CorpusFile f{package + "/" + fs::path(file).filename().string(), from, {}};
        f.bytes.assign(content.begin() + static_cast<std::ptrdiff_t>(from),
                       content.begin() + static_cast<std::ptrdiff_t>(from + count));
        files.push_back(std::move(f));
    }
    return files;
}

Reading ours_read(const uint8_t* bytes, size_t avail, uint32_t address) {
    consumer::Instruction in = consumer::decode_instruction(shipped_tables(), bytes, avail, address);
    return {in.length, in.valid, in.text, in.cpu_level};
}

// Every instruction of every file as our listing shows it, from the file's first
// byte on, as the bytes from its start (15 at most, fewer at the end of a file).
// A string that stands in the corpus more than once is kept once; count says how
// often it stands there, and origin where it stands first. Each string is read
// at the address of its slot (slot_offsets), by our decoder and every tool.
struct Corpus {
    struct Origin {
        const CorpusFile* row;
        size_t offset;  // in the row's bytes
    };
    std::vector<std::vector<uint8_t>> strings;
    std::vector<size_t> count;
    std::vector<Origin> origin;
    std::vector<uint32_t> address;
    size_t instructions = 0, bytes = 0, files = 0;
};

// Where a maintainer finds string i: its corpus row, its offset in the file, and
// the address the tests read it at (a jump's target in its text comes from that).
std::string origin_of(const Corpus& corpus, size_t i) {
    const Corpus::Origin& o = corpus.origin[i];
    char where[64];
    std::snprintf(where, sizeof where, " at offset 0x%zx, read at address 0x%04x", o.row->from + o.offset,
                  static_cast<unsigned>(corpus.address[i]));
    std::string out = "from ";
    out += o.row->name;
    out += where;
    return out;
}

Corpus listing_strings(const std::vector<CorpusFile>& files) {
    Corpus corpus;
    std::map<std::string, size_t> seen;  // the bytes of each string kept
    for (const CorpusFile& f : files) {
        ++corpus.files;
        corpus.bytes += f.bytes.size();
        size_t offset = 0;
        while (offset < f.bytes.size()) {
            size_t avail = f.bytes.size() - offset;
            const uint8_t* at = f.bytes.data() + offset;
            Reading ours = ours_read(at, avail, static_cast<uint32_t>(offset));
            std::vector<uint8_t> s(at, at + std::min<size_t>(avail, 15));
            auto [it, added] = seen.emplace(std::string(s.begin(), s.end()), corpus.strings.size());
            if (added) {
                corpus.strings.push_back(std::move(s));
                corpus.count.push_back(0);
                corpus.origin.push_back({&f, offset});
            }
            ++corpus.count[it->second];
            ++corpus.instructions;
            offset += std::max<size_t>(ours.length, 1);
        }
    }
    // The 16-bit instruction pointer: slot addresses past 64 KiB wrap, as they do
    // for objdump and ndisasm.
    for (size_t offset : slot_offsets(corpus.strings)) corpus.address.push_back(static_cast<uint32_t>(offset & 0xFFFF));
    return corpus;
}

bool prefixes_alone(const std::string& text) {
    static const std::set<std::string> prefixes = {"es", "cs", "ss", "ds", "fs", "gs", "lock", "rep", "repz",
                                                   "repnz", "data16", "data32", "addr16", "addr32"};
    std::istringstream words(text);
    size_t count = 0;
    for (std::string word; words >> word; ++count)
        if (!prefixes.count(word)) return false;
    return count > 0;
}

// objdump's or ndisasm's readings of strings, each at its slot address. Empty
// when the program cannot be run.
std::vector<Reading> program_read(Tool tool, const std::vector<std::vector<uint8_t>>& strings, const fs::path& dir) {
    std::vector<Reading> r = tool == Tool::objdump ? objdump_read_all(strings, dir) : ndisasm_read_all(strings, dir);
    // A string is cut at 15 bytes or at the end of its file: a tool that reads on
    // into the NOPs after it has found no instruction there (15 bytes is the most
    // the processor takes), nor has objdump where it shows prefixes alone
    // ("ss ss ss ...").
    for (size_t i = 0; i < r.size() && i < strings.size(); ++i)
        if (r[i].length > strings[i].size() || prefixes_alone(r[i].text)) r[i].valid = false;
    return r;
}

// objdump's or ndisasm's readings of a few strings, each at its own 16-bit
// address, in a file far smaller than the corpus's slots. The instruction pointer
// wraps at 64 KiB, so a slot at an offset that is the address modulo 64 KiB is
// read at that address. Each pass round the 64 KiB lays out, in order of address,
// the strings that still fit, with strings of NOPs in the room between them.
std::vector<Reading> program_read_at(Tool tool, const std::vector<std::vector<uint8_t>>& strings,
                                     const std::vector<uint32_t>& address, const fs::path& dir) {
    constexpr size_t WRAP = 0x10000;
    const size_t slack = slot_offsets({{}, {}})[1];  // the NOPs behind each slot's string
    std::vector<size_t> order(strings.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::sort(order.begin(), order.end(), [&](size_t a, size_t b) { return address[a] < address[b]; });
    std::vector<std::vector<uint8_t>> laid;
    std::vector<size_t> slot(strings.size());  // each string's place in laid
    size_t at = 0;                             // where the next slot starts
    for (size_t pass = 0; !order.empty(); pass += WRAP) {
        std::vector<size_t> later;
        for (size_t i : order) {
            size_t to = pass + address[i];
            // A NOP string needs room for its own slack.
            if (to < at || (to != at && to - at < slack)) {
                later.push_back(i);
                continue;
            }
            if (to != at) laid.emplace_back(to - at - slack, 0x90);
            slot[i] = laid.size();
            laid.push_back(strings[i]);
            at = to + strings[i].size() + slack;
        }
        order = std::move(later);
    }
    std::vector<Reading> all = program_read(tool, laid, dir), out;
    if (all.size() != laid.size()) return {};
    for (size_t place : slot) out.push_back(all[place]);
    return out;
}

// One tool's readings of every string, at the strings' slot addresses. Empty
// when objdump or ndisasm cannot be run.
std::vector<Reading> read_by(Tool tool, const Corpus& corpus, const fs::path& dir) {
    const std::vector<std::vector<uint8_t>>& strings = corpus.strings;
    if (tool == Tool::objdump || tool == Tool::ndisasm) return program_read(tool, strings, dir);
    std::vector<Reading> r;
    for (size_t i = 0; i < strings.size(); ++i) {
        const std::vector<uint8_t>& s = strings[i];
        uint32_t address = corpus.address[i];
        r.push_back(tool == Tool::zydis ? zydis_read(s.data(), s.size(), address)
                                        : capstone_read(s.data(), s.size(), address));
    }
    return r;
}

// What one test found, counted by kind and by example.
struct Tally {
    std::map<std::string, size_t> counts;
    std::map<std::string, std::vector<std::string>> examples;

    // String i of the corpus, as often as it stands there; its example names
    // where it stands first.
    void add(const std::string& kind, const std::string& example, const Corpus& corpus, size_t i) {
        counts[kind] += corpus.count[i];
        if (examples[kind].size() >= 3) return;
        std::string e = example;
        e += "  ";
        e += origin_of(corpus, i);
        examples[kind].push_back(std::move(e));
    }
    std::string report() const {
        std::string out;
        for (const auto& [kind, n] : counts) {
            out += "  " + std::to_string(n) + "  " + kind + "\n";
            for (const std::string& e : examples.at(kind)) out += "        " + e + "\n";
        }
        return out;
    }
};

std::string hex_bytes(const std::vector<uint8_t>& bytes, size_t length) {
    std::string out;
    for (size_t i = 0; i < bytes.size() && i < length; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02X ", bytes[i]);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Instructions of the corpus that assemble back to other bytes which a tool reads
// as another instruction, each with its reason: a prefix that changes what the
// instruction does and that the listing does not show yet, or one that changes
// nothing. A row is the prefix the instruction carries and a range of opcode
// positions without prefixes (as in the accepted differences).
struct KnownRoundTrip {
    uint8_t prefix;
    const char* from;
    const char* to;
    const char* reason;
};

const KnownRoundTrip KNOWN_ROUND_TRIPS[] = {
    {0x66, "90", "90", "66h before nop changes nothing; the listing shows it among the bytes only"},
    {0xF3, "90", "90", "F3h before nop is pause: the listing shows nop"},
    {0x66, "0F 01 /0", "0F 01 /1", "sgdt and sidt store a 32-bit base under either operand size on a 386 or later: "
                                   "66h changes nothing and the listing shows it among the bytes only"},
};

const KnownRoundTrip* known_round_trip(const std::vector<uint8_t>& instruction) {
    std::vector<uint8_t> prefixes = leading_prefixes(instruction);
    std::string label = opcode_label(instruction);
    for (const KnownRoundTrip& row : KNOWN_ROUND_TRIPS)
        if (std::find(prefixes.begin(), prefixes.end(), row.prefix) != prefixes.end() && label >= row.from &&
            (label <= row.to || label.rfind(row.to, 0) == 0))
            return &row;
    return nullptr;
}

// A string is named by its first place in the corpus: the row's file offset plus
// its own, and the address of its slot (here the second string's slot starts
// behind the first's 5 bytes and the slack).
TEST(RealCodeOrigin, NamesTheFirstRowAndFileOffsetOfAStringAndItsAddress) {
    std::vector<CorpusFile> files = {{"pkg/a.bin", 0x200, {0x90, 0xB8, 0x34, 0x12, 0xC3}},
                                     {"pkg/b.bin", 0x10, {0xC3, 0xB8, 0x34, 0x12, 0xC3}}};
    Corpus corpus = listing_strings(files);
    // 90 B8 34 12 C3, B8 34 12 C3 (twice), C3 (twice), C3 B8 34 12 C3
    ASSERT_EQ(corpus.strings.size(), 4u);
    EXPECT_EQ(corpus.count[1], 2u);
    EXPECT_EQ(origin_of(corpus, 1), "from pkg/a.bin at offset 0x201, read at address 0x0014");
    EXPECT_EQ(origin_of(corpus, 3), "from pkg/b.bin at offset 0x10, read at address 0x0037");
}

// The corpus and our decoder's readings of it, read once for the tests; each
// tool's readings are read when a test first asks for them, so a test process
// runs only the tools its test needs.
class RealCode : public ::testing::Test {
protected:
    struct Shared {
        std::string why_not;  // why the corpus cannot be read
        std::vector<CorpusFile> files;
        Corpus corpus;
        std::vector<Reading> ours;
        std::map<Tool, std::vector<Reading>> tools;
        TempDir dir;
    };

    static Shared& shared() {
        static Shared s;
        static const bool read = [] {
            s.files = read_corpus(s.why_not);
            s.corpus = listing_strings(s.files);
            for (size_t i = 0; i < s.corpus.strings.size(); ++i) {
                const std::vector<uint8_t>& bytes = s.corpus.strings[i];
                s.ours.push_back(ours_read(bytes.data(), bytes.size(), s.corpus.address[i]));
            }
            return true;
        }();
        (void)read;
        return s;
    }

    void SetUp() override {
        if (corpus_.strings.empty()) GTEST_SKIP() << shared().why_not;
    }

    static const std::vector<Reading>& readings_by(Tool tool) {
        auto [it, added] = shared().tools.try_emplace(tool);
        if (added) it->second = read_by(tool, shared().corpus, shared().dir.path);
        return it->second;
    }
    // objdump and ndisasm are programs, which may not run.
    static bool ran(Tool tool) { return readings_by(tool).size() == shared().corpus.strings.size(); }

    const Corpus& corpus_ = shared().corpus;
    const std::vector<Reading>& ours_ = shared().ours;
    const TempDir& dir_ = shared().dir;
};

// Lengths and validity agree with every tool; a difference of text is counted
// and shown but is the round trip's to judge, which asks the tools themselves.
TEST_F(RealCode, EveryInstructionHasTheLengthOfFourDisassemblers) {
    const Tool tools[] = {Tool::objdump, Tool::ndisasm, Tool::zydis, Tool::capstone};
    for (Tool tool : tools) ASSERT_TRUE(ran(tool)) << tool_name(tool) << " did not run";
    Tally failures, texts;
    size_t compared = 0;
    for (size_t i = 0; i < corpus_.strings.size(); ++i) {
        const std::vector<uint8_t>& s = corpus_.strings[i];
        for (Tool tool : tools) {
            ++compared;
            Difference d;
            if (!differs(tool, s, ours_[i], readings_by(tool)[i], d)) continue;
            if (d.kind == DiffKind::text || d.kind == DiffKind::level) {
                texts.add(std::string(tool_name(tool)) + " " + kind_name(d.kind) + " " + d.label, describe(d), corpus_,
                          i);
                continue;
            }
            if (accepted_for(d, shipped_accepted()) != nullptr) continue;
            failures.add(std::string(tool_name(tool)) + " " + kind_name(d.kind) + " " + d.label, describe(d), corpus_,
                         i);
        }
    }
    std::printf("real code: %zu files, %zu bytes, %zu instructions, %zu distinct, %zu comparisons\n",
                corpus_.files, corpus_.bytes, corpus_.instructions, corpus_.strings.size(), compared);
    if (std::getenv("OPFORGE_REALCODE_REPORT")) std::printf("text differences:\n%s", texts.report().c_str());
    EXPECT_TRUE(failures.counts.empty()) << "length or validity differences:\n" << failures.report();
}

// Where our decoder and Zydis read an instruction of the same length, its record
// agrees with Zydis's decoded instruction operand by operand, or a record row of
// the accepted differences says why not.
TEST_F(RealCode, EveryRecordAgreesWithZydis) {
    const std::vector<Reading>& zydis_readings = readings_by(Tool::zydis);
    Tally failures;
    size_t compared = 0;
    for (size_t i = 0; i < corpus_.strings.size(); ++i) {
        const std::vector<uint8_t>& s = corpus_.strings[i];
        const Reading &ours = ours_[i], &zydis = zydis_readings[i];
        if (!ours.valid || !zydis.valid || ours.length != zydis.length) continue;
        ++compared;
        uint32_t address = corpus_.address[i];
        std::string why = record_difference(our_record(shipped_tables(), s.data(), s.size(), address),
                                            zydis_record(s.data(), s.size(), address));
        if (why.empty()) continue;
        std::vector<uint8_t> bytes(s.begin(), s.begin() + static_cast<std::ptrdiff_t>(ours.length));
        Difference d{Tool::zydis, DiffKind::record, bytes, position_label(bytes), ours, zydis, why};
        if (accepted_for(d, shipped_accepted()) == nullptr) failures.add("record " + d.label, describe(d), corpus_, i);
    }
    std::printf("real code: %zu records compared with Zydis\n", compared);
    EXPECT_TRUE(failures.counts.empty()) << "record differences:\n" << failures.report();
}

// Each instruction our listing shows, assembled from its text at its address,
// gives its own bytes (a db line its byte), or other bytes that every reference
// tool reads as the same instruction as the bytes of the corpus, prefixes and all.
TEST_F(RealCode, EveryListingLineAssemblesBackToTheSameInstruction) {
    const std::vector<std::vector<uint8_t>>& strings = corpus_.strings;
    // The instructions that assemble to other bytes, and those bytes padded to
    // their string's size. objdump and ndisasm read the corpus's bytes and the
    // other bytes in two runs of one layout: a target past 64 KiB (a jump under
    // 66h) then comes out the same in both.
    std::vector<size_t> changed;
    std::vector<std::vector<uint8_t>> before, after;
    std::vector<uint32_t> at;
    Tally failures;
    size_t same = 0, assembled = 0, data_lines = 0;
    for (size_t i = 0; i < strings.size(); ++i) {
        const Reading& ours = ours_[i];
        if (!ours.valid) {
            // A byte that starts no instruction is listed as a db line, which
            // reads back as that byte.
            ++data_lines;
            consumer::Assembled out =
                consumer::assemble_line(shipped_tables(), ours.text, corpus_.address[i], opforge::CPU_686);
            if (out.bytes != std::vector<uint8_t>{strings[i][0]})
                failures.add("a db line that does not read back", ours.text + " -> " +
                             (out.refusal != consumer::Refusal::none ? "refused: " + out.message
                                                                     : hex_bytes(out.bytes, out.bytes.size())),
                             corpus_, i);
            continue;
        }
        ++assembled;
        consumer::Assembled out =
            consumer::assemble_line(shipped_tables(), ours.text, corpus_.address[i], opforge::CPU_686);
        if (out.refusal != consumer::Refusal::none) {
            failures.add("refused: " + out.message, hex_bytes(strings[i], ours.length) + "  " + ours.text,
                         corpus_, i);
            continue;
        }
        if (std::equal(out.bytes.begin(), out.bytes.end(), strings[i].begin(), strings[i].begin() + ours.length) &&
            out.bytes.size() == ours.length) {
            ++same;
            continue;
        }
        if (out.bytes.size() > strings[i].size()) {
            failures.add("longer than the room the corpus has for it", ours.text, corpus_, i);
            continue;
        }
        changed.push_back(i);
        before.push_back(strings[i]);
        after.push_back(out.bytes);
        after.back().resize(strings[i].size(), 0x90);
        at.push_back(corpus_.address[i]);
    }
    std::vector<Reading> od_before = program_read_at(Tool::objdump, before, at, dir_.path),
                         od_after = program_read_at(Tool::objdump, after, at, dir_.path),
                         nd_before = program_read_at(Tool::ndisasm, before, at, dir_.path),
                         nd_after = program_read_at(Tool::ndisasm, after, at, dir_.path);
    ASSERT_TRUE(od_before.size() == at.size() && od_after.size() == at.size()) << "objdump did not run";
    ASSERT_TRUE(nd_before.size() == at.size() && nd_after.size() == at.size()) << "ndisasm did not run";
    Tally other_encodings, known;
    for (size_t k = 0; k < changed.size(); ++k) {
        size_t i = changed[k];
        const std::vector<uint8_t>& alt = after[k];
        size_t length = ours_[i].length;
        uint32_t address = corpus_.address[i];
        std::string example = ours_[i].text + "  " + hex_bytes(strings[i], length) + " -> " +
                              hex_bytes(alt, alt.size());
        struct Pair {
            Tool tool;
            const Reading& before;
            Reading after;
        } pairs[] = {{Tool::objdump, od_before[k], od_after[k]},
                     {Tool::ndisasm, nd_before[k], nd_after[k]},
                     {Tool::zydis, readings_by(Tool::zydis)[i], zydis_read(alt.data(), alt.size(), address)},
                     {Tool::capstone, readings_by(Tool::capstone)[i], capstone_read(alt.data(), alt.size(), address)}};
        std::string tools, texts;
        for (const Pair& p : pairs) {
            if (!p.before.valid || p.before.length != length) continue;  // the length check's to judge
            bool same = false;
            if (p.after.valid) {
                Canonical a = normalize(p.before.text, sizes_of(strings[i].data(), length));
                Canonical b = normalize(p.after.text, sizes_of(alt.data(), p.after.length));
                same = same_instruction(a, b);
            }
            if (same) continue;
            tools += std::string(" ") + tool_name(p.tool);
            texts += std::string("; ") + tool_name(p.tool) + " \"" + p.before.text + "\" / " +
                     (p.after.valid ? "\"" + p.after.text + "\"" : std::string("invalid"));
        }
        std::vector<uint8_t> instruction(strings[i].begin(), strings[i].begin() + static_cast<std::ptrdiff_t>(length));
        if (tools.empty()) {
            other_encodings.add(position_label(instruction), example, corpus_, i);
        } else if (const KnownRoundTrip* row = known_round_trip(instruction)) {
            known.add(row->reason, example + texts, corpus_, i);
        } else {
            failures.add("another instruction at " + position_label(instruction) + " for" + tools, example + texts,
                         corpus_, i);
        }
    }
    std::printf("real code: %zu distinct instructions assembled, %zu to their own bytes, %zu to other bytes; "
                "%zu db lines\n",
                assembled, same, changed.size(), data_lines);
    if (std::getenv("OPFORGE_REALCODE_REPORT")) std::printf("other encodings:\n%s", other_encodings.report().c_str());
    // Rows no instruction needs are shown, not failed: the corpus is fetched
    // where the network allows, and a mended listing leaves its row behind.
    std::string unused;
    for (const KnownRoundTrip& row : KNOWN_ROUND_TRIPS)
        if (!known.counts.count(row.reason)) unused += std::string("  ") + row.reason + "\n";
    std::printf("known round-trip differences:\n%s%s%s", known.report().c_str(),
                unused.empty() ? "" : "rows no instruction needs (remove them):\n", unused.c_str());
    EXPECT_TRUE(failures.counts.empty()) << "lines that do not assemble back:\n" << failures.report();
}

}  // namespace
}  // namespace opforge::testing
