#include "consumer/compare/accepted_differences.h"

#include <algorithm>
#include <cctype>
#include <iterator>
#include <set>
#include <string>

#include "base/diagnostics.h"
#include "consumer/compare/normalizer.h"
#include "consumer/compare/byte_strings.h"

namespace opforge::workbench {

namespace {

using K = DiffKind;

// The ModR/M byte of the string, after its prefixes and opcode bytes.
int modrm_of(const Difference& d) {
    size_t i = leading_prefixes(d.bytes).size();
    if (i < d.bytes.size() && d.bytes[i] == 0x0F) ++i;
    return i + 1 < d.bytes.size() ? d.bytes[i + 1] : -1;
}

bool register_form(const Difference& d) { return modrm_of(d) >= 0xC0; }
bool memory_form(const Difference& d) { return modrm_of(d) >= 0 && modrm_of(d) < 0xC0; }
bool modrm_form(const Difference& d) { return modrm_of(d) >= 0; }
bool reg_field_nonzero(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) != 0; }
bool reg_field_cs(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) == 0x08; }
bool reg_field_no_cr(const Difference& d) {
    int reg = modrm_of(d) >> 3 & 7;
    return modrm_of(d) >= 0 && (reg == 1 || reg >= 5);
}
bool no_segment_register(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) >= 0x30; }
bool reg_field_1(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) == 0x08; }

// The opcode byte after the prefixes (and after 0Fh for a two-byte opcode), and the
// byte after it, or -1.
int opcode_of(const Difference& d) {
    size_t i = leading_prefixes(d.bytes).size();
    if (i < d.bytes.size() && d.bytes[i] == 0x0F) ++i;
    return i < d.bytes.size() ? d.bytes[i] : -1;
}

// /6 of the shift group (C0h, C1h, D0h to D3h): the undocumented alias of shl.
bool shift_alias(const Difference& d) {
    int opcode = opcode_of(d);
    return (opcode == 0xC0 || opcode == 0xC1 || (opcode >= 0xD0 && opcode <= 0xD3)) && modrm_of(d) >= 0 &&
           (modrm_of(d) & 0x38) == 0x30;
}

// The undocumented register forms of the coprocessor that alias a documented one:
// D9h D8h-DFh (fstp), DCh D0h-DFh (fcom, fcomp), DDh C8h-CFh (fxch), DEh D0h-D7h
// (fcomp), DFh C8h-DFh (fxch, fstp).
bool x87_register_alias(const Difference& d) {
    size_t i = leading_prefixes(d.bytes).size();
    if (i + 1 >= d.bytes.size()) return false;
    const int escape = d.bytes[i], r = d.bytes[i + 1];
    return (escape == 0xD9 && r >= 0xD8 && r <= 0xDF) || (escape == 0xDC && r >= 0xD0 && r <= 0xDF) ||
           (escape == 0xDD && r >= 0xC8 && r <= 0xCF) || (escape == 0xDE && r >= 0xD0 && r <= 0xD7) ||
           (escape == 0xDF && r >= 0xC8 && r <= 0xDF);
}

// LOCK is legal only before these, with a memory destination; before anything
// else the processor raises an invalid-opcode fault.
bool lock_not_allowed(const Difference& d) {
    static const std::set<std::string> lockable = {"add", "adc", "and", "btc",  "btr",     "bts",
                                                   "cmpxchg", "cmpxchg8b", "dec", "inc", "neg", "not",
                                                   "or",  "sbb", "sub", "xor",  "xadd",    "xchg"};
    Canonical c = normalize(d.theirs.text, sizes_of(d.bytes.data(), d.bytes.size()));
    bool memory_destination = !c.operands.empty() && c.operands[0].kind == Operand::mem;
    bool xchg_memory = c.mnemonic == "xchg" && c.operands.size() == 2 && c.operands[1].kind == Operand::mem;
    return !lockable.count(c.mnemonic) || !(memory_destination || xchg_memory);
}

