// Sample lines for every variant of the assembler's mnemonic list: each operand
// list item is filled from a table of operands per kind and size, and the items
// of one list are walked together, so that every operand of every row appears in
// at least one line of the variant.
#pragma once

#include <algorithm>
#include <optional>
#include <cctype>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "base/text_case.h"
#include "consumer/include/reader.h"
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
    const char* kind;
    int size;  // 8, 16, 32, 64, 80 or a far pointer; 0 for a kind whose size is implied
    const char* mem_size;
    std::vector<std::string> operands;
};

inline const std::vector<std::string> REGS8 = {"al", "cl", "dl", "bl", "ah", "ch", "dh", "bh"};
inline const std::vector<std::string> REGS16 = {"ax", "cx", "dx", "bx", "sp", "bp", "si", "di"};
inline const std::vector<std::string> REGS32 = {"eax", "ecx", "edx", "ebx", "esp", "ebp", "esi", "edi"};

inline std::vector<std::string> join(std::vector<std::string> a, const std::vector<std::string>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

inline const std::vector<OperandRow>& operand_rows() {
    static const std::vector<OperandRow> rows = {
        {"OP_RM", 8, "byte", join(REGS8, {"@mem"})},
        {"OP_RM", 16, "word", join(REGS16, {"@mem"})},
        {"OP_RM", 32, "dword", join(REGS32, {"@mem"})},
        {"OP_RM", SIZE_NEAR32, "near dword", join(REGS32, {"@mem"})},
        {"OP_RM", SIZE_R32_M16, "word", join(REGS32, {"@mem"})},
        {"OP_M", 0, "", {"@mem"}},
        {"OP_M", 16, "word", {"@mem"}},
        {"OP_M", 32, "dword", {"@mem"}},
        {"OP_M", 64, "qword", {"@mem"}},
        {"OP_M", 80, "tbyte", {"@mem"}},
        {"OP_M", SIZE_FAR16, "far", {"@mem"}},
        {"OP_M", SIZE_FAR32, "fword", {"@mem"}},
        {"OP_R", 8, "", REGS8},
        {"OP_R", 16, "", REGS16},
        {"OP_R", 32, "", REGS32},
        {"OP_RMREG", 32, "", REGS32},
        {"OP_R_ADD", 8, "", REGS8},
        {"OP_R_ADD", 16, "", REGS16},
        {"OP_R_ADD", 32, "", REGS32},
        {"OP_ACC", 8, "", {"al"}},
        {"OP_ACC", 16, "", {"ax"}},
        {"OP_ACC", 32, "", {"eax"}},
        {"OP_SEGREG", 0, "", {"es", "cs", "ss", "ds", "fs", "gs"}},
        {"OP_CR", 0, "", {"cr0", "cr2", "cr3", "cr4"}},
        {"OP_DR", 0, "", {"dr0", "dr1", "dr2", "dr3", "dr6", "dr7"}},
        {"OP_TR", 0, "", {"tr3", "tr4", "tr5", "tr6", "tr7"}},
        {"OP_CL", 0, "", {"cl"}},
        {"OP_DX", 0, "", {"dx"}},
        {"OP_ES", 0, "", {"es"}},
        {"OP_CS", 0, "", {"cs"}},
        {"OP_SS", 0, "", {"ss"}},
        {"OP_DS", 0, "", {"ds"}},
        {"OP_FS", 0, "", {"fs"}},
        {"OP_GS", 0, "", {"gs"}},
        {"OP_IMM", 8, "", {"0", "7fh", "80h", "0ffh"}},
        {"OP_IMM", 16, "", {"0", "7fh", "80h", "1234h", "0ffffh"}},
        {"OP_IMM", 32, "", {"0", "7fh", "80h", "12345678h", "0ffffffffh"}},
        {"OP_IMMS8", 16, "", {"7fh", "-80h", "0ff80h", "0ffffh", "-1"}},
        {"OP_IMMS8", 32, "", {"7fh", "-80h", "0ffffff80h", "-1"}},
        {"OP_IMM8_BASE", 0, "", {"-", "0ah", "10h"}},
        {"OP_1", 0, "", {"1"}},
        {"OP_3", 0, "", {"3"}},
        {"OP_MOFFS", 8, "byte", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        {"OP_MOFFS", 16, "word", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        {"OP_MOFFS", 32, "dword", {"[1234h]", "es:[0]", "[0ffffh]", "[12345678h]"}},
        // Targets as distances from the instruction's start; a short jump of two
        // bytes reaches from -80h to 7fh after its end.
        {"OP_REL8", 0, "", {"$+81h", "$-7eh", "$+2", "$+82h", "$-7fh"}},
        {"OP_REL1632", 16, "", {"$+1000h", "$-1000h"}},
        {"OP_FARIMM", 16, "", {"1234h:5678h", "0ffffh:0"}},
        {"OP_FARIMM", 32, "", {"1234h:12345678h"}},
        {"OP_ST", 0, "", {"st"}},
        {"OP_STI", 0, "", {"st(0)", "st(1)", "st(2)", "st(3)", "st(4)", "st(5)", "st(6)", "st(7)"}},
    };
    return rows;
}

// A row's operands with "@mem" expanded.
inline std::vector<std::string> row_operands(const OperandRow& row) {
    std::vector<std::string> out;
    for (const std::string& op : row.operands) {
        if (op != "@mem") {
            out.push_back(row.kind == std::string("OP_MOFFS") ? std::string(row.mem_size) + " ptr " + op : op);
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

inline std::vector<std::string> split_items(const std::string& list) {
    std::vector<std::string> items;
    std::stringstream in(list);
    for (std::string item; std::getline(in, item, ',');)
        if (!item.empty()) items.push_back(item);
    return items;
}

// The size an item takes in a list instantiated at size s (8, 16 or 32 for the
// lists that follow the operation's size).
inline int item_size(const std::string& size_name, int s) {
    if (size_name == "OP_ALL") return s;
    if (size_name == "OP_1632") return s == 8 ? 16 : s;
    if (size_name == "OP_8") return 8;
    if (size_name == "OP_16") return 16;
    if (size_name == "OP_32") return 32;
    if (size_name == "OP_64") return 64;
    if (size_name == "OP_80") return 80;
    if (size_name == "OP_FAR") return s == 32 ? SIZE_FAR32 : SIZE_FAR16;
    if (size_name == "OP_NEAR") return s == 32 ? SIZE_NEAR32 : 16;
    if (size_name == "OP_1632_M16") return s == 32 ? SIZE_R32_M16 : 16;
    return 0;
}

// The operands of the row for one item at list size s; empty when no row fits,
// which the caller reports as a gap of the table.
inline std::vector<std::string> item_operands(const std::string& item, int s) {
    size_t plus = item.find('+');
    std::string kind = item.substr(0, plus);
    std::string size_name = plus == std::string::npos ? "" : item.substr(plus + 1);
    int size = item_size(size_name, s);
    // Kinds that follow the list's size without naming it.
    if (size == 0 && (kind == "OP_IMMS8" || kind == "OP_REL1632" || kind == "OP_FARIMM")) size = s == 32 ? 32 : 16;
    for (const OperandRow& row : operand_rows())
        if (kind == row.kind && (row.size == size || (row.size == 0 && kind != "OP_M")))
            return row_operands(row);
    return {};
}

// The list sizes a list is instantiated at: 8, 16 and 32 for OP_ALL, 16 and 32
// for OP_1632 and OP_FAR, else one pass. A list of immediates and targets alone
// does not show a 32-bit size, so it gets the 16-bit pass only.
inline std::vector<int> list_sizes(const std::vector<std::string>& items) {
    bool all = false, operand_size = false, shows_size = false;
    for (const std::string& item : items) {
        all = all || item.find("OP_ALL") != std::string::npos;
        operand_size = operand_size || item.find("OP_1632") != std::string::npos || item == "OP_M+OP_FAR" ||
                       item == "OP_RM+OP_NEAR";
        for (const char* kind : {"OP_RM+", "OP_R+", "OP_ACC+", "OP_R_ADD+", "OP_M+", "OP_RMREG+"})
            shows_size = shows_size || item.rfind(kind, 0) == 0;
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
    std::set<std::string> address_pairs;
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
    std::snprintf(buf, sizeof buf, "%s a=%03Xh opl=%u%s", mn.name.c_str(), v.value, v.oplist,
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
            const std::string& oplist = model.oplists.at(v.oplist).text;
            std::vector<std::string> items = split_items(oplist);
            for (const auto& [name, form] : list.names) {
                std::vector<int> sizes = list_sizes(items);
                if (form == NameForm::operand32 && sizes == std::vector<int>{0}) sizes = {32};
                for (int s : sizes) {
                    if (!wants_size(form, s)) continue;
                    std::vector<std::vector<std::string>> choices;
                    size_t count = 1;
                    for (const std::string& item : items) {
                        choices.push_back(item_operands(item, s));
                        if (choices.back().empty()) set.gaps.push_back(variant_label(*list.holder, v) + ": " + item);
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
