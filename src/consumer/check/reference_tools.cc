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
    // Built on the first call and shared by later ones, since setting up decoder and formatter for
    // each string would be wasted work.
    static const Setup setup;
    ZydisDecodedInstruction instruction;
    ZydisDecodedOperand operands[ZYDIS_MAX_OPERAND_COUNT];
    Reading r;
    // Undecodable bytes are reported as one byte long.
    if (!ZYAN_SUCCESS(ZydisDecoderDecodeFull(&setup.decoder, bytes, avail, &instruction, operands))) {
        r.length = 1;
        return r;
    }
    char text[256];
    // The address lets the formatter write relative jumps as absolute targets. If formatting fails
    // the decoded length is kept, but the reading is not marked valid and has no text.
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
    // Opened once on the first call; the destructor closes the handle when the program ends.
    struct Handle {
        csh handle = 0;
        Handle() { cs_open(CS_ARCH_X86, CS_MODE_16, &handle); }
        ~Handle() { cs_close(&handle); }
    };
    static const Handle h;
    cs_insn* insn = nullptr;
    Reading r;
    // Asks for a single instruction. A result of 0 means nothing was decoded or allocated, so that
    // path has nothing to free.
    if (cs_disasm(h.handle, bytes, avail, address, 1, &insn) != 1) {
        r.length = 1;
        return r;
    }
    r.length = insn->size;
    r.valid = true;
    r.text = insn->mnemonic;
    // The space is added only before operands, so an instruction without any has no trailing
    // blank.
    if (insn->op_str[0]) r.text += std::string(" ") + insn->op_str;
    // Has to follow the copies into r, since mnemonic and op_str live inside insn.
    cs_free(insn, 1);
    return r;
}

// Enough NOPs after a string that any instruction a tool starts inside it has
// ended (none is longer than 15 bytes) before the next slot.
constexpr size_t SLOT_SLACK = 15;

// Strings of 2 and 3 bytes start at 0 and 17, and the image ends at 35. write_slots must pad by
// the same rule, or every later address is off.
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

// The image of the strings first to last, each at its offset less the first's.
void write_slots(const std::vector<std::vector<uint8_t>>& strings, size_t first, size_t last,
                 const std::filesystem::path& bin) {
    std::string image;
    for (size_t i = first; i < last; ++i) {
        image.append(reinterpret_cast<const char*>(strings[i].data()), strings[i].size());
        image.append(SLOT_SLACK, '\x90');
    }
    write_scratch_file(bin, image);
}

// Runs the tool into its listing file; a tool that does not end well is the
// check's failure.
void run_listing(const std::vector<std::string>& argv, const std::filesystem::path& listing) {
    std::string why = run_program(argv, listing);
    if (!why.empty()) tool_failed(argv[0], why, listing);
}

// Every instruction line of a listing file, read a line at a time, as parse reads
// it, given to take in order.
template <typename Take>
void for_each_listing_line(const std::filesystem::path& listing, bool (*parse)(const std::string&, ListingLine&),
                           Take take) {
    std::ifstream in(listing, std::ios::binary);
    ListingLine parsed;
    for (std::string line; std::getline(in, line);)
        if (parse(line, parsed)) take(parsed);
}

// Every instruction on one line (no continuation lines) and runs of zero bytes
// shown, the file's first byte at address base.
std::vector<std::string> objdump_arguments(const std::filesystem::path& bin, const std::string& base) {
    return {"objdump", "-D", "-b", "binary", "-m", "i8086", "-M", "intel", "-z", "--insn-width=16",
            "--adjust-vma=" + base, bin.string()};
}

void run_objdump(const std::filesystem::path& bin, const std::filesystem::path& listing) {
    run_listing(objdump_arguments(bin, "0"), listing);
}

// ndisasm: "0000001A  0FB607            movzx ax,byte [bx]", with long byte strings
// continued on lines that begin with blanks and '-'.
bool ndisasm_listing_line(const std::string& line, ListingLine& out) {
    if (line.size() < 28 || line[8] != ' ') return false;
    NumberRead address = read_number(std::string_view(line).substr(0, 8), NumberSyntax{16, false}, SIZE_MAX);
    if (address.fault != NumberRead::Fault::none) return false;
    size_t text = line.find_first_not_of(' ', line.find(' ', 10));
    if (text == std::string::npos) return false;
    out.address = static_cast<size_t>(address.value);
    out.text.assign(line, text);
    return true;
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
    // The whole text must equal the prefix: "rep" alone is invalid, "rep movsb" is not.
    for (const char* p : prefixes)
        if (text == p) return true;
    return false;
}

