// The shipped include file data/x86/quorvane.inc, generated from the three data
// files beside it. It was produced by running the program in a copy of data/x86:
//   cp data/x86/instr.* DIR && cd DIR && opforge && cp quorvane.inc data/x86/
// and is regenerated the same way whenever instr.key, instr.ord or instr.set
// change. Its sections were read against the include-file format once by hand;
// the consumer model checks every line of it on each run.
#include <gtest/gtest.h>

#include "base/diagnostics.h"
#include "consumer/include/reader.h"
#include "driver/run.h"
#include "support/test_support.h"

namespace opforge::testing {
namespace {

std::string data_file(const std::string& name) {
    return read_file(std::string(OPFORGE_SOURCE_DIR "/data/x86/") + name);
}

struct Shipped {
    std::unique_ptr<Generator> gen = std::make_unique<Generator>();
    std::string text;
    Shipped() {
        text = generate_in_memory(*gen, data_file("instr.key"), data_file("instr.ord"), data_file("instr.set"));
    }
};

const Shipped& shipped() {
    static const Shipped s;
    return s;
}

TEST(ShippedInclude, CommittedFileIsWhatTheDataFilesGive) {
    std::string committed = data_file("quorvane.inc");
    ASSERT_NE(committed, "<missing>") << "data/x86/quorvane.inc is not in the tree";
    const std::string& text = shipped().text;
    if (text == committed) return;
    size_t at = 0, line = 1;
    while (at < text.size() && at < committed.size() && text[at] == committed[at]) line += text[at++] == '\n';
    auto line_at = [](const std::string& s, size_t pos) {
        size_t start = s.rfind('\n', pos == 0 ? 0 : pos - 1);
        start = start == std::string::npos ? 0 : start + 1;
        return s.substr(start, s.find('\n', start) - start);
    };
    ADD_FAILURE() << "data/x86/quorvane.inc differs from the generated text at line " << line
                  << ":\n  committed: " << line_at(committed, at) << "\n  generated: " << line_at(text, at)
                  << "\nRegenerate it from data/x86/instr.*.";
}

// Where the model's reading of an include file differs from the generator that
// wrote it, one line each; empty when they agree. The model reads the
// disassembler tables through sqztab as the debugger does, so agreement at every
// unsqueezed number shows that the squeezed tables lose nothing.
std::string differences(const consumer::IncludeTables& model, const Generator& gen) {
    std::string out;
    auto note = [&](const std::string& line) { out += line + "\n"; };
    if (model.oplists.size() != static_cast<size_t>(gen.n_opltypes) + 1) note("number of operand lists");
    for (int k = 0; k < gen.n_opltypes && static_cast<size_t>(k + 1) < model.oplists.size(); ++k)
        if (model.oplists[k + 1].text != gen.opltab[k].name ||
            model.oplists[k + 1].ofs != static_cast<unsigned>(gen.opltab[k].offset))
            note(format("oplist %d", k + 1));
    for (int n = 0; n < N_UNSQUEEZED; ++n) {
        const consumer::Position& p = model.positions.at(n);
        int type = gen.optypes[n];
        bool ok = p.taken == (type != 0);
        if (ok && type != 0) {
            ok = p.info.cpu == gen.opmach[n];
            if (type < OPTYPES_BASE) {
                ok = ok && !p.type.is_oplist && p.type.value == static_cast<unsigned>(type) &&
                     p.info.value == gen.opinfo[n] && p.info.mnemonic.empty();
            } else {
                unsigned k = 0;
                for (int i = 0; type > OPTYPES_BASE && i < gen.n_opltypes && k == 0; ++i)
                    if (gen.opltab[i].offset == type) k = static_cast<unsigned>(i) + 1;
                ok = ok && p.type.is_oplist && p.type.value == k && p.info.mnemonic == gen.mntab[gen.opinfo[n]].name;
            }
        }
        if (!ok)
            note(
                format("position %03Xh: generator has type %d, info %04Xh, level %d; the model finds %s%u%s, "
                       "%s %04Xh, level %d",
                       n, type, gen.opinfo[n], gen.opmach[n], p.type.is_oplist ? "OT(" : "kind ", p.type.value,
                       p.type.is_oplist ? ")" : "", std::string(p.info.mnemonic).c_str(), p.info.value, p.info.cpu));
    }
    int sparse_taken = 0;
    for (int n = SPARSE_BASE; n < N_UNSQUEEZED; ++n) sparse_taken += gen.optypes[n] != 0;
    if (model.optypes.size() != static_cast<size_t>(SPARSE_BASE + 1 + sparse_taken)) note("squeezed item count");

    if (model.agroups.size() != static_cast<size_t>(gen.n_agroups)) note("number of agroups");
    for (int i = 0; i < gen.n_agroups && static_cast<size_t>(i) < model.agroups.size(); ++i)
        if (model.agroups[i] != gen.agroups[i].value) note(format("agroup %d", i));

    struct List {
        const char* name;
        const std::vector<consumer::Alternate>& model;
        const uint16_t* numbers;
        const uint16_t* mnemonics;
        int count;
    };
    const List lists[] = {{"wtab", model.wtab, gen.wtab1, gen.wtab2, gen.n_wtab},
                          {"ltabo", model.ltabo, gen.ltabo1, gen.ltabo2, gen.n_ltabo},
                          {"ltaba", model.ltaba, gen.ltaba1, gen.ltaba2, gen.n_ltaba}};
    for (const List& list : lists) {
        if (list.model.size() != static_cast<size_t>(list.count)) note(format("length of %s", list.name));
        for (int i = 0; i < list.count && static_cast<size_t>(i) < list.model.size(); ++i)
            if (list.model[i].unsq != list.numbers[i] || list.model[i].mnemonic != gen.mntab[list.mnemonics[i]].name)
                note(format("%s entry %d", list.name, i));
    }
    std::vector<unsigned> locks(gen.locktab, gen.locktab + gen.n_lock);
    if (model.locktab != locks) note("locktab");

    // Each registered mnemonic appears once per suffix group it belongs to.
    size_t listed = 0;
    for (int i = 0; i < gen.n_mnemonics; ++i) {
        uint16_t f = gen.mntab[i].flags & any_suffix;
        listed += f == 0 ? 1 : (f & 1) + ((f >> 1) & 1) + ((f >> 2) & 1);
    }
    if (model.mnemonics.size() != listed) note("number of mne lines");
    return out;
}

TEST(ShippedInclude, ModelSeesTheGeneratorsTables) {
    EXPECT_EQ(differences(consumer::read_include_text(shipped().text, "quorvane.inc"), *shipped().gen), "");
}

// Small instruction sets for the forms the shipped data does not have: empty
// alternate and lock lists, a squeezed part that ends with a full row, a 0Fh group
// member, an escaped variant value.
struct SmallSet {
    const char* what;
    std::string key;
    std::string set;
    const char* shows;  // a piece of the include file that proves the case is met
};

// Keys A0 to I9, each with an operand list of its own.
std::string ninety_keys() {
    std::string text;
    for (int i = 0; i < 90; ++i) text += format("%c%d O%d\n", 'A' + i / 10, i % 10, i);
    return text;
}

class SmallSets : public ::testing::TestWithParam<SmallSet> {};

TEST_P(SmallSets, ModelSeesTheGeneratorsTables) {
    const SmallSet& c = GetParam();
    auto gen = std::make_unique<Generator>();
    std::string text;
    ASSERT_EQ(fatal_message([&] { text = generate_in_memory(*gen, c.key, "", c.set); }), "<no error>") << c.what;
    EXPECT_NE(text.find(c.shows), std::string::npos) << c.what;
    EXPECT_EQ(differences(consumer::read_include_text(text, "quorvane.inc"), *gen), "") << c.what;
}

INSTANTIATE_TEST_SUITE_P(
    Inputs, SmallSets,
    ::testing::Values(
        SmallSet{"one instruction: empty lists, the seven fixed sparse numbers fill one row", "k OP_A\n", "nop 90.\n",
                 "\tdb      0,  004h,  004h,  004h,  004h,  004h,  004h,  004h\t;00\n\nP186"},
        SmallSet{"every kind of line", "e OP_RM+OP_ALL,OP_R+OP_ALL\nr OP_R_ADD\ni OP_IMM\ns OP_STI\n",
                 "add L00:e 80/0:i\nnop 90.\nxchg 90:r\n^0int cc. cd:i\niret/iretd cf.\nfstsw*fnstsw dfe0. dd/7:i\n"
                 "^15lock f0\n^5cdq _99.\njcxz#jecxz e3:i\n^12loop e2:i\n^11stos aa.\nbt 0fba/4:i;3\nfld1 d9e8.\n"
                 "fadd d8/0:i d8c0:s\nbswap D0fc8:r;4\n",
                 "ltaba1\tdw 0e3h\n"},
        SmallSet{"seventeen groups, the last variant value escaped", ninety_keys(),
                 "ga 80/7:A0 0f00/7:A1 0f01/7:A2 0fba/7:A3 0fc7/7:A4 fe/7:A5 ff/7:A6 f6/7:A7 c6/7:A8\n"
                 "gb 8f/7:B0 d0/7:B1 d2/7:B2 c0/7:B3 83/7:B4 0f71/7:B5 0f72/7:B6 0f73/7:I9\n",
                 "\t variant AGRP(16,7), 90\n"}));

}  // namespace
}  // namespace opforge::testing
