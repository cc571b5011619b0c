/*
 * Decides whether a difference between our reading of a byte string and a reference tool's reading
 * is a known one, and finds the table row that explains it. A lookup turns the string into an
 * opcode label, walks ROWS from the top and returns the first row whose tool, kind, opcode range,
 * prefix and text fit. Where a range says too little, the row names a predicate that looks at the
 * ModR/M byte, at the tool's mnemonic, or at both texts after undoing one habit of the tool. Since
 * the first fit wins, the order of the rows decides which reason is given where ranges overlap.
 */
#include "consumer/workbench/accepted_differences.h"

#include <algorithm>
#include <iterator>
#include <set>
#include <string>

#include "consumer/workbench/normalizer.h"
#include "consumer/workbench/byte_strings.h"

namespace opforge::workbench {

namespace {

using K = DiffKind;

// The ModR/M byte of the string, after its prefixes and opcode bytes.
int modrm_of(const Difference& d) {
    // The number of prefix bytes is also the index of the first opcode byte.
    size_t i = leading_prefixes(d.bytes).size();
    if (i < d.bytes.size() && d.bytes[i] == 0x0F) ++i;
    // In 0F 20 C8 the escape moves i to 1 and the result is C8h; in 66 8E D8 the prefix puts i at
    // 1 and the result is D8h. A string that ends with its opcode gives -1. The byte after the
    // opcode is returned whether or not that opcode has a ModR/M byte, so the predicates built on
    // this make sense only in rows whose range holds opcodes that have one.
    return i + 1 < d.bytes.size() ? d.bytes[i + 1] : -1;
}

// Mod 3, with the top two bits set, selects a register, so C0h to FFh are the register forms. The
// -1 of a missing byte falls below the bound without a test of its own.
bool register_form(const Difference& d) { return modrm_of(d) >= 0xC0; }
// Here -1 needs its own test, because it is less than C0h too.
bool memory_form(const Difference& d) { return modrm_of(d) >= 0 && modrm_of(d) < 0xC0; }
// The mask 38h picks the reg field, bits 3 to 5. A missing byte is ruled out first: -1 has every
// bit set and would pass as a field of 7.
bool reg_field_nonzero(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) != 0; }
// Segment register 1 is cs. 8E C8 gives C8h & 38h = 08h and matches; 8E D8 gives 18h, which is ds,
// and does not.
bool reg_field_cs(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) == 0x08; }
bool reg_field_no_cr(const Difference& d) {
    // The shift binds tighter than the mask: C8h gives 19h and then 1, which is cr1. A missing
    // byte comes out as 7, so this value counts only together with the test for -1 below.
    int reg = modrm_of(d) >> 3 & 7;
    return modrm_of(d) >= 0 && (reg == 1 || reg >= 5);
}
// Segment registers are numbered 0 to 5, es to gs, so a masked field of 30h or 38h means number 6
// or 7.
bool no_segment_register(const Difference& d) { return modrm_of(d) >= 0 && (modrm_of(d) & 0x38) >= 0x30; }

// LOCK is legal only before these, with a memory destination; before anything
// else the processor raises an invalid-opcode fault.
bool lock_not_allowed(const Difference& d) {
    static const std::set<std::string> lockable = {"add", "adc", "and", "btc",  "btr",     "bts",
                                                   "cmpxchg", "cmpxchg8b", "dec", "inc", "neg", "not",
                                                   "or",  "sbb", "sub", "xor",  "xadd",    "xchg"};
    // The tool's text is the one to read, since this predicate serves a row of the omitted kind,
    // where the tables leave the string out.
    Canonical c = normalize(d.theirs.text, sizes_of(d.bytes.data(), d.bytes.size()));
    // The destination is the first operand: add [bx],ax passes and add ax,[bx] does not. An
    // instruction without operands has no destination and fails.
    bool memory_destination = !c.operands.empty() && c.operands[0].kind == Operand::mem;
    // xchg writes both of its operands, so memory in second place is a destination as well.
    bool xchg_memory = c.mnemonic == "xchg" && c.operands.size() == 2 && c.operands[1].kind == Operand::mem;
    // True means that LOCK is illegal here and the row applies. A legal locked form gives false,
    // so this row cannot hide one that the tables fail to decode.
    return !lockable.count(c.mnemonic) || !(memory_destination || xchg_memory);
}