// The readings at the slots' offsets, from the listing's lines in order: the line
// at a slot's offset gives the text, the line after it the length.
std::vector<Reading> readings_at(const std::filesystem::path& listing, bool (*parse)(const std::string&, ListingLine&),
                                 const std::vector<size_t>& offsets, bool (*invalid)(const std::string&)) {
    std::vector<Reading> out(offsets.size());
    size_t i = 0;
    bool held = false;  // the line at offsets[i - 1], waiting for the next one
    ListingLine at_slot;
    for_each_listing_line(listing, parse, [&](const ListingLine& line) {
        if (held) {
            Reading& r = out[i - 1];
            r.length = line.address - at_slot.address;
            r.text = std::move(at_slot.text);
            r.valid = !invalid(r.text);
            held = false;
        }
        while (i < offsets.size() && offsets[i] < line.address) ++i;
        if (i < offsets.size() && offsets[i] == line.address) {
            at_slot = line;
            held = true;
            ++i;
        }
    });
    return out;
}

}  // namespace

const char* slot_tool_name(SlotTool tool) { return tool == SlotTool::objdump ? "objdump" : "ndisasm"; }

SlotRun start_slots(SlotTool tool, const std::vector<std::vector<uint8_t>>& strings, size_t first, size_t last,
                    const std::vector<size_t>& offsets, const std::filesystem::path& dir) {
    std::string name = slot_tool_name(tool);
    std::filesystem::path bin = dir / (name + ".bin");
    SlotRun run{tool, dir / (name + ".lst"),
                std::vector<size_t>(offsets.begin() + static_cast<long>(first), offsets.begin() + static_cast<long>(last)),
                {}};
    write_slots(strings, first, last, bin);
    std::string base = std::to_string(first < offsets.size() ? offsets[first] : 0);
    std::vector<std::string> argv = tool == SlotTool::objdump ? objdump_arguments(bin, base)
                                                              : std::vector<std::string>{"ndisasm", "-b", "16", "-o", base,
                                                                                         bin.string()};
    run.started = start_program(argv, run.listing);
    return run;
}

std::string wait_slots(const SlotRun& run) { return finish_program(run.started); }

std::vector<Reading> slot_readings(const SlotRun& run) {
    if (run.tool == SlotTool::objdump) return readings_at(run.listing, objdump_listing_line, run.offsets, objdump_invalid);
    return readings_at(run.listing, ndisasm_listing_line, run.offsets, ndisasm_invalid);
}

std::vector<Reading> read_slots(SlotTool tool, const std::vector<std::vector<uint8_t>>& strings, size_t first,
                                size_t last, const std::vector<size_t>& offsets, const std::filesystem::path& dir) {
    SlotRun run = start_slots(tool, strings, first, last, offsets, dir);
    std::string why = wait_slots(run);
    if (!why.empty()) tool_failed(slot_tool_name(tool), why, run.listing);
    return slot_readings(run);
}

std::vector<Reading> objdump_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir) {
    return read_slots(SlotTool::objdump, strings, 0, strings.size(), slot_offsets(strings), dir);
}

std::vector<Reading> ndisasm_read_all(const std::vector<std::vector<uint8_t>>& strings,
                                      const std::filesystem::path& dir) {
    return read_slots(SlotTool::ndisasm, strings, 0, strings.size(), slot_offsets(strings), dir);
}

std::vector<StreamReading> objdump_read_stream(const std::vector<uint8_t>& stream, const std::filesystem::path& dir) {
    std::filesystem::path bin = dir / "stream.bin", listing = dir / "stream.lst";
    write_scratch_file(bin, std::string(reinterpret_cast<const char*>(stream.data()), stream.size()));
    run_objdump(bin, listing);
    std::vector<StreamReading> out;
    bool held = false;  // the last line, waiting for the next one's address
    ListingLine last;
    auto finish = [&](size_t next) {
        if (!held) return;
        bool valid = !objdump_invalid(last.text);
        out.push_back({static_cast<uint32_t>(last.address), Reading{next - last.address, valid, std::move(last.text)}});
    };
    for_each_listing_line(listing, objdump_listing_line, [&](const ListingLine& line) {
        finish(line.address);
        last = line;
        held = true;
    });
    finish(stream.size());
    return out;
}

}  // namespace opforge::workbench