// Whether our text, with its displacements or its immediates cut to 16 bits, is
// theirs: Zydis and Capstone cut a 32-bit displacement without base register,
// and a jump target under 66h, to 16 bits in 16-bit code. A tool that cuts the
// target shows no 32-bit operand size either.
bool cut_to_16_bits(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical theirs = normalize(d.theirs.text, sizes);
    for (Operand::Kind kind : {Operand::mem, Operand::imm}) {
        Canonical ours = normalize(d.ours.text, sizes);
        if (kind == Operand::imm && !theirs.operand32) ours.operand32 = false;
        for (Operand& op : ours.operands)
            if (op.kind == kind) op.value &= 0xFFFF;
        if (same_instruction(ours, theirs)) return true;
    }
    return false;
}

// Whether theirs is ours without the segment override of its memory operand.
bool memory_segment_left_out(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    for (Operand& op : ours.operands) op.segment.clear();
    return same_instruction(ours, theirs);
}

// Whether the two texts differ only in the width of a general register: one names
// the 32-bit register where the other names its 16-bit half.
bool register_width_only(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    for (Canonical* c : {&ours, &theirs})
        for (Operand& op : c->operands)
            if (op.kind == Operand::reg && op.name.size() == 2 && op.name[1] != 's' && op.name[1] != 'l' &&
                op.name[1] != 'h')
                op.name = "e" + op.name;
    return same_instruction(ours, theirs);
}

// Takes the segment prefixes out of a canonical form, keeping lock and the repeats.
void drop_segments(Canonical& c) {
    std::erase_if(c.prefixes, [](const std::string& p) { return p != "lock" && p != "rep" && p != "repne"; });
}

// Whether the texts differ only in what they show of 66h (operand32) or of 67h on
// a string instruction (address32), and which side shows it.
enum class Shown { by_us, by_them };
enum class Segment { compared, ignored };
bool only_prefix_shown(const Difference& d, bool Canonical::*field, Shown who, Segment segment = Segment::compared) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    if (ours.*field == theirs.*field || (ours.*field) != (who == Shown::by_us)) return false;
    ours.*field = theirs.*field;
    if (segment == Segment::ignored)
        drop_segments(ours);
    return same_instruction(ours, theirs);
}
bool operand_size_left_out(const Difference& d) { return only_prefix_shown(d, &Canonical::operand32, Shown::by_us); }
bool operand_size_of_no_effect(const Difference& d) {
    return only_prefix_shown(d, &Canonical::operand32, Shown::by_them);
}
// Zydis and Capstone leave out a string source's segment as well (the rows below),
// so under 67h a string instruction of theirs may lack both.
bool address_size_left_out(const Difference& d) {
    return only_prefix_shown(d, &Canonical::address32, Shown::by_us) ||
           only_prefix_shown(d, &Canonical::address32, Shown::by_us, Segment::ignored);
}

// Whether theirs is ours without the segment prefix of a string instruction.
bool string_segment_left_out(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    drop_segments(ours);
    return same_instruction(ours, theirs);
}

bool repne_left_out(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    std::erase(ours.prefixes, "repne");
    return same_instruction(ours, theirs);
}

// Whether the tool shows the instruction after a WAIT under its no-wait name: a
// WAIT-form name (fstcw for fnstcw ...) would be a WAIT alternate the tables lack.
bool not_a_wait_form(const Difference& d) {
    static const std::set<std::string> wait_forms = {"finit",  "fclex", "fstcw", "fstsw", "fstenv",
                                                     "fsave",  "feni",  "fdisi", "fsetpm"};
    Canonical c = normalize(d.theirs.text, sizes_of(d.bytes.data(), d.bytes.size()));
    return !wait_forms.count(c.mnemonic);
}

// Where a level differs: Zydis says the 8086, or ours is the later one.
bool zydis_says_8086(const Difference& d) { return d.theirs.level == 0 && d.ours.level > 0; }
bool ours_above(const Difference& d) { return d.ours.level > d.theirs.level; }

// Whether 8Fh begins an XOP prefix of later AMD processors: its map field (the
// low five bits of the byte after it) is 8 or more. Such a byte has a reg field
// of 1 or 5, so it can never be pop r/m (8Fh /0).
bool xop_prefix(const Difference& d) {
    size_t i = leading_prefixes(d.bytes).size();
    return i + 1 < d.bytes.size() && d.bytes[i] == 0x8F && (d.bytes[i + 1] & 0x1F) >= 8;
}

