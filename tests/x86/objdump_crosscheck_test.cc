// The shipped tables against GNU objdump, in one run of it. Every opcode position
// that the tables hold is disassembled and must show the tables' mnemonic; under
// 66h, 67h and WAIT it must show the alternate that the tables name, or keep its
// mnemonic where they name none. Every position that objdump knows must be in the
// tables or left out on purpose (the omissions among the accepted differences of
// the differential check). Every variant of the assembler's mnemonic list, and
// every prefix mnemonic, turned back into bytes, must show the mnemonic it is
// listed under.
#include <gtest/gtest.h>

#include <cctype>
#include <cstdio>
#include <set>

#include "base/diagnostics.h"
#include "consumer/include/reader.h"
#include "driver/run.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"
#include "consumer/compare/accepted_differences.h"
#include "consumer/compare/byte_strings.h"
#include "x86/objdump_differences.h"
#include "x86/objdump_runner.h"

namespace opforge::testing {

using namespace workbench;
namespace {

constexpr int KIND_ESC0F = 2, KIND_GROUP = 4, KIND_COPR = 6, KIND_FPGROUP = 8, KIND_PREFIX = 10;

// A ModR/M byte with mod 0 and r/m 7: [bx] in 16-bit addressing and [edi] in
// 32-bit addressing, neither with a displacement.
uint8_t modrm(int reg) { return static_cast<uint8_t>(0x07 | reg << 3); }

// One opcode position as the disassembler reaches it: its bytes and unsqueezed
// number. A free position has no mnemonic.
struct Position {
    std::string label;
    std::vector<uint8_t> bytes;  // with a ModR/M byte wherever the form has one
    int n = 0;
    std::string mnemonic;
    unsigned oplist = 0;  // OT(k) of a taken position
};

struct Walk {
    const consumer::IncludeTables& model;
    std::vector<Position> taken, free;
    std::vector<std::string> faults;

