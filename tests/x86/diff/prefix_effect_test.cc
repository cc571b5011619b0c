// A prefix that acts is shown. For every opcode, with ModR/M forms of every reg
// field and of both kinds, 66h, 67h and both are put before the bytes; where
// objdump, ndisasm, Zydis or Capstone show the instruction otherwise than without
// the prefix (its mnemonic, size letter, registers, sizes or address registers:
// numbers aside, since the prefix also changes how many bytes the immediates
// take), our text changes too, and assembles back to bytes that carry the prefix
// and decode to the same text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>

#include "consumer/asm/assembler.h"
#include "consumer/check/reference_tools.h"
#include "consumer/disasm/decoder.h"
#include "consumer/compare/byte_strings.h"
#include "consumer/compare/normalizer.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {

using namespace workbench;
namespace {

bool is_prefix(int b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
           b == 0xF0 || b == 0xF2 || b == 0xF3;
}

// Bytes after the ModR/M byte that serve as displacement and immediate.
constexpr uint8_t TAIL[] = {0x81, 0x92, 0xA3, 0xB4, 0x45, 0x56, 0x67, 0x78, 0x09, 0x1A};

// Memory forms of every reg field ([bx], [bx+disp8], [bx+disp16]) and register forms.
constexpr uint8_t MODRMS[] = {0x07, 0x0F, 0x17, 0x1F, 0x27, 0x2F, 0x37, 0x3F, 0x47, 0x87, 0xC0, 0xC9, 0xD2, 0xDB,
                              0xE4, 0xED, 0xF6, 0xFF};

std::vector<std::vector<uint8_t>> base_strings() {
    std::vector<std::vector<uint8_t>> heads, out;
    for (int b = 0; b < 256; ++b)
        if (!is_prefix(b) && b != 0x0F && b != 0x9B) heads.push_back({static_cast<uint8_t>(b)});
    for (int b = 0; b < 256; ++b) heads.push_back({0x0F, static_cast<uint8_t>(b)});
    for (const auto& head : heads)
        for (uint8_t m : MODRMS) {
            std::vector<uint8_t> s = head;
            s.push_back(m);
            s.insert(s.end(), std::begin(TAIL), std::end(TAIL));
            out.push_back(s);
        }
    return out;
}

// The instruction without its numbers.
std::string shape(const std::string& text, const std::vector<uint8_t>& bytes, size_t length) {
    Canonical c = normalize(text, sizes_of(bytes.data(), length));
    for (Operand& op : c.operands) {
        op.value = 0;
        op.segment_value = 0;
    }
    return to_string(c);
}

// Where the tools show a prefix that changes nothing, with the reason.
struct NoEffect {
    uint8_t prefix;
    const char* label;  // opcode_label of the bytes without prefix, or its beginning
    const char* ours;   // our text under the prefix, "" for any
    const char* reason;
};

const NoEffect NO_EFFECT[] = {
    {0x66, "90", "", "66h 90h exchanges EAX with itself, which does nothing: the tools show xchg eax,eax, ours nop"},
    {0x66, "87", "xchg eax,eax",
     "EAX exchanged with itself does nothing; it assembles to the shorter 66h 90h, which is nop"},
    {0x66, "0F 01 /0", "", "sgdt stores the limit and the 32-bit base whatever the operand size; objdump writes sgdtd"},
    {0x66, "0F 01 /1", "", "sidt stores the limit and the 32-bit base whatever the operand size; objdump writes sidtd"},
    {0x67, "90", "", "ndisasm shows 67h 90h as xchg ax,ax; no address is formed"},
};

const NoEffect* no_effect(const std::vector<uint8_t>& prefixes, const std::vector<uint8_t>& base,
                          const std::string& ours) {
    std::string label = opcode_label(base);
    for (const NoEffect& row : NO_EFFECT)
        if (std::find(prefixes.begin(), prefixes.end(), row.prefix) != prefixes.end() &&
            label.rfind(row.label, 0) == 0 && (!*row.ours || ours == row.ours))
            return &row;
    return nullptr;
}

TEST(DifferentialCheck, APrefixThatActsChangesTheTextAndAssemblesBack) {
    const std::vector<std::vector<uint8_t>> bases = base_strings();
    const std::vector<std::vector<uint8_t>> prefixes = {{0x66}, {0x67}, {0x66, 0x67}};
    std::vector<std::vector<uint8_t>> strings = bases;
    for (const auto& p : prefixes)
        for (const auto& b : bases) {
            std::vector<uint8_t> s = p;
            s.insert(s.end(), b.begin(), b.end());
            strings.push_back(s);
        }
    std::vector<size_t> offsets = slot_offsets(strings);
    TempDir dir;
    std::vector<Reading> od = objdump_read_all(strings, dir.path), nd = ndisasm_read_all(strings, dir.path);
    ASSERT_EQ(od.size(), strings.size()) << "objdump did not run";
    ASSERT_EQ(nd.size(), strings.size()) << "ndisasm did not run";
    std::vector<Reading> zy, cs;
    for (size_t i = 0; i < strings.size(); ++i) {
        auto address = static_cast<uint32_t>(offsets[i]);
        zy.push_back(zydis_read(strings[i].data(), strings[i].size(), address));
        cs.push_back(capstone_read(strings[i].data(), strings[i].size(), address));
    }
    auto ours = [&](size_t i) {
        return consumer::decode_instruction(shipped_tables(), strings[i].data(), strings[i].size(),
                                            static_cast<uint32_t>(offsets[i]));
    };

    std::vector<std::string> faults;
    std::map<const NoEffect*, size_t> used;
    size_t acting = 0;
    // Which prefix acts alone on each bare string: under both, those must stay.
    std::vector<std::vector<uint8_t>> acts(bases.size());
    for (size_t k = 0; k < prefixes.size(); ++k) {
        for (size_t j = 0; j < bases.size(); ++j) {
            size_t i = bases.size() * (k + 1) + j;  // the prefixed string; j is the bare one
            consumer::Instruction bare = ours(j), prefixed = ours(i);
            if (!bare.valid || !prefixed.valid) continue;  // validity is the main check's to judge
            std::string tools;
            for (const auto& [name, readings] : {std::pair<const char*, const std::vector<Reading>*>{"objdump", &od},
                                                 {"ndisasm", &nd}, {"zydis", &zy}, {"capstone", &cs}}) {
                const Reading &a = (*readings)[j], &b = (*readings)[i];
                if (!a.valid || !b.valid || a.length != bare.length || b.length != prefixed.length) continue;
                if (shape(a.text, strings[j], a.length) != shape(b.text, strings[i], b.length))
                    tools += std::string(tools.empty() ? "" : " and ") + name + " \"" + b.text + "\"";
            }
            if (tools.empty()) continue;
            if (const NoEffect* row = no_effect(prefixes[k], bases[j], prefixed.text)) {
                ++used[row];
                continue;
            }
            ++acting;
            if (prefixes[k].size() == 1) acts[j].push_back(prefixes[k][0]);
            const std::vector<uint8_t>& needed = prefixes[k].size() == 1 ? prefixes[k] : acts[j];
            std::string where = position_label(strings[i]) + ": ours \"" + prefixed.text + "\", " + tools;
            if (shape(prefixed.text, strings[i], prefixed.length) == shape(bare.text, strings[j], bare.length)) {
                faults.push_back(where + ": our text does not change from \"" + bare.text + "\"");
                continue;
            }
            auto address = static_cast<uint32_t>(offsets[i]);
            consumer::Assembled again = consumer::assemble_line(shipped_tables(), prefixed.text, address, 6);
            std::vector<uint8_t> carried = leading_prefixes(again.bytes);
            bool has_prefixes = std::all_of(needed.begin(), needed.end(), [&](uint8_t p) {
                return std::find(carried.begin(), carried.end(), p) != carried.end();
            });
            consumer::Instruction back =
                consumer::decode_instruction(shipped_tables(), again.bytes.data(), again.bytes.size(), address);
            if (again.bytes.empty() || !has_prefixes || back.text != prefixed.text)
                faults.push_back(where + ": assembles to " +
                                 (again.bytes.empty() ? "a refusal: " + again.message
                                                      : "bytes that decode as \"" + back.text + "\""));
        }
    }
    std::printf("prefix effects: %zu strings, %zu prefixed forms that act by the tools\n", strings.size(), acting);
    std::string report;
    for (size_t n = 0; n < faults.size() && n < 80; ++n) report += "  " + faults[n] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " prefixed forms are not shown or do not read back:\n" << report;
    for (const NoEffect& row : NO_EFFECT) EXPECT_TRUE(used.count(&row)) << "no string needs the row: " << row.reason;
}

}  // namespace
}  // namespace opforge::testing