// Whether a prefix stands before the WAIT, or begins the instruction after it: the
// disassembler then shows the WAIT by itself (the prefix before it belongs to the
// WAIT; one after it to the next instruction).
bool prefix_at_wait(const Difference& d) {
    size_t i = leading_prefixes(d.bytes).size();
    return i > 0 || (i + 1 < d.bytes.size() && is_prefix(d.bytes[i + 1]));
}

// Whether theirs addresses the memory operand through the segment of a prefix
// that another segment prefix after it overrides: the processor takes the last.
bool earlier_segment_shown(const Difference& d) {
    static const char* const names[] = {"es", "cs", "ss", "ds", "fs", "gs"};
    static const uint8_t bytes[] = {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65};
    std::vector<uint8_t> prefixes = leading_prefixes(d.bytes);
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical theirs = normalize(d.theirs.text, sizes);
    bool later = false;
    for (auto p = prefixes.rbegin(); p != prefixes.rend(); ++p) {
        const uint8_t* at = std::find(std::begin(bytes), std::end(bytes), *p);
        if (at == std::end(bytes)) continue;
        if (later) {
            Canonical ours = normalize(d.ours.text, sizes);
            for (Operand& op : ours.operands)
                if (op.kind == Operand::mem) op.segment = names[at - bytes];
            if (same_instruction(ours, theirs)) return true;
        }
        later = true;
    }
    return false;
}

// Whether the string carries both F2h and F3h and theirs shows both where ours
// shows only the last, the one the processor acts on.
bool both_repeats_shown(const Difference& d) {
    std::vector<uint8_t> prefixes = leading_prefixes(d.bytes);
    auto last = std::find_if(prefixes.rbegin(), prefixes.rend(), [](uint8_t b) { return b == 0xF2 || b == 0xF3; });
    if (last == prefixes.rend() || std::count(prefixes.begin(), prefixes.end(), *last == 0xF2 ? 0xF3 : 0xF2) == 0)
        return false;
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    std::erase(theirs.prefixes, *last == 0xF2 ? "rep" : "repne");
    return same_instruction(ours, theirs);
}

// Whether two decoded records differ in the segment of a memory operand alone; the
// detail reads "operand 2: es:[bx+0x0] / ds:[bx+0x0]".
bool record_segment_only(const Difference& d) {
    size_t colon = d.detail.find(": "), slash = d.detail.find(" / ");
    if (colon == std::string::npos || slash == std::string::npos) return false;
    auto address = [](const std::string& side) {
        size_t at = side.find(":[");
        return at == std::string::npos ? std::string() : side.substr(at);
    };
    std::string ours = address(d.detail.substr(colon + 2, slash - colon - 2)), theirs = address(d.detail.substr(slash + 3));
    return !ours.empty() && ours == theirs;
}

// Whether the two agree, or agree once the displacements of ours are cut to 16
// bits, as Zydis cuts a disp32 without base register (see cut_to_16_bits).
bool same_but_for_a_cut(Canonical ours, const Canonical& theirs) {
    if (same_instruction(ours, theirs)) return true;
    for (Operand& op : ours.operands)
        if (op.kind == Operand::mem) op.value &= 0xFFFF;
    return same_instruction(ours, theirs);
}

// Whether theirs is ours with one operand more at the end: the register of nop
// r/m's reg field, which Zydis and Capstone show.
bool last_operand_added(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    if (theirs.operands.size() != ours.operands.size() + 1) return false;
    theirs.operands.pop_back();
    return same_but_for_a_cut(ours, theirs);
}

// Whether ud0 or ud1 (0Fh FFh, 0Fh B9h) is read with 32-bit registers whatever
// the prefixes, as the Intel manuals write them, where the tables give them the
// operand size as to any reg,r/m instruction: the texts agree once every register
// and memory operand of both is made 32-bit.
bool ud_operand_size(const Difference& d) {
    if (opcode_of(d) != 0xB9 && opcode_of(d) != 0xFF) return false;
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    for (Canonical* c : {&ours, &theirs})
        for (Operand& op : c->operands) {
            if (op.kind == Operand::reg && op.name.size() == 2) op.name = "e" + op.name;
            if (op.kind == Operand::mem && op.size == 2) op.size = 4;
        }
    return same_but_for_a_cut(ours, theirs);
}