    void visit(int n, std::vector<uint8_t> bytes, const std::string& label, bool has_modrm, int depth) {
        if (n < 0 || n >= consumer::N_UNSQUEEZED || depth > 2) {
            faults.push_back(label + format(": dispatch leads to %03Xh at depth %d", n, depth));
            return;
        }
        const consumer::Position& pos = model.positions.at(n);
        if (!pos.taken) {
            if (!has_modrm) bytes.push_back(modrm(0));
            free.push_back({label, bytes, n, ""});
            return;
        }
        if (pos.type.is_oplist) {
            if (!has_modrm) bytes.push_back(modrm(0));
            taken.push_back({label, bytes, n, std::string(pos.info.mnemonic), pos.type.value});
            return;
        }
        int first = static_cast<int>(pos.info.value);
        auto at = [&](int reg) { return label + format(" /%d", reg); };
        switch (pos.type.value) {
        case KIND_ESC0F:
            for (int b = 0; b < 256; ++b) {
                std::vector<uint8_t> next = bytes;
                next.push_back(static_cast<uint8_t>(b));
                visit(first + b, next, label + format(" %02X", b), false, depth + 1);
            }
            break;
        case KIND_GROUP:
            for (int reg = 0; reg < 8; ++reg) {
                std::vector<uint8_t> next = bytes;
                next.push_back(modrm(reg));
                visit(first + reg, next, at(reg), true, depth + 1);
            }
            break;
        case KIND_COPR:
            for (int reg = 0; reg < 8; ++reg) {
                std::vector<uint8_t> next = bytes;
                next.push_back(modrm(reg));
                visit(first + reg, next, at(reg), true, depth + 1);
            }
            for (int s = 0xC0; s <= 0xFF; ++s) {
                int row = first + 8 + ((s - 0xC0) >> 3);
                std::vector<uint8_t> next = bytes;
                next.push_back(static_cast<uint8_t>(s));
                const consumer::Position& split = model.positions.at(row);
                if (split.taken && !split.type.is_oplist && split.type.value == KIND_FPGROUP)
                    row = static_cast<int>(split.info.value) + (s & 7);
                visit(row, next, label + format(" %02X", s), true, depth + 1);
            }
            break;
        case KIND_PREFIX:
            break;
        case KIND_FPGROUP:
            faults.push_back(label + ": coprocessor group outside a coprocessor escape");
            break;
        default:
            faults.push_back(label + format(": unknown dispatch kind %u", pos.type.value));
        }
    }
};

std::string lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::set<const MnemonicAlias*> aliases_used;
std::set<const UnknownToObjdump*> unknown_used;

// The row of UNKNOWN_TO_OBJDUMP that takes in the position of bytes, after their
// prefixes or WAIT, or nullptr.
const UnknownToObjdump* unknown_to_objdump(std::vector<uint8_t> bytes) {
    if (!bytes.empty() && bytes[0] == 0x9B) bytes.erase(bytes.begin());
    const std::string label = opcode_label(bytes);
    for (const UnknownToObjdump& row : UNKNOWN_TO_OBJDUMP)
        if (label >= row.from && label <= row.to) return &row;
    return nullptr;
}
std::set<const ConditionSynonym*> conditions_used;

bool shows_mnemonic(const std::string& table, const std::string& objdump_text) {
    std::string operands;
    std::string spelling = objdump_spelling(objdump_text, &operands);
    if (spelling == lower(table)) return true;
    for (const MnemonicAlias& alias : MNEMONIC_ALIASES) {
        if (spelling == alias.objdump && table == alias.table && operands.rfind(alias.operands, 0) == 0) {
            aliases_used.insert(&alias);
            return true;
        }
    }
    for (const char* family : CONDITION_FAMILIES) {
        std::string head = family;
        if (table.rfind(head, 0) != 0) continue;
        for (const ConditionSynonym& c : CONDITION_SYNONYMS) {
            if (table.substr(head.size()) == c.table && spelling == lower(head) + c.objdump) {
                conditions_used.insert(&c);
                return true;
            }
        }
    }
    return false;
}

// How a probe's expected mnemonic is compared.
enum Compare {
    SAME,          // objdump shows the expected mnemonic
    PREFIX_KEEPS,  // the same, give or take what objdump adds for an idle or plain 66h/67h
    WAIT_KEEPS,    // objdump shows the WAIT on its own, or the expected mnemonic
    PREFIX_WORD,   // the first word, for a prefix byte shown before its instruction
    BYTE_SIZE,     // the operands show a byte
    WORD_SIZE,     // the operands show a word
};

// One string of bytes to disassemble and what the tables expect of it.
struct Probe {
    std::string view;  // which check made it
    std::string label;
    std::vector<uint8_t> bytes;
    std::string expected;  // empty: a free position, which objdump must not know
    Compare compare = SAME;
};

bool agrees(const Probe& p, const std::string& shown) {
    if (p.compare == BYTE_SIZE || p.compare == WORD_SIZE) return objdump_shows_size(shown, p.compare == BYTE_SIZE);
    if (p.compare == PREFIX_WORD) return shows_mnemonic(p.expected, shown.substr(0, shown.find(' ')));
    if (p.compare == WAIT_KEEPS && objdump_spelling(shown) == "fwait") return true;
    std::string text = shown;
    if (p.compare == PREFIX_KEEPS) {
        // A prefix that changes nothing is shown as a word of its own.
        for (const char* idle : {"data32 ", "addr32 ", "data16 ", "addr16 "})
            if (text.rfind(idle, 0) == 0) text = text.substr(std::string(idle).size());
        std::string spelling = objdump_spelling(text);
        // objdump reads 66h before some 0Fh opcodes as the mandatory prefix of a
        // later instruction set, and finds none.
        if (spelling == "(bad)" && p.bytes[0] == 0x66 && p.bytes[1] == 0x0F) return true;
        // Where the operands do not show a 32-bit operand size, objdump adds a d;
        // but some such spellings are mnemonics of their own.
        if (p.bytes[0] == 0x66 && spelling == lower(p.expected) + "d" && !own_32bit_mnemonic(spelling)) return true;
    }
    return shows_mnemonic(p.expected, text);
}

std::vector<uint8_t> with_prefix(uint8_t prefix, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    out.reserve(bytes.size() + 1);
    out.push_back(prefix);
    for (uint8_t b : bytes) out.push_back(b);
    return out;
}

// The bytes of a mnlist variant, from the opcode the reader decoded, and its first
// argument as the variant line writes it.
void variant_bytes(const consumer::Variant& v, std::vector<uint8_t>& bytes, std::string& label) {
    const consumer::VariantOpcode& opcode = v.opcode;
    bool fp = opcode.form == consumer::OpcodeForm::coprocessor_register;
    bytes.assign(opcode.bytes.begin(), opcode.bytes.begin() + opcode.length);
    bytes.push_back(fp ? static_cast<uint8_t>(v.fpu_byte) : modrm(opcode.digit < 0 ? 0 : opcode.digit));
    label = opcode.form == consumer::OpcodeForm::group_member ? format("AGRP(%u,%d)", opcode.group, opcode.digit)
                                                              : format("%03xh", v.value);
    if (fp) label += format(", %03xh", v.fpu_byte);
}

bool names_alternate(const std::vector<consumer::Alternate>& list, std::string_view name) {
    for (const consumer::Alternate& alt : list)
        if (alt.mnemonic == name) return true;
    return false;
}

void add_variant_probes(const consumer::IncludeTables& model, std::vector<Probe>& probes) {
    const auto& mns = model.mnemonics;
    for (size_t i = 0; i < mns.size(); ++i) {
        const consumer::Mnemonic& mn = mns[i];
        if (!mn.has_variant_list) continue;
        bool second_of_pair = i > 0 && mns[i - 1].heads.size() == 1 && mns[i - 1].ofs + 1 == mn.ofs;
        std::string plain_name(mn.name), prefixed_name;
        uint8_t prefix = 0;
        if (second_of_pair && mns[i - 1].heads[0] == consumer::Head::wait) {
            prefix = 0x9B;
            prefixed_name = mns[i - 1].name;
        } else if (second_of_pair && mns[i - 1].heads[0] == consumer::Head::d16) {
            plain_name = mns[i - 1].name;
            prefixed_name = mn.name;
            prefix = names_alternate(model.ltaba, mn.name) ? 0x67 : 0x66;
        } else if (!mn.heads.empty() && mn.heads[0] == consumer::Head::d32) {
            // A 32-bit form of its own: only its prefixed form has its name.
            plain_name.clear();
            prefixed_name = mn.name;
            prefix = names_alternate(model.ltaba, mn.name) ? 0x67 : 0x66;
        }
        for (const consumer::Variant& v : mn.variants) {
            std::vector<uint8_t> bytes;
            std::string label;
            variant_bytes(v, bytes, label);
            std::string where = "mne " + std::string(mn.name) + " variant " + label;
            if (!plain_name.empty()) probes.push_back({"variant", where, bytes, plain_name});
            if (prefix)
                probes.push_back({format("variant %02Xh", prefix), where, with_prefix(prefix, bytes), prefixed_name});
        }
    }
}

// A special mnemonic with its opcode byte is a prefix; objdump shows it before the
// instruction it prefixes: LOCK before a lockable ADD, the repeat prefixes before
// CMPS.
void add_special_probes(const consumer::IncludeTables& model, std::vector<Probe>& probes) {
    for (const consumer::Mnemonic& mn : model.mnemonics) {
        if (mn.special_byte < 0) continue;
        auto prefix = static_cast<uint8_t>(mn.special_byte);
        std::vector<uint8_t> bytes =
            prefix == 0xF0 ? std::vector<uint8_t>{prefix, 0x00, modrm(0)} : std::vector<uint8_t>{prefix, 0xA6};
        probes.push_back({"special", "mne " + std::string(mn.name), bytes, std::string(mn.name), PREFIX_WORD});
    }
}

void add_alternate_probes(const std::vector<consumer::Alternate>& list, uint8_t prefix, const char* table,
                          const std::vector<Position>& taken, std::vector<Probe>& probes,
                          std::vector<std::string>& faults) {
    for (const consumer::Alternate& alt : list) {
        bool reached = false;
        for (const Position& p : taken) {
            if (p.n != static_cast<int>(alt.unsq)) continue;
            reached = true;
            probes.push_back({table, p.label, with_prefix(prefix, p.bytes), std::string(alt.mnemonic)});
        }
        if (!reached)
            faults.push_back(
                format("%s: %03Xh (MN_%s) is no instruction position", table, alt.unsq, std::string(alt.mnemonic).c_str()));
    }
}

bool has_alternate(const std::vector<consumer::Alternate>& list, int n) {
    for (const consumer::Alternate& alt : list)
        if (static_cast<int>(alt.unsq) == n) return true;
    return false;
}

// A position without an alternate for a prefix must keep its mnemonic under it, so
// an alternate the tables lack shows up too.
void add_unchanged_probes(const consumer::IncludeTables& model, const std::vector<Position>& taken, std::vector<Probe>& probes) {
    for (const Position& p : taken) {
        if (!has_alternate(model.ltabo, p.n))
            probes.push_back({"66h keeps", p.label, with_prefix(0x66, p.bytes), p.mnemonic, PREFIX_KEEPS});
        if (!has_alternate(model.ltaba, p.n))
            probes.push_back({"67h keeps", p.label, with_prefix(0x67, p.bytes), p.mnemonic, PREFIX_KEEPS});
        if (!has_alternate(model.wtab, p.n))
            probes.push_back({"WAIT keeps", p.label, with_prefix(0x9B, p.bytes), p.mnemonic, WAIT_KEEPS});
    }
}

// An operand list with OP_ALL gives the byte form at the even opcode and the word
// form at the odd one.
void add_size_probes(const consumer::IncludeTables& model, const std::vector<Position>& taken, std::vector<Probe>& probes) {
    for (const Position& p : taken) {
        if (model.oplists.at(p.oplist).text.find("OP_ALL") == std::string::npos) continue;
        uint8_t opcode = p.bytes[0] == 0x0F ? p.bytes[1] : p.bytes[0];
        bool byte = (opcode & 1) == 0;
        probes.push_back({byte ? "byte form" : "word form", p.label, p.bytes, byte ? "a byte" : "a word",
                          byte ? BYTE_SIZE : WORD_SIZE});
    }
}

// The include file of the shipped data, generated in memory.
std::string shipped_include() {
    auto read = [](const char* name) { return read_file(std::string(OPFORGE_SOURCE_DIR "/data/x86/") + name); };
    auto gen = std::make_unique<Generator>();
    std::string text;
    std::string error = fatal_message(
        [&] { text = generate_in_memory(*gen, read("instr.key"), read("instr.ord"), read("instr.set")); });
    EXPECT_EQ(error, "<no error>") << "the data files of data/x86 do not compile";
    return text;
}

TEST(ObjdumpCrossCheck, TablesAgreeWithObjdump) {
    if (!have_program("objdump")) GTEST_SKIP() << "objdump is not installed";
    std::string text = shipped_include();
    ASSERT_FALSE(text.empty());
    consumer::IncludeTables model = consumer::read_include_text(text, "quorvane.inc");

    Walk walk{model, {}, {}, {}};
    for (int b = 0; b < 256; ++b) walk.visit(b, {static_cast<uint8_t>(b)}, format("%02X", b), false, 0);
    std::vector<std::string> faults = walk.faults;

    std::vector<Probe> probes;
    for (const Position& p : walk.taken) probes.push_back({"position", p.label, p.bytes, p.mnemonic});
    size_t positions = probes.size();
    for (const Position& p : walk.free) probes.push_back({"coverage", p.label, p.bytes, ""});
    size_t before_alternates = probes.size();
    add_alternate_probes(model.ltabo, 0x66, "ltabo", walk.taken, probes, faults);
    add_alternate_probes(model.ltaba, 0x67, "ltaba", walk.taken, probes, faults);
    add_alternate_probes(model.wtab, 0x9B, "wtab", walk.taken, probes, faults);
    size_t alternates = probes.size() - before_alternates;
    add_unchanged_probes(model, walk.taken, probes);
    size_t unchanged = probes.size() - before_alternates - alternates;
    size_t before_sizes = probes.size();
    add_size_probes(model, walk.taken, probes);
    size_t sizes = probes.size() - before_sizes;
    size_t before_variants = probes.size();
    add_variant_probes(model, probes);
    add_special_probes(model, probes);
    size_t variants = probes.size() - before_variants;

    TempDir dir;
    std::vector<std::vector<uint8_t>> strings;
    for (const Probe& p : probes) strings.push_back(p.bytes);
    std::vector<std::string> texts = disassemble_slots(strings, dir.path);
    ASSERT_EQ(texts.size(), probes.size()) << "objdump did not run";

    std::set<const AcceptedDecoding*> omissions_used;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const std::string& shown = texts[i];
        std::string where = p.view + " " + p.label + " [" + hex_bytes(p.bytes) + "]";
        if (shown.empty()) {
            faults.push_back(where + ": objdump shows no instruction at the slot");
        } else if (p.expected.empty()) {
            std::string spelling = objdump_spelling(shown);
            if (spelling == "(bad)") continue;
            // The decoder reads a free 82h as 80h; the differential check compares it.
            if (p.label == "82") continue;
            if (const AcceptedDecoding* o = omission_for(Tool::objdump, p.label, shipped_accepted())) {
                omissions_used.insert(o);
                continue;
            }
            faults.push_back(where + ": free in the tables, objdump shows \"" + shown + "\"");
        } else if (!agrees(p, shown)) {
            const UnknownToObjdump* unknown = unknown_to_objdump(p.bytes);
            // objdump writes a prefix it finds no use for before the "(bad)".
            const std::string bad = "(bad)";
            if (unknown && shown.size() >= bad.size() && shown.compare(shown.size() - bad.size(), bad.size(), bad) == 0) {
                unknown_used.insert(unknown);
                continue;
            }
            faults.push_back(where + ": tables say " + p.expected + ", objdump shows \"" + shown + "\"");
        }
    }

