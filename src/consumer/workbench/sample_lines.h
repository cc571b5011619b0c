// Sample lines for every variant of the assembler's mnemonic list: each operand
// list item is filled from a table of operands per kind and size, and the items
// of one list are walked together, so that every operand of every row appears in
// at least one line of the variant.
#pragma once

#include <algorithm>
#include <optional>
#include <cctype>
#include <set>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "consumer/include/reader.h"
#include "consumer/syntax.h"
#include "consumer/workbench/sample_operands.h"

namespace opforge::workbench {

// The memory forms every r/m and memory item is tried with: each 16-bit
// addressing form without, with an 8-bit and with a 16-bit displacement (at the
// sign boundaries), [bp] (which needs a zero displacement), a direct address,
// every segment override, 32-bit forms that need 67h (also a 32-bit offset alone),
// and a zero displacement written out.
inline const std::vector<std::string>& memory_forms() {
    static const std::vector<std::string> forms = {
        "[bx+si]", "[bx+di]", "[bp+si]", "[bp+di]", "[si]", "[di]", "[1234h]", "[bx]",
        "[bx+si+7fh]", "[bx+di-80h]", "[bp+si+1]", "[bp+di-1]", "[si+12h]", "[di-12h]", "[bp]", "[bx+7fh]",
        "[bx+si+80h]", "[bp+di-81h]", "[si+1234h]", "[di+7fffh]", "[bp+1234h]", "[bx-8000h]",
        "es:[bx+si]", "cs:[bp+di+12h]", "ss:[bp]", "ds:[bx]", "ss:[bx]", "ds:[bp]", "fs:[si]", "gs:[1234h]",
        "[eax]", "[ebx+ecx*4+12h]", "[esp]", "[ebp]", "[esi+edi*8-80h]", "[12345678h]", "[si+0]"};
    return forms;
}

// One row per operand kind and size: the operands a sample may put in its place.
// "@mem" stands for every memory form, with the row's size in front; "-" leaves
// the operand out. size 0 rows serve every size.
// Far pointers in memory, m16:16 and m16:32, in the size field of a row.
constexpr int SIZE_FAR16 = 0x100, SIZE_FAR32 = 0x101;
// A near target through a doubleword (OP_NEAR under 66h), and a doubleword
// register that is a word in memory (OP_1632_M16 under 66h).
constexpr int SIZE_NEAR32 = 0x102, SIZE_R32_M16 = 0x103;

struct OperandRow {
    consumer::OperandKind kind;
    int size;  // 8, 16, 32, 64, 80 or a far pointer; 0 for a kind whose size is implied
    const char* mem_size;
    std::vector<std::string> operands;
};

// The names of a class's registers by number, as the syntax vocabulary spells them.
inline std::vector<std::string> register_names(consumer::RegClass cls, int count) {
    std::vector<std::string> names;
    for (int number = 0; number < count; ++number) names.push_back(consumer::register_name(cls, number));
    return names;
}

inline const std::vector<std::string> REGS8 = register_names(consumer::RegClass::gp8, 8);
inline const std::vector<std::string> REGS16 = register_names(consumer::RegClass::gp16, 8);
inline const std::vector<std::string> REGS32 = register_names(consumer::RegClass::gp32, 8);

inline std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const std::vector<OperandRow>& operand_rows() {
    static const std::vector<OperandRow> rows = {
        {consumer::OperandKind::rm, 8, "byte", join(REGS8, {"@mem"})},
        {consumer::OperandKind::rm, 16, "word", join(REGS16, {"@mem"})},
        {consumer::OperandKind::rm, 32, "dword", join(REGS32, {"@mem"})},
        {consumer::OperandKind::rm, SIZE_NEAR32, "near dword", join(REGS32, {"@mem"})},
        {consumer::OperandKind::rm, SIZE_R32_M16, "word", join(REGS32, {"@mem"})},
        {consumer::OperandKind::m, 0, "", {"@mem"}},
        {consumer::OperandKind::m, 16, "word", {"@mem"}},
        {consumer::OperandKind::m, 32, "dword", {"@mem"}},
        {consumer::OperandKind::m, 64, "qword", {"@mem"}},
        {consumer::OperandKind::m, 80, "tbyte", {"@mem"}},
        {consumer::OperandKind::m, SIZE_FAR16, "far", {"@mem"}},
        {consumer::OperandKind::m, SIZE_FAR32, "fword", {"@mem"}},
        {consumer::OperandKind::r, 8, "", REGS8},
        {consumer::OperandKind::r, 16, "", REGS16},
        {consumer::OperandKind::r, 32, "", REGS32},
        {consumer::OperandKind::rmreg, 32, "", REGS32},
        {consumer::OperandKind::r_add, 8, "", REGS8},
        {consumer::OperandKind::r_add, 16, "", REGS16},
        {consumer::OperandKind::r_add, 32, "", REGS32},
        {consumer::OperandKind::acc, 8, "", {"al"}},
        {consumer::OperandKind::acc, 16, "", {"ax"}},
        {consumer::OperandKind::acc, 32, "", {"eax"}},
        {consumer::OperandKind::segreg, 0, "", register_names(consumer::RegClass::seg, consumer::SEGMENT_REGISTER_COUNT)},
        {consumer::OperandKind::cr, 0, "", {"cr0", "cr2", "cr3", "cr4"}},
        {consumer::OperandKind::dr, 0, "", {"dr0", "dr1", "dr2", "dr3", "dr6", "dr7"}},
        {consumer::OperandKind::tr, 0, "", {"tr3", "tr4", "tr5", "tr6", "tr7"}},
        {consumer::OperandKind::cl, 0, "", {"cl"}},
        {consumer::OperandKind::dx, 0, "", {"dx"}},
        {consumer::OperandKind::es, 0, "", {"es"}},
        {consumer::OperandKind::cs, 0, "", {"cs"}},
        {consumer::OperandKind::ss, 0, "", {"ss"}},
        {consumer::OperandKind::ds, 0, "", {"ds"}},
        {consumer::OperandKind::fs, 0, "", {"fs"}},
        {consumer::OperandKind::gs, 0, "", {"gs"}},
        {consumer::OperandKind::imm, 8, "", {"0", "7fh", "80h", "0ffh"}},
        {consumer::OperandKind::imm, 16, "", {"0", "7fh", "80h", "1234h", "0ffffh"}},
        {consumer::OperandKind::imm, 32, "", {"0", "7fh", "80h", "12345678h", "0ffffffffh"}},
        {consumer::OperandKind::imms8, 16, "", {"7fh", "-80h", "0ff80h", "0ffffh", "-1"}},
        {consumer::OperandKind::imms8, 32, "", {"7fh", "-80h", "0ffffff80h", "-1"}},
        {consumer::OperandKind::imm8_base, 0, "", {"-", "0ah", "10h"}},
        {consumer::OperandKind::one, 0, "", {"1"}},
        {consumer::OperandKind::three, 0, "", {"3"}},
        {consumer::OperandKind::moffs, 8, "byte", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        {consumer::OperandKind::moffs, 16, "word", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        {consumer::OperandKind::moffs, 32, "dword", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        // Targets as distances from the instruction's start; a short jump of two
        // bytes reaches from -80h to 7fh after its end.
        {consumer::OperandKind::rel8, 0, "", {"$+81h", "$-7eh", "$+2", "$+82h", "$-7fh"}},
        {consumer::OperandKind::rel1632, 16, "", {"$+1000h", "$-1000h"}},
        {consumer::OperandKind::farimm, 16, "", {"1234h:5678h", "0ffffh:0"}},
        {consumer::OperandKind::farimm, 32, "", {"1234h:12345678h"}},
        {consumer::OperandKind::st, 0, "", {"st"}},
        {consumer::OperandKind::sti, 0, "", {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"}},
    };
    return rows;
}

// A row's operands with "@mem" expanded.
inline std::vector<std::string> row_operands(const OperandRow& row) {
    std::vector<std::string> out;
    for (const std::string& op : row.operands) {
        if (op != "@mem") {
            out.push_back(row.kind == consumer::OperandKind::moffs ? std::string(row.mem_size) + " ptr " + op : op);
            continue;
        }
        for (const std::string& form : memory_forms())
            out.push_back(*row.mem_size ? std::string(row.mem_size) + " ptr " + form : form);
    }
    return out;
}

struct Sample {
    std::string mnemonic;           // lower case, as typed
    std::vector<SampleOperand> operands;  // an operand left out is not in the list
    int level = 0;                  // the variant's CPU level
    int needs = 0;                  // the level the whole line needs (at least level)
    std::string variant;            // which variant it was made from, for messages
    std::string oplist;             // the variant's operand list text
    bool lockable = false;          // the variant takes a LOCK prefix

    std::string line(Syntax syntax, uint32_t address) const {
        std::string out = mnemonic;
        // GNU as takes an offset above 0FFFFh for a 32-bit address only after addr32.
        if (syntax == Syntax::gas && std::any_of(operands.begin(), operands.end(), is_offset32)) out = "addr32 " + out;
        for (size_t i = 0; i < operands.size(); ++i) {
            out += i ? ',' : ' ';
            out += render_operand(operands[i], syntax, address);
        }
        return out;
    }
};

// The size an item takes in a list instantiated at size s (8, 16 or 32 for the
// lists that follow the operation's size).
inline int item_size(consumer::OperandSize size, int s) {
    using consumer::OperandSize;
    switch (size) {
    case OperandSize::none: return 0;
    case OperandSize::all: return s;
    case OperandSize::s1632: return s == 8 ? 16 : s;
    case OperandSize::s8: return 8;
    case OperandSize::s16: return 16;
    case OperandSize::s32: return 32;
    case OperandSize::s64: return 64;
    case OperandSize::s80: return 80;
    case OperandSize::far: return s == 32 ? SIZE_FAR32 : SIZE_FAR16;
    case OperandSize::near: return s == 32 ? SIZE_NEAR32 : 16;
    case OperandSize::s1632_m16: return s == 32 ? SIZE_R32_M16 : 16;
    }
    return 0;
}

// The operands of the row for one item at list size s; empty when no row fits,
// which the caller reports as a gap of the table.
inline std::vector<std::string> item_operands(const consumer::OperandItem& item, int s) {
    using consumer::OperandKind;
    int size = item_size(item.size, s);
    // Kinds that follow the list's size without naming it.
    if (size == 0 && (item.kind == OperandKind::imms8 || item.kind == OperandKind::rel1632 ||
                      item.kind == OperandKind::farimm))
        size = s == 32 ? 32 : 16;
    for (const OperandRow& row : operand_rows())
        if (item.kind == row.kind && (row.size == size || (row.size == 0 && item.kind != OperandKind::m)))
            return row_operands(row);
    return {};
}

// The list sizes a list is instantiated at: 8, 16 and 32 for OP_ALL, 16 and 32
// for OP_1632 and OP_FAR, else one pass. A list of immediates and targets alone
// does not show a 32-bit size, so it gets the 16-bit pass only.
inline std::vector<int> list_sizes(const std::vector<consumer::OperandItem>& items) {
    using consumer::OperandKind;
    using consumer::OperandSize;
    bool all = false, operand_size = false, shows_size = false;
    for (const consumer::OperandItem& item : items) {
        all = all || item.size == OperandSize::all;
        operand_size = operand_size || item.size == OperandSize::s1632 || item.size == OperandSize::s1632_m16 ||
                       (item.kind == OperandKind::m && item.size == OperandSize::far) ||
                       (item.kind == OperandKind::rm && item.size == OperandSize::near);
        for (OperandKind kind : {OperandKind::rm, OperandKind::r, OperandKind::acc, OperandKind::r_add, OperandKind::m,
                                 OperandKind::rmreg})
            shows_size = shows_size || (item.kind == kind && item.size != OperandSize::none);
    }
    if (all) return {8, 16, 32};
    if (operand_size) return shows_size ? std::vector<int>{16, 32} : std::vector<int>{16};
    return {0};
}

// How a name of the mnemonic list uses its variants.
enum class NameForm { plain, operand16, operand32, address16, address32 };

struct NamedVariants {
    std::vector<std::pair<std::string, NameForm>> names;
    const consumer::Mnemonic* holder = nullptr;  // the entry whose variant lines follow
};

// Every name with the variant list it shares: a '/' or '#' pair has its first
// name marked ASM_D16 and the second ASM_D32, the second standing in ltaba for
// an address-size pair; a '*' pair's two names use the variants alike.
inline std::vector<NamedVariants> named_variant_lists(const consumer::IncludeTables& model) {
    std::set<std::string_view> address_pairs;
    for (const consumer::Alternate& alt : model.ltaba) address_pairs.insert(alt.mnemonic);
    std::vector<NamedVariants> out;
    NamedVariants pending;
    for (const consumer::Mnemonic& mn : model.mnemonics) {
        using consumer::Head;
        std::optional<Head> head;
        if (!mn.heads.empty()) head = mn.heads[0];
        NameForm form = NameForm::plain;
        if (head == Head::d16) form = NameForm::operand16;
        if (head == Head::d32) {
            bool address = address_pairs.count(mn.name) > 0;
            form = address ? NameForm::address32 : NameForm::operand32;
            if (address && !pending.names.empty()) pending.names.back().second = NameForm::address16;
        }
        pending.names.emplace_back(lower(mn.name), form);
        if (mn.has_variant_list) {
            pending.holder = &mn;
            out.push_back(pending);
        }
        if (mn.has_variant_list || (head != Head::d16 && head != Head::wait)) pending = {};
    }
    return out;
}

inline bool wants_size(NameForm form, int s) {
    if (form == NameForm::operand16) return s != 32;
    if (form == NameForm::operand32) return s != 8 && s != 16;
    return true;
}

inline std::string variant_label(const consumer::Mnemonic& mn, const consumer::Variant& v) {
    char buf[96];
    bool fp = v.opcode.form == consumer::OpcodeForm::coprocessor_register;
    std::snprintf(buf, sizeof buf, "%s a=%03Xh opl=%u%s", std::string(mn.name).c_str(), v.value, v.oplist,
                  fp ? (" fp2=" + number_text(v.fpu_byte)).c_str() : "");
    return buf;
}

struct SampleSet {
    std::vector<Sample> samples;
    std::vector<std::string> gaps;  // items no row of the table fills
};

inline SampleSet make_samples(const consumer::IncludeTables& model) {
    SampleSet set;
    for (const NamedVariants& list : named_variant_lists(model)) {
        for (const consumer::Variant& v : list.holder->variants) {
            std::string_view oplist = model.oplists.at(v.oplist).text;
            const std::vector<consumer::OperandItem>& items = model.oplists.at(v.oplist).items;
            for (const auto& [name, form] : list.names) {
                std::vector<int> sizes = list_sizes(items);
                if (form == NameForm::operand32 && sizes == std::vector<int>{0}) sizes = {32};
                for (int s : sizes) {
                    if (!wants_size(form, s)) continue;
                    std::vector<std::vector<std::string>> choices;
                    size_t count = 1;
                    for (const consumer::OperandItem& item : items) {
                        choices.push_back(item_operands(item, s));
                        if (choices.back().empty()) set.gaps.push_back(variant_label(*list.holder, v) + ": " + item.text);
                        count = std::max(count, choices.back().size());
                    }
                    for (size_t j = 0; j < count; ++j) {
                        Sample sample;
                        sample.mnemonic = name;
                        sample.level = v.machine;
                        sample.variant = variant_label(*list.holder, v);
                        sample.oplist = oplist;
                        sample.lockable = v.lockable;
                        bool complete = true;
                        int needs = v.machine;
                        if (form == NameForm::operand32 || form == NameForm::address32 || s == 32)
                            needs = std::max(needs, 3);
                        for (const auto& choice : choices) {
                            if (choice.empty()) {
                                complete = false;
                                break;
                            }
                            const std::string& text = choice[j % choice.size()];
                            if (text == "-") continue;
                            SampleOperand op = parse_operand(text);
                            // Beside a register the far pointer needs no size word (les ax,[bx]).
                            if ((op.size == "far" || op.size == "fword") && items.size() > 1) op.size.clear();
                            // A prefix before a short jump moves its end, and the target with it.
                            if (op.kind == SampleOperand::rel && form == NameForm::address32) op.value += 1;
                            needs = std::max(needs, operand_level(op));
                            sample.operands.push_back(op);
                        }
                        if (!complete) break;
                        sample.needs = needs;
                        set.samples.push_back(sample);
                    }
                }
            }
        }
    }
    return set;
}

}  // namespace opforge::workbench