// Whether the texts agree in the common form, which writes the operands of xchg in
// one order and the st(0) a coprocessor comparison may leave out.
bool texts_agree(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    return same_instruction(normalize(d.ours.text, sizes), normalize(d.theirs.text, sizes));
}

const std::vector<AcceptedDecoding> ROWS = {
    {NDISASM, K::omitted, "8C", "8C", 0, "", "segment registers 6 and 7 do not exist", no_segment_register},
    {NDISASM, K::omitted, "8E", "8E", 0, "", "segment registers 6 and 7 do not exist", no_segment_register},
    {EVERY_TOOL, K::omitted, "00", "FF", 0xF0, "",
     "LOCK before an instruction that takes none raises an invalid-opcode fault; objdump, ndisasm and Capstone "
     "show it",
     lock_not_allowed},

    // Spellings and habits of the other tools.
    {OBJDUMP | NDISASM, K::text, "90", "90", 0, "xchg",
     "90h is nop under 66h and 67h too; objdump and ndisasm show xchg eax,eax or xchg ax,ax"},
    {EVERY_TOOL, K::text, "90", "90", 0xF3, "pause",
     "pause is rep nop, a hint of the Pentium 4; the processors of the tables run it as nop"},
    {OBJDUMP | ZYDIS, K::text, "FF /2", "FF /5", 0x3E, "notrack",
     "3Eh before an indirect jump or call is read as the notrack hint of a later extension, not as ds",
     memory_segment_left_out},
    {OBJDUMP, K::text, "FF /2", "FF /5", 0x3E, "notrack",
     "objdump reads a last 3Eh as the notrack hint and takes the segment of an earlier override; the processor "
     "takes the last, ds",
     earlier_segment_shown},
    {ZYDIS | CAPSTONE, K::extra, "0F 20", "0F 22", 0, "",
     "cr1 and cr5 to cr7 do not exist; objdump and ndisasm show them, as the tables do", reg_field_no_cr},
    {NDISASM, K::omitted, "0F 36", "0F 3D", 0, "", "Cyrix opcodes (rdshr, cpu_write ...) that ndisasm knows"},
    {NDISASM, K::extra, "82", "82", 0, "", "ndisasm does not know 82h, the 8086's second encoding of the 80h group"},
    {ZYDIS | CAPSTONE, K::text, "00", "FF", 0x66, "",
     "Zydis and Capstone do not show the 32-bit operand size of 66h where no operand shows it (call dword, "
     "jmp dword, je dword, loop dword, pushd 5, enterd, leaved, lgdtd, fnsaved, far fword seg:ofs)",
     operand_size_left_out},
    {NDISASM, K::text, "00", "FF", 0x66, "o32",
     "ndisasm writes o32 for such a 66h as it does for one that changes nothing, so the common form drops it",
     operand_size_left_out},
    {OBJDUMP, K::text, "00", "FF", 0x66, "",
     "objdump writes the d of calld and jmpd, but not for the short jumps, the 386's near jcc, loop, jcxz, "
     "pushd es and the direct far pointer, whose 66h keeps a 32-bit instruction pointer or operand",
     operand_size_left_out},
    {OBJDUMP, K::text, "0F 01 /0", "0F 01 /1", 0x66, "",
     "sgdt and sidt store the limit and the 32-bit base whatever the operand size (the Intel manuals, for the 386 "
     "and later); objdump writes the d of a 66h that changes nothing here",
     operand_size_of_no_effect},
    {ZYDIS | CAPSTONE | NDISASM, K::text, "6C", "D7", 0x67, "",
     "the tool writes a string instruction or xlat under 67h without the ESI, EDI or EBX it addresses through",
     address_size_left_out},
    {NDISASM, K::text, "0F 02", "0F 03", 0x66, "",
     "ndisasm names the word that lar and lsl read of a 32-bit source register; the Intel manuals write "
     "r32,r32/m16, as the other tools do",
     register_width_only},
    {ZYDIS, K::text, "8E", "8E", 0x66, "",
     "Zydis names the word that a move to a segment register reads; objdump, ndisasm and Capstone name "
     "the 32-bit register under 66h, as the disassembler does, so that the line assembles back with its 66h",
     register_width_only},
    {OBJDUMP, K::length, "9B", "9B", 0, "",
     "objdump takes WAIT into the coprocessor instruction after it and shows that one", not_a_wait_form},
    {OBJDUMP, K::extra, "9B", "9B", 0, "(bad)", "objdump takes WAIT into an undecodable instruction after it"},
    {OBJDUMP, K::extra, "0F 00", "0F FF", 0x66, "(bad)",
     "objdump reads 66h before some 0Fh opcodes as the mandatory prefix of a later instruction and finds none"},
    {OBJDUMP, K::extra, "0F 00", "0F FF", 0xF2, "(bad)",
     "objdump reads F2h before some 0Fh opcodes as the mandatory prefix of a later instruction and finds none"},
    {EVERY_TOOL, K::omitted, "8F /1", "8F /7", 0, "",
     "8Fh with a map field of 8 or more is the XOP prefix of later AMD processors (vpshlw, vpcmov ...); "
     "the processors of the tables know 8Fh /0 alone",
     xop_prefix},
    {EVERY_TOOL, K::text, "0F BC", "0F BD", 0xF3, "zcnt",
     "F3h 0Fh BCh and BDh are tzcnt and lzcnt of later processors; earlier ones ignore the prefix and run bsf "
     "and bsr"},
    {OBJDUMP, K::text, "6C", "AF", 0, "",
     "objdump writes both F2h and F3h before a string instruction; the processor acts on the last, which "
     "the disassembler and Zydis show alone",
     both_repeats_shown},
    {OBJDUMP | NDISASM, K::length, "9B", "9B", 0, "",
     "objdump and ndisasm take WAIT into the coprocessor instruction after it even where a prefix stands before "
     "the WAIT "
     "(it acts on the WAIT, not on the instruction after it) or after it (it begins the next instruction)",
     prefix_at_wait},
    {OBJDUMP | NDISASM, K::text, "0F 09", "0F 09", 0xF3, "wbnoinvd",
     "F3h 0Fh 09h is wbnoinvd of later processors; earlier ones ignore the prefix and run wbinvd"},
    {ZYDIS | CAPSTONE, K::length, "9B", "9B", 0, "",
     "Zydis and Capstone read WAIT as an instruction of its own, never as the WAIT form of the next"},
    {NDISASM, K::length, "9B", "9B", 0, "wait", "ndisasm reads WAIT as a prefix of the instruction after it"},
    {ZYDIS | CAPSTONE, K::text, "00", "FF", 0, "",
     "Zydis and Capstone cut a disp32 without base register, and a jump target under 66h, to 16 bits",
     cut_to_16_bits},
    {NDISASM, K::text, "70", "EB", 0x66, "", "ndisasm cuts a short jump target under 66h to 16 bits", cut_to_16_bits},
    {CAPSTONE, K::text, "E8", "E9", 0x66, "", "Capstone 4 gets the target of a rel32 call or jump wrong in 16-bit code"},
    {ZYDIS, K::text, "8D", "8D", 0, "", "Zydis leaves out a segment override of lea, which computes the offset only",
     memory_segment_left_out},
    {CAPSTONE, K::text, "0F 03", "0F 03", 0x66, "dword", "Capstone gives lsl a doubleword source in memory"},
    {ZYDIS | CAPSTONE, K::text, "E0", "E2", 0x67, "loop", "Zydis and Capstone do not write the d of loopd"},
    {ZYDIS | CAPSTONE, K::text, "C2", "C3", 0x66, "ret", "Zydis and Capstone write retd as ret"},
    {ZYDIS | CAPSTONE, K::text, "CA", "CB", 0x66, "ret", "Zydis and Capstone write retfd as retf"},
    {ZYDIS | CAPSTONE, K::text, "6E", "6F", 0, "", "Zydis and Capstone leave out the segment of a string source",
     string_segment_left_out},
    {ZYDIS | CAPSTONE, K::text, "A4", "A7", 0, "", "Zydis leaves out the segment of a string source",
     string_segment_left_out},
    {ZYDIS | CAPSTONE, K::text, "AC", "AD", 0, "", "Zydis leaves out the segment of a string source",
     string_segment_left_out},
    {ZYDIS | CAPSTONE, K::text, "D7", "D7", 0, "", "Zydis and Capstone leave out the segment of xlat",
     string_segment_left_out},
    {CAPSTONE, K::text, "A4", "A7", 0xF2, "", "Capstone leaves out repne before movs and cmps", repne_left_out},
    {ZYDIS, K::level, "E3", "E3", 0, "jcxz", "Zydis files the 8086's jcxz with jecxz under the 386"},
    {ZYDIS, K::level, "0F 00", "0F FF", 0, "",
     "Zydis files two-byte opcodes of the 386 (the near jcc, imul r,r/m, moves to and from control and debug "
     "registers, push and pop of fs and gs) under its 8086 set; the 8086 had no two-byte opcode",
     zydis_says_8086},
    {ZYDIS, K::level, "0F A2", "0F A2", 0, "",
     "cpuid came with late 486 steppings, Zydis's 486 set; the Intel manuals list it from the Pentium, which "
     "every processor of that level has",
     ours_above},
    {ZYDIS, K::level, "0F AA", "0F AA", 0, "",
     "rsm came with the system management mode of the 386SL and 486SL, Zydis's 486 set; every processor has "
     "it from the Pentium on",
     ours_above},

    // Where Zydis's decoded instruction holds its operands otherwise than the record.
    {ZYDIS, K::record, "8D", "8D", 0, "",
     "lea computes the offset alone; Zydis gives its address the default segment whatever the override",
     record_segment_only},
    {ZYDIS, K::record, "FF /2", "FF /5", 0x3E, "notrack",
     "Zydis reads 3Eh before an indirect jump or call as the notrack hint, not as ds", record_segment_only},
    {ZYDIS, K::record, "CC", "CC", 0, "int3", "Zydis's int3 has no operand; the record holds the 3 of int 3"},
    {ZYDIS, K::record, "91", "97", 0, "",
     "Zydis holds the register of xchg's opcode first and ax second; the record ax first", texts_agree},
    {ZYDIS, K::record, "DD E0", "DD EF", 0, "",
     "Zydis holds the st0 that fucom and fucomp compare with as an operand; the record st(i) alone", texts_agree},
    {ZYDIS, K::record, "8E", "8E", 0x66, "",
     "Zydis holds the word that a move to a segment register reads; the record the 32-bit register, as the "
     "text names it under 66h",
     register_width_only},
    {CAPSTONE, K::text, "98", "99", 0, "", "Capstone 4 names cbw and cwd by their 32-bit forms without 66h"},
    {CAPSTONE, K::text, "C8", "C8", 0, "-", "Capstone sign-extends the nesting level of enter"},
    {CAPSTONE, K::text, "DD /7", "DD /7", 0, "dword", "Capstone gives fnstsw m16 a doubleword"},
    {ZYDIS | CAPSTONE | NDISASM, K::extra, "0F 24", "0F 24", 0, "", "test registers: 386 and 486 only"},
    {ZYDIS | CAPSTONE | NDISASM, K::extra, "0F 26", "0F 26", 0, "", "test registers: 386 and 486 only"},
    {ZYDIS | CAPSTONE, K::extra, "8E", "8E", 0, "", "mov cs,r/m: the 8086 runs it, later processors fault",
     reg_field_cs},
    {NDISASM, K::extra, "0F 20", "0F 26", 0, "",
     "ndisasm wants mod 3 for moves to and from control, debug and test registers; the 386 ignores mod",
     memory_form},
    {NDISASM, K::extra, "0F 90", "0F 9F", 0, "", "ndisasm wants reg field 0 in setcc; processors ignore it",
     reg_field_nonzero},
    {NDISASM, K::extra, "0F B7", "0F B7", 0, "", "ndisasm does not know movzx of a word into a word register"},
    {NDISASM, K::extra, "0F BF", "0F BF", 0, "", "ndisasm does not know movsx of a word into a word register"},
    {NDISASM, K::extra, "0F C8", "0F CF", 0, "", "ndisasm does not know bswap of a word register"},

    // Undocumented forms that the processors of the tables run, and forms that came
    // into the manuals late, which some tools do not know or read otherwise.
    {NDISASM, K::extra, "C0 /6", "D3 /6", 0, "",
     "ndisasm does not know /6 of the shift group, the undocumented alias of shl (/4)", shift_alias},
    {NDISASM, K::extra, "F6 /1", "F7 /1", 0, "", "ndisasm does not know /1 of test, the undocumented alias of /0",
     reg_field_1},
    {OBJDUMP, K::extra, "D6", "D6", 0, "", "objdump does not know salc, undocumented, which every x86 processor runs"},
    {ZYDIS, K::level, "F1", "F1", 0, "int1",
     "Zydis files int1 under the 8086, on which F1h is an undocumented second LOCK; int1 (icebp) came with the 386"},
    {OBJDUMP | NDISASM, K::extra, "D9 D8", "DF DF", 0, "",
     "objdump and ndisasm do not know the undocumented register forms of the coprocessor that alias fstp, fcom, "
     "fcomp and fxch",
     x87_register_alias},
    {NDISASM, K::text, "0F 19", "0F 1F", 0, "hint_nop",
     "ndisasm names the hint nops and 0Fh 1Fh with a reg field other than 0 hint_nop0 to hint_nop63"},
    {ZYDIS | CAPSTONE, K::text, "0F 19", "0F 1F", 0, "nop",
     "Zydis and Capstone write nop r/m with the register of its reg field as a second operand", last_operand_added},
    {ZYDIS, K::record, "0F 19", "0F 1F", 0, "nop",
     "Zydis holds the register of nop r/m's reg field as a second operand", last_operand_added},
    {CAPSTONE, K::extra, "0F 19", "0F 1F", 0, "", "Capstone does not know some register forms of nop r/m",
     register_form},
    {ZYDIS, K::text, "0F B9", "0F FF", 0, "",
     "Zydis gives ud0 and ud1 32-bit operands whatever the prefixes, as the Intel manuals write them; objdump, "
     "ndisasm, NASM and GNU as the operand size, as the tables do",
     ud_operand_size},
    {ZYDIS, K::record, "0F B9", "0F FF", 0, "", "Zydis holds the operands of ud0 and ud1 as 32-bit ones",
     ud_operand_size},
    {NDISASM | CAPSTONE, K::length, "0F FF", "0F FF", 0, "ud0",
     "ndisasm and Capstone read ud0 without the ModR/M byte that the Intel manuals give it"},
    {CAPSTONE, K::length, "0F B9", "0F B9", 0, "ud2b", "Capstone reads ud1 as ud2b, without its ModR/M byte"},
    {CAPSTONE, K::extra, "0F FF", "0F FF", 0, "", "Capstone does not know ud0 under 66h or 67h"},
    {ZYDIS, K::text, "0F 1E", "0F 1E", 0x66, "nop", "Zydis reads 66h 0Fh 1Eh with 16-bit operands"},
    {ZYDIS, K::record, "0F 1E", "0F 1E", 0x66, "nop", "Zydis holds the operands of 66h 0Fh 1Eh as 16-bit ones"},
};