// Whether our text, with its displacements or its immediates cut to 16 bits, is
// theirs: Zydis and Capstone cut a 32-bit displacement without base register,
// and a jump target under 66h, to 16 bits in 16-bit code. A tool that cuts the
// target shows no 32-bit operand size either.
bool cut_to_16_bits(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical theirs = normalize(d.theirs.text, sizes);
    // Each pass cuts one kind of operand, memory first and immediates second. A text in which the
    // tool cut both kinds matches in neither pass.
    for (Operand::Kind kind : {Operand::mem, Operand::imm}) {
        // Our text is normalized again in each pass, so the cut made to memory operands does not
        // carry over into the pass for immediates.
        Canonical ours = normalize(d.ours.text, sizes);
        // Our flag is dropped only when theirs is clear. If the tool does show a 32-bit operand
        // size, ours must show it too.
        if (kind == Operand::imm && !theirs.operand32) ours.operand32 = false;
        // A value of 12345678h becomes 5678h. Only our side is cut, so a tool that shows the full
        // value is not matched by this.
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
    // Only our side is cleared. A segment that the tool does show, the same or another, still
    // counts against the match.
    for (Operand& op : ours.operands) op.segment.clear();
    return same_instruction(ours, theirs);
}

// Whether the two texts differ only in the width of a general register: one names
// the 32-bit register where the other names its 16-bit half.
bool register_width_only(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    // Both sides are widened, so it does not matter which one names the 16-bit half: ax becomes
    // eax and si becomes esi, while eax is already three letters long and stays. The endings s, l
    // and h keep out segment registers such as ds and byte registers such as al and ah, which have
    // to match as they stand.
    for (Canonical* c : {&ours, &theirs})
        for (Operand& op : c->operands)
            if (op.kind == Operand::reg && op.name.size() == 2 && op.name[1] != 's' && op.name[1] != 'l' &&
                op.name[1] != 'h')
                op.name = "e" + op.name;
    return same_instruction(ours, theirs);
}

// Whether the texts differ only in what they show of 66h (operand32) or of 67h on
// a string instruction (address32), and which side shows it.
enum class Shown { by_us, by_them };
// The pointer to member selects the flag under test, so one body serves both prefixes.
bool only_prefix_shown(const Difference& d, bool Canonical::*field, Shown who) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    // The flags must differ, and the side whose flag is set must be the one asked for. With by_us,
    // ours set and theirs clear goes on to the comparison; ours clear and theirs set stops here.
    if (ours.*field == theirs.*field || (ours.*field) != (who == Shown::by_us)) return false;
    // With this one flag made equal, whatever else differs between the texts makes the comparison
    // fail.
    ours.*field = theirs.*field;
    return same_instruction(ours, theirs);
}
bool operand_size_left_out(const Difference& d) { return only_prefix_shown(d, &Canonical::operand32, Shown::by_us); }
// The reverse of operand_size_left_out: the tool shows a 66h that our text leaves out.
bool operand_size_of_no_effect(const Difference& d) {
    return only_prefix_shown(d, &Canonical::operand32, Shown::by_them);
}
bool address_size_left_out(const Difference& d) { return only_prefix_shown(d, &Canonical::address32, Shown::by_us); }

// Whether theirs is ours without the segment prefix of a string instruction.
bool string_segment_left_out(const Difference& d) {
    Sizes sizes = sizes_of(d.bytes.data(), d.bytes.size());
    Canonical ours = normalize(d.ours.text, sizes), theirs = normalize(d.theirs.text, sizes);
    // The segment of a string instruction is held among the prefixes and not in an operand, so it
    // is removed there, along with every entry other than the three named. Those three are still
    // compared, so a tool that also loses rep or lock is not excused.
    std::erase_if(ours.prefixes, [](const std::string& p) { return p != "lock" && p != "rep" && p != "repne"; });
    return same_instruction(ours, theirs);
}

// Whether theirs is ours without repne, as with movsb against our repne movsb. Only our list is
// changed, and the other prefixes and the operands must still agree.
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
    // False for a WAIT-form name keeps the row from applying, so a form such as fstcw that the
    // tables lack is not passed off as a habit of the tool.
    return !wait_forms.count(c.mnemonic);
}

