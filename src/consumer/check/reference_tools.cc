#include "consumer/check/reference_tools.h"

#include <Zydis/Zydis.h>
#include <capstone/capstone.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "base/numbers.h"
#include "consumer/check/tool_process.h"
#include "consumer/compare/listing_lines.h"

namespace opforge::workbench {

namespace {

// The CPU level of Zydis's instruction sets of the processors up to the Pentium
// Pro; -1 for the coprocessor (one set for the 8087 to the 387) and later sets.
int zydis_level(ZydisISASet set) {
    switch (set) {
    case ZYDIS_ISA_SET_I86: return 0;
    case ZYDIS_ISA_SET_I186: return 1;
    case ZYDIS_ISA_SET_I286PROTECTED:
    case ZYDIS_ISA_SET_I286REAL: return 2;
    case ZYDIS_ISA_SET_I386: return 3;
    case ZYDIS_ISA_SET_I486:
    case ZYDIS_ISA_SET_I486REAL: return 4;
    case ZYDIS_ISA_SET_PENTIUMREAL: return 5;
    case ZYDIS_ISA_SET_PPRO:
    case ZYDIS_ISA_SET_CMOV:
    case ZYDIS_ISA_SET_FCMOV: return 6;
    default: return -1;
    }
}

}  // namespace

Reading zydis_read(const uint8_t* bytes, size_t avail, uint32_t address) {
    struct Setup {
        ZydisDecoder decoder;
        ZydisFormatter formatter;
        Setup() {
            ZydisDecoderInit(&decoder, ZYDIS_MACHINE_MODE_LEGACY_16, ZYDIS_STACK_WIDTH_16);
            ZydisFormatterInit(&formatter, ZYDIS_FORMATTER_STYLE_INTEL);
            // Every memory operand with its size, as the other tools write it.
            ZydisFormatterSetProperty(&formatter, ZYDIS_FORMATTER_PROP_FORCE_SIZE, ZYAN_TRUE);
        }
    };
    static const Setup setup;
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    Reading r;
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&setup.decoder, bytes, avail, &instruction, operands))) {
        r.length = 1;
        return r;
    }
    char text[256];
    if (!ZYAN_SUCCESS(ZydisFormatterFormatInstruction(&setup.formatter, &instruction, operands,
                                                      instruction.operand_count_visible, text, sizeof text,
                                                      address, nullptr))) {
        r.length = instruction.length;
        return r;
    }
    r.length = instruction.length;
    r.valid = true;
    r.text = text;
    r.level = zydis_level(instruction.meta.isa_set);
    return r;
}

Reading capstone_read(const uint8_t* bytes, size_t avail, uint32_t address) {
    struct Handle {
        csh handle = 0;
        Handle() { cs_open(CS_ARCH_X86, CS_MODE_16, &handle); }
        ~Handle() { cs_close(&handle); }
    };
    static const Handle h;
    cs_insn* insn = nullptr;
    Reading r;
    if (cs_disasm(h.handle, bytes, avail, address, 1, &insn) != 1) {
        r.length = 1;
        return r;
    }
    r.length = insn->size;
    r.valid = true;
    r.text = insn->mnemonic;
    if (insn->op_str[0]) r.text += std::string(" ") + insn->op_str;
    cs_free(insn, 1);
    return r;
}

// Enough NOPs after a string that any instruction a tool starts inside it has
// ended (none is longer than 15 bytes) before the next slot.
constexpr size_t SLOT_SLACK = 15;

std::vector<size_t> slot_offsets(const std::vector<std::vector<uint8_t>>& strings) {
    std::vector<size_t> offsets;
    size_t at = 0;
    for (const auto& bytes : strings) {
        offsets.push_back(at);
        at += bytes.size() + SLOT_SLACK;
    }
    return offsets;
}