bool in_range(const std::string& label, const AcceptedDecoding& row) {
    return label >= row.from && (label <= row.to || label.rfind(row.to, 0) == 0);
}

const AcceptedDecoding* first_row_for(const Difference& d, const std::vector<AcceptedDecoding>& rows) {
    std::string label = opcode_label(d.bytes);
    std::vector<uint8_t> prefixes = leading_prefixes(d.bytes);
    for (const AcceptedDecoding& row : rows) {
        if (row.assembling || !(row.tools & (1u << static_cast<int>(d.tool))) || row.kind != d.kind ||
            !in_range(label, row))
            continue;
        if (row.prefix && std::find(prefixes.begin(), prefixes.end(), row.prefix) == prefixes.end()) continue;
        if (!row.theirs.empty() && d.theirs.text.find(row.theirs) == std::string::npos) continue;
        if (row.applies && !row.applies(d)) continue;
        return &row;
    }
    return nullptr;
}

const AcceptedDecoding* first_omission(Tool tool, const std::string& label, const std::vector<AcceptedDecoding>& rows) {
    for (const AcceptedDecoding& row : rows)
        if (!row.assembling && (row.tools & (1u << static_cast<int>(tool))) && row.kind == K::omitted && !row.prefix &&
            !row.applies &&
            in_range(label, row))
            return &row;
    return nullptr;
}