// A row hides any later one wherever both fit. For ndisasm, an omitted 0F 38 gets the reason of
// the EVERY_TOOL row 0F 37 to 0F 3A, and the Cyrix row 0F 36 to 0F 3D further down is left with 0F
// 36 and 0F 3B to 0F 3D. A row as wide as 00 to FF needs a prefix, a text or a test to narrow it,
// or it would accept every difference of its kind for its tools.
const AcceptedDecoding ROWS[] = {
    // Opcodes the tables leave out on purpose (the list at the top of instr.set).
    {EVERY_TOOL, K::omitted, "C0 /6", "C0 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "C1 /6", "C1 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "D0 /6", "D0 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "D1 /6", "D1 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "D2 /6", "D2 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "D3 /6", "D3 /6", 0, "", "undocumented alias of shl (/4)"},
    {EVERY_TOOL, K::omitted, "F6 /1", "F6 /1", 0, "", "undocumented alias of test (/0)"},
    {EVERY_TOOL, K::omitted, "F7 /1", "F7 /1", 0, "", "undocumented alias of test (/0)"},
    {EVERY_TOOL, K::omitted, "D6", "D6", 0, "", "salc: undocumented"},
    {EVERY_TOOL, K::omitted, "F1", "F1", 0, "", "int1 (icebp): undocumented"},
    {EVERY_TOOL, K::omitted, "C6 /7", "C6 /7", 0, "", "xabort: a later extension (TSX)"},
    {EVERY_TOOL, K::omitted, "C7 /7", "C7 /7", 0, "", "xbegin: a later extension (TSX)"},
    {EVERY_TOOL, K::omitted, "C4", "C5", 0, "", "register forms of les and lds are VEX prefixes of later extensions",
     register_form},
    {EVERY_TOOL, K::omitted, "62", "62", 0, "", "register forms of bound are the EVEX prefix of later extensions",
     register_form},
    {NDISASM, K::omitted, "8C", "8C", 0, "", "segment registers 6 and 7 do not exist", no_segment_register},
    {NDISASM, K::omitted, "8E", "8E", 0, "", "segment registers 6 and 7 do not exist", no_segment_register},
    {EVERY_TOOL, K::omitted, "0F 00 /6", "0F 00 /6", 0, "", "jmpe: IA-64 processors only"},
    {EVERY_TOOL, K::omitted, "0F 01 /0", "0F 01 /3", 0, "",
     "register forms of 0Fh 01h /0 to /3 (monitor, vmcall, xgetbv ...): later extensions", register_form},
    {EVERY_TOOL, K::omitted, "0F 01 /5", "0F 01 /5", 0, "", "register forms of 0Fh 01h /5: later extensions",
     register_form},
    {EVERY_TOOL, K::omitted, "0F 01 /7", "0F 01 /7", 0, "",
     "register forms of 0Fh 01h /7 (swapgs, rdtscp ...): later extensions", register_form},
    {EVERY_TOOL, K::omitted, "0F 05", "0F 05", 0, "", "loadall of the 286 (undocumented); syscall of later AMD"},
    {EVERY_TOOL, K::omitted, "0F 07", "0F 07", 0, "", "loadall of the 386 (undocumented); sysret of later AMD"},
    {EVERY_TOOL, K::omitted, "0F 0D", "0F 0F", 0, "", "3DNow! (AMD)"},
    {EVERY_TOOL, K::omitted, "0F 10", "0F 17", 0, "", "SSE"},
    {EVERY_TOOL, K::omitted, "0F 18", "0F 1F", 0, "", "hint nops, prefetch and MPX: SSE era and later"},
    {EVERY_TOOL, K::omitted, "0F 28", "0F 2F", 0, "", "SSE"},
    {EVERY_TOOL, K::omitted, "0F 34", "0F 35", 0, "", "sysenter and sysexit: Pentium II"},
    {EVERY_TOOL, K::omitted, "0F 37", "0F 3A", 0, "", "getsec and the three-byte escapes: later extensions"},
    {EVERY_TOOL, K::omitted, "0F 50", "0F 7F", 0, "", "MMX and SSE, with vmread and vmwrite at 78h and 79h"},
    {EVERY_TOOL, K::omitted, "0F A6", "0F A7", 0, "",
     "xbts/ibts of early 386 and cmpxchg of early 486 steppings, withdrawn; VIA PadLock in the other tools"},
    {EVERY_TOOL, K::omitted, "0F AE", "0F AE", 0, "", "fxsave group: Pentium II and SSE"},
    {EVERY_TOOL, K::omitted, "0F B8", "0F B9", 0, "", "popcnt (SSE era) and ud1, documented much later"},
    {EVERY_TOOL, K::omitted, "0F C2", "0F C6", 0, "", "SSE and SSE2"},
    {EVERY_TOOL, K::omitted, "0F C7 /3", "0F C7 /7", 0, "", "xsave, rdrand and VMX: later extensions"},
    {EVERY_TOOL, K::omitted, "0F D0", "0F FF", 0, "", "MMX and SSE; ud0 at FFh, documented much later"},
    {EVERY_TOOL, K::omitted, "DB /1", "DB /1", 0, "", "fisttp: SSE3"},
    {EVERY_TOOL, K::omitted, "DD /1", "DD /1", 0, "", "fisttp: SSE3"},
    {EVERY_TOOL, K::omitted, "DF /1", "DF /1", 0, "", "fisttp: SSE3"},
    {EVERY_TOOL, K::omitted, "D9 D8", "D9 DF", 0, "", "undocumented alias of fstp st(i)"},
    {EVERY_TOOL, K::omitted, "DB E5", "DB E5", 0, "", "frstpm: 80287XL only, undocumented"},
    {EVERY_TOOL, K::omitted, "DC D0", "DC DF", 0, "", "undocumented aliases of fcom and fcomp st(i)"},
    {EVERY_TOOL, K::omitted, "DD C8", "DD CF", 0, "", "undocumented alias of fxch st(i)"},
    {EVERY_TOOL, K::omitted, "DE D0", "DE D7", 0, "", "undocumented alias of fcomp st(i)"},
    {EVERY_TOOL, K::omitted, "DF C0", "DF C7", 0, "", "ffreep: undocumented"},
    {EVERY_TOOL, K::omitted, "DF C8", "DF DF", 0, "", "undocumented aliases of fxch and fstp st(i)"},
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
    {OBJDUMP | NDISASM, K::text, "0F 09", "0F 09", 0xF3, "wbnoinvd",
     "F3h 0Fh 09h is wbnoinvd of later processors; earlier ones ignore the prefix and run wbinvd"},
    {ZYDIS | CAPSTONE, K::length, "9B", "9B", 0, "",
     "Zydis and Capstone read WAIT as an instruction of its own, never as the WAIT form of the next"},
    {NDISASM, K::length, "9B", "9B", 0, "wait", "ndisasm reads WAIT as a prefix of the instruction after it"},
    {NDISASM, K::text, "9B", "9B", 0, "wait ", "ndisasm writes WAIT as a prefix word of the instruction after it"},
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
};

// Labels are compared as strings. This follows opcode order because the bytes are two upper-case
// hex digits, and ASCII puts digits before letters and the slash of a reg field before both. So DB
// /1 sorts before DB E5, and the two-byte 0F 84 sorts below 70 and stays out of the range 70 to
// EB.
bool in_range(const std::string& label, const AcceptedDecoding& row) {
    // A longer string sorts after its own beginning, so FF /2 is greater than FF; searching for
    // row.to at position 0 alone lets it in. The lower end needs no such test, since a label that
    // begins with row.from is never less than it.
    return label >= row.from && (label <= row.to || label.rfind(row.to, 0) == 0);
}

}  // namespace