namespace {

std::vector<size_t> write_slots(const std::vector<std::vector<uint8_t>>& strings, const std::filesystem::path& bin) {
    std::string image;
    for (const auto& bytes : strings) {
        image.append(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        image.append(SLOT_SLACK, '\x90');
    }
    write_scratch_file(bin, image);
    return slot_offsets(strings);
}

// Runs the tool into its listing file; a tool that does not end well is the
// check's failure.
void run_listing(const std::vector<std::string>& argv, const std::filesystem::path& listing) {
    std::string why = run_program(argv, listing);
    if (!why.empty()) tool_failed(argv[0], why, listing);
}

template <typename Fn>
void for_each_line(const std::string& listing, Fn fn) {
    size_t pos = 0;
    while (pos < listing.size()) {
        size_t end = listing.find('\n', pos);
        if (end == std::string::npos) end = listing.size();
        fn(std::string_view(listing.data() + pos, end - pos));
        pos = end + 1;
    }
}

// Every instruction on one line (no continuation lines) and runs of zero bytes shown.
void run_objdump(const std::filesystem::path& bin, const std::filesystem::path& listing) {
    run_listing({"objdump", "-D", "-b", "binary", "-m", "i8086", "-M", "intel", "-z", "--insn-width=16", bin.string()},
                listing);
}

// ndisasm: "0000001A  0FB607            movzx ax,byte [bx]", with long byte strings
// continued on lines that begin with blanks and '-'.
std::vector<ListingLine> parse_ndisasm(const std::string& listing) {
    std::vector<ListingLine> lines;
    for_each_line(listing, [&](std::string_view line) {
        if (line.size() < 28 || line[8] != ' ') return;
        NumberRead address = read_number(line.substr(0, 8), NumberSyntax{16, false}, SIZE_MAX);
        if (address.fault != NumberRead::Fault::none) return;
        size_t text = line.find_first_not_of(' ', line.find(' ', 10));
        if (text == std::string_view::npos) return;
        lines.push_back({static_cast<size_t>(address.value), std::string(line.substr(text))});
    });
    return lines;
}

// objdump writes "(bad)", also after prefix words ("data32 (bad)"), and "?" for a
// segment register that does not exist.
bool objdump_invalid(const std::string& text) {
    return text.find("(bad)") != std::string::npos || text.find(",?") != std::string::npos ||
           text.find("?,") != std::string::npos;
}

// ndisasm writes a db line, or a prefix alone ("o32") where it cannot read the
// instruction that follows.
bool ndisasm_invalid(const std::string& text) {
    static const char* const prefixes[] = {"o16", "o32", "a16", "a32", "es",  "cs",   "ss",  "ds",
                                           "fs",  "gs",  "lock", "rep", "repe", "repne"};
    if (text.rfind("db ", 0) == 0) return true;
    for (const char* p : prefixes)
        if (text == p) return true;
    return false;
}

std::vector<Reading> readings_at(const std::vector<ListingLine>& lines, const std::vector<size_t>& offsets,
                                 bool (*invalid)(const std::string&)) {
    std::vector<Reading> out(offsets.size());
    size_t k = 0;
    for (size_t i = 0; i < offsets.size(); ++i) {
        while (k < lines.size() && lines[k].address < offsets[i]) ++k;
        if (k + 1 >= lines.size() || lines[k].address != offsets[i]) continue;
        Reading& r = out[i];
        r.length = lines[k + 1].address - lines[k].address;
        r.text = lines[k].text;
        r.valid = !invalid(r.text);
    }
    return out;
}

}  // namespace

std::vector<Reading> objdump_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir) {
    std::filesystem::path bin = dir / "objdump.bin", listing = dir / "objdump.lst";
    std::vector<size_t> offsets = write_slots(strings, bin);
    run_objdump(bin, listing);
    return readings_at(objdump_listing_lines(read_scratch_file(listing)), offsets, objdump_invalid);
}

std::vector<Reading> ndisasm_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir) {
    std::filesystem::path bin = dir / "ndisasm.bin", listing = dir / "ndisasm.lst";
    std::vector<size_t> offsets = write_slots(strings, bin);
    run_listing({"ndisasm", "-b", "16", bin.string()}, listing);
    return readings_at(parse_ndisasm(read_scratch_file(listing)), offsets, ndisasm_invalid);
}

std::vector<StreamReading> objdump_read_stream(const std::vector<uint8_t>& stream, const std::filesystem::path& dir) {
    std::filesystem::path bin = dir / "stream.bin", listing = dir / "stream.lst";
    write_scratch_file(bin, std::string(reinterpret_cast<const char*>(stream.data()), stream.size()));
    run_objdump(bin, listing);
    std::vector<ListingLine> lines = objdump_listing_lines(read_scratch_file(listing));
    std::vector<StreamReading> out;
    for (size_t k = 0; k < lines.size(); ++k) {
        size_t next = k + 1 < lines.size() ? lines[k + 1].address : stream.size();
        Reading r{next - lines[k].address, !objdump_invalid(lines[k].text), lines[k].text};
        out.push_back({static_cast<uint32_t>(lines[k].address), r});
    }
    return out;
}

}  // namespace opforge::workbench