    // The lists stay short and true: an entry that nothing needs goes.
    for (const MnemonicAlias& a : MNEMONIC_ALIASES)
        if (!aliases_used.count(&a))
            faults.push_back(std::string("alias ") + a.objdump + " " + a.operands + " -> " + a.table +
                             " is never used");
    for (const UnknownToObjdump& u : UNKNOWN_TO_OBJDUMP)
        if (!unknown_used.count(&u)) faults.push_back(std::string("unknown position ") + u.from + " is never met");
    for (const ConditionSynonym& c : CONDITION_SYNONYMS)
        if (!conditions_used.count(&c))
            faults.push_back(std::string("condition synonym ") + c.table + " -> " + c.objdump + " is never used");

    std::printf(
        "objdump cross-check: %zu positions checked, %zu alternates checked, %zu unchanged under a prefix, "
        "%zu operand sizes checked, %zu variants checked, %zu free positions probed, %zu omissions met, "
        "%zu aliases (%zu used)\n",
        positions, alternates, unchanged, sizes, variants, before_alternates - positions,
        omissions_used.size(), std::size(MNEMONIC_ALIASES), aliases_used.size());
    std::string report;
    for (const std::string& f : faults) report += "  " + f + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " disagreements between the tables and objdump:\n" << report;
}

}  // namespace
}  // namespace opforge::testing