const AcceptedDecoding* accepted_for(const Difference& d) {
    // The label and the prefixes depend on the bytes alone, so they are worked out once for all
    // rows.
    std::string label = opcode_label(d.bytes);
    std::vector<uint8_t> prefixes = leading_prefixes(d.bytes);
    for (const AcceptedDecoding& row : ROWS) {
        // A tool's enum value is its bit number in the mask, as in the constants of the header, so
        // a row for OBJDUMP | NDISASM fits either of them.
        if (!(row.tools & (1u << static_cast<int>(d.tool))) || row.kind != d.kind || !in_range(label, row)) continue;
        // The byte may stand anywhere among the leading prefixes: F3 66 and 66 F3 both satisfy a
        // row that asks for F3h. A 0 skips the test.
        if (row.prefix && std::find(prefixes.begin(), prefixes.end(), row.prefix) == prefixes.end()) continue;
        // This looks for a piece of the raw text, not of the normalized one. A row that asks for
        // ret therefore also finds retf, and the space that ends the text of ndisasm's second WAIT
        // row asks for something after the word. An empty text skips the test.
        if (*row.theirs && d.theirs.text.find(row.theirs) == std::string::npos) continue;
        // The row's own test runs last because it relies on the ones before it: a ModR/M test
        // means something only once the opcode range has matched.
        if (row.applies && !row.applies(d)) continue;
        // The pointer leads into the constant table and stays valid for the whole run.
        return &row;
    }
    return nullptr;
}

// There is no byte string here, so a row that depends on one cannot be judged. D6 gives the salc
// row, but C4 gives nullptr, because its row speaks of register forms only. 0F 36 gives a row for
// ndisasm and nullptr for the other tools. The text a row asks for is not looked at; the omitted
// rows all leave it empty.
const AcceptedDecoding* omission_for(Tool tool, const std::string& label) {
    for (const AcceptedDecoding& row : ROWS)
        if ((row.tools & (1u << static_cast<int>(tool))) && row.kind == K::omitted && !row.prefix && !row.applies &&
            in_range(label, row))
            return &row;
    return nullptr;
}

// Together with accepted_end this spans the rows in table order. A pointer from accepted_for or
// omission_for lies in the same array, so subtracting this one gives the row's index.
const AcceptedDecoding* accepted_begin() { return std::begin(ROWS); }
const AcceptedDecoding* accepted_end() { return std::end(ROWS); }

}  // namespace opforge::workbench
