// The shipped include file data/x86/quorvane.inc, generated from the three data
// files beside it. It was produced by running the program in a copy of data/x86:
//   cp data/x86/instr.* DIR && cd DIR && opforge && cp quorvane.inc data/x86/
// and is regenerated the same way whenever instr.key, instr.ord or instr.set
// change. Its sections were read against the include-file format once by hand;
// the consumer model checks every line of it on each run.
#include <gtest/gtest.h>

#include "driver/diagnostics.h"
#include "driver/run.h"
#include "support/include_model.h"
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

// The model reads the disassembler tables through sqztab as the debugger does; what
// it finds for every unsqueezed number must be what the generator held, so the
// squeezed tables lose nothing.
TEST(ShippedInclude, ModelSeesTheGeneratorsTablesAtEveryPosition) {
    const Generator& gen = *shipped().gen;
    IncludeModel model = read_include(shipped().text);
    ASSERT_EQ(model.oplists.size(), static_cast<size_t>(gen.n_opltypes) + 1);
    for (int k = 0; k < gen.n_opltypes; ++k) {
        EXPECT_EQ(model.oplists[k + 1].text, gen.opltab[k].name) << "oplist " << k + 1;
        EXPECT_EQ(model.oplists[k + 1].ofs, static_cast<unsigned>(gen.opltab[k].offset)) << "oplist " << k + 1;
    }
    int mismatches = 0;
    for (int n = 0; n < N_UNSQUEEZED && mismatches < 20; ++n) {
        ModelPosition p = position_of(model, n);
        int type = gen.optypes[n];
        std::string where = format("position %03Xh", n);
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
        if (!ok) {
            ++mismatches;
            ADD_FAILURE() << where << ": generator has type " << type << ", info " << gen.opinfo[n] << ", level "
                          << int(gen.opmach[n]) << "; the model finds " << (p.type.is_oplist ? "OT(" : "kind ")
                          << p.type.value << (p.type.is_oplist ? ")" : "") << ", " << p.info.mnemonic << " "
                          << p.info.value << ", level " << p.info.cpu;
        }
    }
    int sparse_taken = 0;
    for (int n = SPARSE_BASE; n < N_UNSQUEEZED; ++n) sparse_taken += gen.optypes[n] != 0;
    EXPECT_EQ(model.optypes.size(), static_cast<size_t>(SPARSE_BASE + 1 + sparse_taken));
}

TEST(ShippedInclude, ModelSeesTheGeneratorsGroupsAlternatesAndLocks) {
    const Generator& gen = *shipped().gen;
    IncludeModel model = read_include(shipped().text);
    ASSERT_EQ(model.agroups.size(), static_cast<size_t>(gen.n_agroups));
    for (int i = 0; i < gen.n_agroups; ++i) EXPECT_EQ(model.agroups[i], gen.agroups[i].value) << "agroup " << i;

    struct List {
        const char* name;
        const std::vector<ModelAlternate>& model;
        const uint16_t* numbers;
        const uint16_t* mnemonics;
        int count;
    };
    const List lists[] = {{"wtab", model.wtab, gen.wtab1, gen.wtab2, gen.n_wtab},
                          {"ltabo", model.ltabo, gen.ltabo1, gen.ltabo2, gen.n_ltabo},
                          {"ltaba", model.ltaba, gen.ltaba1, gen.ltaba2, gen.n_ltaba}};
    for (const List& list : lists) {
        ASSERT_EQ(list.model.size(), static_cast<size_t>(list.count)) << list.name;
        for (int i = 0; i < list.count; ++i) {
            EXPECT_EQ(list.model[i].unsq, list.numbers[i]) << list.name << " " << i;
            EXPECT_EQ(list.model[i].mnemonic, gen.mntab[list.mnemonics[i]].name) << list.name << " " << i;
        }
    }
    ASSERT_EQ(model.locktab.size(), static_cast<size_t>(gen.n_lock));
    for (int i = 0; i < gen.n_lock; ++i) EXPECT_EQ(model.locktab[i], gen.locktab[i]) << "locktab " << i;

    // Each registered mnemonic appears once per suffix group it belongs to.
    size_t listed = 0;
    for (int i = 0; i < gen.n_mnemonics; ++i) {
        uint16_t f = gen.mntab[i].flags & any_suffix;
        listed += f == 0 ? 1 : (f & 1) + ((f >> 1) & 1) + ((f >> 2) & 1);
    }
    EXPECT_EQ(model.mnemonics.size(), listed);
}

}  // namespace
}  // namespace opforge::testing