// A position label as the accept file writes it: bytes as two hexadecimal digits
// and a reg field as /0 to /7, one blank between.
bool is_label(const std::string& label) {
    if (label.empty()) return false;
    for (size_t i = 0; i < label.size(); i += 3) {
        std::string part = label.substr(i, 2);
        bool reg = part.size() == 2 && part[0] == '/' && part[1] >= '0' && part[1] <= '7';
        bool byte = part.size() == 2 && std::isxdigit(static_cast<unsigned char>(part[0])) &&
                    std::isxdigit(static_cast<unsigned char>(part[1])) && !std::islower(static_cast<unsigned char>(part[0])) &&
                    !std::islower(static_cast<unsigned char>(part[1]));
        if (!reg && !byte) return false;
        if (i + 2 < label.size() && label[i + 2] != ' ') return false;
    }
    return true;
}

std::string trimmed(std::string_view s) {
    size_t a = s.find_first_not_of(" \t"), b = s.find_last_not_of(" \t");
    return a == std::string_view::npos ? "" : std::string(s.substr(a, b - a + 1));
}

}  // namespace

std::vector<AcceptedDecoding> read_accept_file(std::string_view text, const std::string& name) {
    std::vector<AcceptedDecoding> rows;
    int number = 0;
    for (size_t pos = 0; pos < text.size();) {
        size_t end = text.find('\n', pos);
        if (end == std::string_view::npos) end = text.size();
        std::string line = trimmed(text.substr(pos, end - pos));
        pos = end + 1;
        ++number;
        if (line.empty() || line[0] == '#') continue;
        auto fail = [&](const std::string& what) {
            throw FatalError(name + ":" + std::to_string(number) + ": " + what + "\n");
        };
        size_t colon = line.find(':');
        if (colon == std::string::npos) fail("no `:' before the reason");
        std::string range = trimmed(std::string_view(line).substr(0, colon));
        AcceptedDecoding row{EVERY_TOOL, K::omitted, "", "", 0, "", trimmed(std::string_view(line).substr(colon + 1))};
        if (row.reason.empty()) fail("no reason after the `:'");
        const std::string side = "assembling ";
        if (range.compare(0, side.size(), side) == 0) {
            row.assembling = true;
            range = trimmed(std::string_view(range).substr(side.size()));
        }
        // "register forms", "memory forms" or both, in either order; both is every
        // string with a ModR/M byte.
        bool forms[2] = {false, false};
        const std::string words[2] = {" register forms", " memory forms"};
        for (bool found = true; found;) {
            found = false;
            for (int k = 0; k < 2; ++k)
                if (range.size() > words[k].size() &&
                    range.compare(range.size() - words[k].size(), words[k].size(), words[k]) == 0) {
                    range = trimmed(std::string_view(range).substr(0, range.size() - words[k].size()));
                    forms[k] = found = true;
                }
        }
        row.applies = forms[0] && forms[1] ? modrm_form : forms[0] ? register_form : forms[1] ? memory_form : nullptr;
        size_t dots = range.find("..");
        row.from = trimmed(std::string_view(range).substr(0, dots));
        row.to = dots == std::string::npos ? row.from : trimmed(std::string_view(range).substr(dots + 2));
        for (const std::string& label : {row.from, row.to})
            if (!is_label(label))
                fail("`" + label + "' is no opcode position (write it as 0F 01 /7 or D9 E8, in capitals)");
        if (row.to < row.from) fail("the range ends before it begins");
        rows.push_back(std::move(row));
    }
    return rows;
}

const AcceptedDecoding* accepted_for(const Difference& d, const std::vector<AcceptedDecoding>& set_rows) {
    if (const AcceptedDecoding* row = first_row_for(d, ROWS)) return row;
    return first_row_for(d, set_rows);
}

const AcceptedDecoding* omission_for(Tool tool, const std::string& label, const std::vector<AcceptedDecoding>& set_rows) {
    if (const AcceptedDecoding* row = first_omission(tool, label, ROWS)) return row;
    return first_omission(tool, label, set_rows);
}

const AcceptedDecoding* accepted_assembling(const std::vector<uint8_t>& bytes,
                                            const std::vector<AcceptedDecoding>& set_rows) {
    Difference d;
    d.bytes = bytes;
    std::string label = opcode_label(bytes);
    for (const AcceptedDecoding& row : set_rows)
        if (row.assembling && in_range(label, row) && (!row.applies || row.applies(d))) return &row;
    return nullptr;
}

const std::vector<AcceptedDecoding>& common_accepted() { return ROWS; }

}  // namespace opforge::workbench
