// The line assembler against NASM and GNU as. Every variant of the shipped mnemonic
// list gives sample lines (asm_samples.h); each is assembled by our assembler, by
// NASM and by GNU as, one run of each over all lines. The bytes must agree, or a
// row of consumer/compare/assembly_differences.h must say why they may differ; and every line we
// assemble must decode back to the same instruction.
#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <set>

#include "consumer/asm/assembler.h"
#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "support/test_support.h"
#include "consumer/compare/assembly_differences.h"
#include "consumer/workbench/sample_lines.h"
#include "x86/shipped_tables.h"
#include "consumer/check/assembler_runs.h"
#include "consumer/check/assembling_check.h"
#include "x86/objdump_runner.h"

namespace opforge::testing {

using namespace workbench;
namespace {

using consumer::Assembled;
using consumer::Refusal;

// Every sample assembled by all three, once per test program.
struct Runs {
    // The index ties everything together: ours[i] and, where an assembler ran, nasm.bytes[i] and
    // gas.bytes[i] all belong to set.samples[i].
    SampleSet set;
    std::vector<Assembled> ours;
    // Check ran before reading bytes; when the assembler is not installed, the result stays as it
    // was constructed.
    ExternalResult nasm, gas;
};

const Runs& runs() {
    // A function-local static is filled at the first call, whichever test makes it, and then kept.
    // The other tests read the same results, so none may depend on running first.
    static const Runs r = [] {
        Runs r;
        r.set = make_samples(shipped_tables());
        std::vector<ExternalLine> nasm, gas;
        for (size_t i = 0; i < r.set.samples.size(); ++i) {
            const Sample& s = r.set.samples[i];
            // The line is spelled for the same address at which it is assembled, because our
            // syntax writes a relative target as an absolute address. With two different addresses
            // the displacement would be wrong. The external batches get one line per sample, also
            // when ours refuses it, so that the indexes stay in step.
            r.ours.push_back(consumer::assemble_line(shipped_tables(), s.line(Syntax::ours, slot_address(i)),
                                                     slot_address(i), s.needs));
            nasm.push_back({s.line(Syntax::nasm, slot_address(i)), s.needs});
            gas.push_back({s.line(Syntax::gas, slot_address(i)), s.needs});
        }
        TempDir dir;
        if (have_program("nasm")) r.nasm = assemble_lines(NASM_DIALECT, nasm, dir.path);
        if (have_program("as") && have_program("ld")) r.gas = assemble_lines(GAS_DIALECT, gas, dir.path);
        return r;
    }();
    return r;
}

// Empty bytes stand for a refusal in our results, while the external results use an empty
// optional. Both overloads give the same wording, so the two sides of a report can be read against
// each other.
std::string shown(const Assembled& a) { return a.bytes.empty() ? "refused: " + a.message : hex_bytes(a.bytes); }
std::string shown(const std::optional<std::vector<uint8_t>>& b, const std::string& message) {
    return b ? hex_bytes(*b) : "refused: " + message;
}

// One line on which ours and another assembler differ, and the row that allows it.
struct Difference {
    // Index into runs().set.samples; it also gives back the slot address at which the bytes were
    // made.
    size_t sample;
    const AcceptedDifference* row = nullptr;
    std::vector<uint8_t> ours, theirs;
};

void compare_with(const char* assembler, const ExternalResult& theirs) {
    const Runs& r = runs();
    // The skip returns from this function only. The tests that call it do nothing afterwards.
    if (!theirs.ran) GTEST_SKIP() << assembler << " is not available: " << theirs.failure;
    std::vector<std::string> unexplained;
    std::vector<Difference> encodings;
    // Addresses of the table rows that some sample needed. The pointer type is void because rows
    // of two different types are collected in one set. The check at the end compares addresses, so
    // the lookups must return the rows of the tables themselves and not copies.
    std::set<const void*> used;
    for (size_t i = 0; i < r.set.samples.size(); ++i) {
        const Sample& s = r.set.samples[i];
        const Assembled& ours = r.ours[i];
        const auto& their = theirs.bytes[i];
        std::string line = s.line(Syntax::ours, slot_address(i));
        // True when exactly one side refuses. If ours is empty and theirs has bytes, this is true
        // != false; if both refuse, it is true != true and the line goes on to the next check.
        if (ours.bytes.empty() != !their) {
            // Rows are looked up by the line as spelled at address 0, so that a relative target
            // does not change with the sample's slot. The last argument tells which side refused:
            // true when it was ours.
            if (const AcceptedRefusal* row = accepted_refusal(assembler, s.line(Syntax::ours, 0), ours.bytes.empty())) {
                used.insert(row);
                continue;
            }
            unexplained.push_back(line + "  ours " + shown(ours) + "  " + assembler + " " +
                                  shown(their, theirs.messages[i]) + "  (" + s.variant + ")");
            continue;
        }
        // Both sides refuse or both give bytes at this point, so a missing result here means
        // agreement on the refusal.
        if (!their || *their == ours.bytes) continue;
        // The lookup sees both byte strings, not just the line, so a row can be tied to the way in
        // which the two encodings differ.
        const AcceptedDifference* row = accepted_bytes(assembler, s.line(Syntax::ours, 0), ours.bytes, *their);
        if (!row) {
            unexplained.push_back(line + "  ours " + shown(ours) + "  " + assembler + " " + hex_bytes(*their) + "  (" +
                                  s.variant + ")");
            continue;
        }
        used.insert(row);
        // A row without decodes_alike explains the difference by itself; the others must still be
        // proved by decoding both encodings below.
        if (row->decodes_alike) encodings.push_back({i, row, ours.bytes, *their});
    }
    // Both encodings of an accepted difference must be one instruction to our decoder
    // and to objdump.
    std::vector<std::vector<uint8_t>> strings;
    // Both strings are decoded at the address they were assembled for, so that relative targets
    // give the same text. The lengths are compared too: a decoder that stopped early could show
    // the same text and leave bytes over.
    for (const Difference& d : encodings) {
        uint32_t at = slot_address(d.sample);
        consumer::Instruction a = consumer::decode_instruction(shipped_tables(), d.ours.data(), d.ours.size(), at);
        consumer::Instruction b = consumer::decode_instruction(shipped_tables(), d.theirs.data(), d.theirs.size(), at);
        if (a.text != b.text || a.length != d.ours.size() || b.length != d.theirs.size())
            unexplained.push_back(r.set.samples[d.sample].line(Syntax::ours, at) + "  our decoder shows ours as `" +
                                  a.text + "' and " + assembler + "'s as `" + b.text + "'");
        // The strings go in pairs: difference k has ours at 2k and theirs at 2k + 1, so the second
        // difference is found at 2 and 3.
        strings.push_back(d.ours);
        strings.push_back(d.theirs);
    }
    if (!encodings.empty() && have_program("objdump")) {
        TempDir dir;
        std::vector<std::string> texts = disassemble_slots(strings, dir.path);
        // The loop reads two texts for each difference and relies on one text having come back for
        // each string.
        ASSERT_EQ(texts.size(), strings.size());
        for (size_t k = 0; k < encodings.size(); ++k)
            if (texts[2 * k] != texts[2 * k + 1])
                unexplained.push_back(r.set.samples[encodings[k].sample].line(Syntax::ours, 0) + "  objdump shows ours as `" +
                                      texts[2 * k] + "' and " + assembler + "'s as `" + texts[2 * k + 1] + "'");
    }
    std::string report;
    // The listing stops at 60 lines to keep a broad failure readable; the message still gives the
    // full count.
    for (size_t k = 0; k < unexplained.size() && k < 60; ++k) report += "  " + unexplained[k] + "\n";
    EXPECT_TRUE(unexplained.empty()) << unexplained.size() << " of " << r.set.samples.size()
                                     << " sample lines differ from " << assembler << " with no row to explain it:\n"
                                     << report;
    // The reverse check: a row that no sample needed fails the test, so the tables cannot keep
    // exceptions that have lost their cause. Rows for the other assembler are passed over, since
    // this run could not have used them.
    for (const AcceptedDifference& row : accepted_differences()) {
        if (std::string(row.assembler) == assembler) {
            EXPECT_TRUE(used.count(&row)) << "no sample line needs the row: " << row.why;
        }
    }
    for (const AcceptedRefusal& row : accepted_refusals()) {
        if (std::string(row.assembler) == assembler) {
            EXPECT_TRUE(used.count(&row)) << "no sample line needs the row: " << row.why;
        }
    }
}

// The name does more than label the report: it selects the rows of the accepted tables, so it must
// be spelled as their assembler field spells it.
TEST(AsmRoundTrip, SampleLinesGiveTheBytesOfNasm) { compare_with("nasm", runs().nasm); }

TEST(AsmRoundTrip, SampleLinesGiveTheBytesOfGnuAs) { compare_with("as", runs().gas); }

TEST(AsmRoundTrip, AssembledLinesDecodeBackToTheSameInstruction) {
    const Runs& r = runs();
    std::vector<std::string> faults;
    std::set<const DecodedAlias*> used;
    for (size_t i = 0; i < r.set.samples.size(); ++i) {
        const Assembled& ours = r.ours[i];
        // A refused line has no bytes to decode; whether the refusal is right is judged by the
        // comparisons with NASM and GNU as.
        if (ours.bytes.empty()) continue;
        const Sample& s = r.set.samples[i];
        uint32_t at = slot_address(i);
        std::string line = s.line(Syntax::ours, at);
        // Reset for each line, so a row found for one sample is not counted again for the next.
        const DecodedAlias* alias = nullptr;
        std::string fault = round_trip_fault(shipped_tables(), line, ours.bytes, at, &alias);
        // The row counts as used even when the line still has a fault, so one broken line does not
        // also report its row as unneeded.
        if (alias) used.insert(alias);
        if (!fault.empty()) faults.push_back(line + "  " + hex_bytes(ours.bytes) + "  " + fault);
    }
    std::string report;
    for (size_t k = 0; k < faults.size() && k < 60; ++k) report += "  " + faults[k] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " lines do not come back:\n" << report;
    // As with the accepted differences, an alias row that no sample line reaches is reported.
    for (const DecodedAlias& row : decoded_aliases()) {
        EXPECT_TRUE(used.count(&row)) << "no sample line needs the row: " << row.why;
    }
}

// A variant of level N is refused under level N-1, by ours and by NASM. Only the
// lines whose operands need no later processor than the variant are tried.
TEST(AsmCpuLevels, VariantsAreRefusedOneLevelBelowTheirOwn) {
    const Runs& r = runs();
    std::vector<size_t> tried;
    std::vector<ExternalLine> nasm;
    std::vector<std::string> faults;
    for (size_t i = 0; i < r.set.samples.size(); ++i) {
        const Sample& s = r.set.samples[i];
        // Level 0 has no level below it. When needs is above level, an operand asks for the later
        // processor: a level 1 variant with an FS operand needs 3, and its refusal under level 0
        // would say nothing about the variant. A line that ours refuses anyway proves nothing
        // either.
        if (s.level == 0 || s.needs != s.level || r.ours[i].bytes.empty()) continue;
        // The slot is the line's place in the NASM batch, not its sample number. When NASM does
        // not get the line, the next candidate takes the same slot, so the batch has no holes.
        uint32_t at = slot_address(tried.size());
        std::string line = s.line(Syntax::ours, at);
        // A refusal alone is not enough below: it must be for the processor level, so a line lost
        // to a syntax or operand error counts as a fault.
        Assembled below = consumer::assemble_line(shipped_tables(), line, at, s.level - 1);
        if (below.refusal != Refusal::needs_newer_cpu)
            faults.push_back(line + "  under " + opforge::cpu_name(s.level - 1) + ": " + shown(below));
        // NASM must have taken the line at its own level; otherwise its refusal one level lower
        // would show nothing. Both lists grow together, so tried[k] is the sample behind batch
        // line k.
        if (r.nasm.ran && r.nasm.bytes[i]) {
            nasm.push_back({s.line(Syntax::nasm, at), s.level - 1});
            tried.push_back(i);
        }
    }
    if (r.nasm.ran) {
        TempDir dir;
        ExternalResult lower = assemble_lines(NASM_DIALECT, nasm, dir.path);
        ASSERT_TRUE(lower.ran) << lower.failure;
        std::set<const AcceptedLevel*> used;
        for (size_t k = 0; k < tried.size(); ++k) {
            const Sample& s = r.set.samples[tried[k]];
            // NASM refusing the line is the expected result. Only lines it still takes need a row
            // or become faults.
            if (!lower.bytes[k]) continue;
            std::string line = s.line(Syntax::ours, 0);
            if (const AcceptedLevel* row = accepted_level(line)) {
                used.insert(row);
                continue;
            }
            faults.push_back(s.line(Syntax::ours, slot_address(k)) + "  NASM takes it under CPU " +
                                 nasm_cpu(s.level - 1) + ": " + hex_bytes(*lower.bytes[k]));
        }
        // This stays inside the NASM branch, because without a NASM run every row would look
        // unused.
        for (const AcceptedLevel& l : accepted_levels())
            EXPECT_TRUE(used.count(&l)) << "no sample line needs the row: " << l.why;
    }
    std::string report;
    for (size_t k = 0; k < faults.size() && k < 60; ++k) report += "  " + faults[k] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " lines are not refused one level below:\n" << report;
}

// LOCK before every sample whose first operand is in memory: ours takes it exactly
// on the variants marked lockable, as GNU as does (NASM takes a LOCK anywhere), and
// gives GNU as's bytes but for the spellings the rows of the main comparison allow
// (GNU as puts LOCK after 66h and drops default-segment overrides).
TEST(AsmLock, LockIsTakenWhereGnuAsTakesIt) {
    const Runs& r = runs();
    std::vector<size_t> tried;
    std::vector<ExternalLine> gas;
    std::vector<Assembled> ours;
    for (size_t i = 0; i < r.set.samples.size(); ++i) {
        const Sample& s = r.set.samples[i];
        // Ours must take the line without LOCK first, so that a refusal with it can be laid to the
        // prefix.
        if (s.operands.empty() || s.operands[0].kind != SampleOperand::mem || r.ours[i].bytes.empty()) continue;
        // Slots are numbered by position among the tried lines, so ours[k], gas[k] and tried[k]
        // describe the same line at the same address.
        uint32_t at = slot_address(tried.size());
        ours.push_back(consumer::assemble_line(shipped_tables(), "lock " + s.line(Syntax::ours, at), at, s.needs));
        // Ours is held to the level the sample needs, while GNU as gets level 6 for the whole
        // batch.
        gas.push_back({"lock " + s.line(Syntax::gas, at), 6});
        tried.push_back(i);
    }
    if (!have_program("as") || !have_program("ld")) GTEST_SKIP() << "GNU as or ld is not available";
    TempDir dir;
    ExternalResult g = assemble_lines(GAS_DIALECT, gas, dir.path);
    ASSERT_TRUE(g.ran) << g.failure;
    std::vector<std::string> faults;
    size_t locked = 0;
    for (size_t k = 0; k < tried.size(); ++k) {
        const Sample& s = r.set.samples[tried[k]];
        std::string line = "lock " + s.line(Syntax::ours, slot_address(k));
        bool taken = !ours[k].bytes.empty();
        // A bool adds as 0 or 1, so this counts the locked lines that ours took.
        locked += taken;
        // The order of the three checks matters. The first holds ours to the variant's mark and
        // demands not_lockable as the reason. The second makes sure both sides took or both
        // refused the line. Only then does the third read GNU as's bytes, which are known to exist
        // when taken is true.
        if (taken != s.lockable || (!taken && ours[k].refusal != Refusal::not_lockable))
            faults.push_back(line + "  ours " + shown(ours[k]) + (s.lockable ? "  (lockable)" : ""));
        else if (taken != g.bytes[k].has_value())
            faults.push_back(line + "  ours " + shown(ours[k]) + "  as " + shown(g.bytes[k], g.messages[k]));
        else if (taken && !same_but_spelling(ours[k].bytes, *g.bytes[k]))
            faults.push_back(line + "  ours " + shown(ours[k]) + "  as " + hex_bytes(*g.bytes[k]));
    }
    // Without a floor, a sample set with no lockable lines would pass unnoticed.
    EXPECT_GT(locked, 100u);
    std::string report;
    for (size_t k = 0; k < faults.size() && k < 60; ++k) report += "  " + faults[k] + "\n";
    EXPECT_TRUE(faults.empty()) << faults.size() << " of " << tried.size() << " locked lines differ:\n" << report;
}

// Lines a real assembler refuses; ours refuses them too, for the reason given.
struct RefusedLine {
    // The same line in three spellings, since registers, overrides and numbers are written
    // differently: st(8) for ours and GNU as, st8 for NASM.
    const char* ours;
    const char* nasm;
    const char* gas;
    // What the real assemblers do with the line; the test checks these flags as well when the
    // programs are installed.
    bool nasm_refuses, gas_refuses;
    // The reason ours must give, also for rows that one of the real assemblers takes.
    Refusal refusal;
};

// The reasons differ in how far a line gets. With no_variant the operands can be read, but no form
// of the instruction takes them. With size_unknown a form exists, but inc [bx] could mean a byte
// or a word. With syntax the operand itself cannot exist: [bx+bp] adds two base registers, ESP
// cannot be scaled, and the coprocessor stack ends at st(7). In int 100h the number is one too
// large for a byte.
const RefusedLine REFUSED_LINES[] = {
    {"mov [bx],[si]", "mov [bx],[si]", "mov [bx],[si]", true, true, Refusal::no_variant},
    {"xchg [bx],[si]", "xchg [bx],[si]", "xchg [bx],[si]", true, true, Refusal::no_variant},
    {"add ax,cl", "add ax,cl", "add ax,cl", true, true, Refusal::no_variant},
    {"mov al,bx", "mov al,bx", "mov al,bx", true, true, Refusal::no_variant},
    {"imul al,bl", "imul al,bl", "imul al,bl", true, true, Refusal::no_variant},
    {"shl ax,cx", "shl ax,cx", "shl ax,cx", true, true, Refusal::no_variant},
    {"in al,bx", "in al,bx", "in al,bx", true, true, Refusal::no_variant},
    {"out dx,bl", "out dx,bl", "out dx,bl", true, true, Refusal::no_variant},
    {"push al", "push al", "push al", true, true, Refusal::no_variant},
    {"lea ax,bx", "lea ax,bx", "lea ax,bx", true, true, Refusal::no_variant},
    {"les ax,bx", "les ax,bx", "les ax,bx", true, true, Refusal::no_variant},
    {"mov es,cs", "mov es,cs", "mov es,cs", true, true, Refusal::no_variant},
    {"mov es,5", "mov es,5", "mov es,5", true, true, Refusal::no_variant},
    {"mov cr0,ax", "mov cr0,ax", "mov cr0,ax", true, true, Refusal::no_variant},
    {"fadd st(1),st(2)", "fadd st1,st2", "fadd st(1),st(2)", true, true, Refusal::no_variant},
    {"ret al", "ret al", "ret al", true, true, Refusal::no_variant},
    {"jmp al", "jmp al", "jmp al", true, true, Refusal::no_variant},
    {"aam al", "aam al", "aam al", true, true, Refusal::no_variant},
    {"push 12h,13h", "push 0x12,0x13", "push 0x12,0x13", true, true, Refusal::no_variant},
    {"add [bx],al,cl", "add [bx],al,cl", "add [bx],al,cl", true, true, Refusal::no_variant},
    {"enter 1,2,3", "enter 1,2,3", "enter 1,2,3", true, true, Refusal::no_variant},
    {"inc [bx]", "inc [bx]", "inc [bx]", true, true, Refusal::size_unknown},
    {"mov [bx],5", "mov [bx],5", "mov [bx],5", true, true, Refusal::size_unknown},
    {"push cs:[bx]", "push [cs:bx]", "push cs:[bx]", true, false, Refusal::size_unknown},
    {"lock mov ax,bx", "lock mov ax,bx", "lock mov ax,bx", false, true, Refusal::not_lockable},
    {"lock add ax,bx", "lock add ax,bx", "lock add ax,bx", false, true, Refusal::not_lockable},
    {"lock lodsb", "lock lodsb", "lock lodsb", false, true, Refusal::not_lockable},
    {"int 100h", "int 0x100", "int 0x100", false, true, Refusal::out_of_range},
    {"mov ax,[bx+bp]", "mov ax,[bx+bp]", "mov ax,[bx+bp]", true, true, Refusal::syntax},
    {"mov ax,[si+di]", "mov ax,[si+di]", "mov ax,[si+di]", true, true, Refusal::syntax},
    {"mov ax,[ax]", "mov ax,[ax]", "mov ax,[ax]", true, true, Refusal::syntax},
    {"mov ax,[esp*2]", "mov ax,[esp*2]", "mov ax,[esp*2]", true, true, Refusal::syntax},
    {"mov ax,[eax+ebx+ecx]", "mov ax,[eax+ebx+ecx]", "mov ax,[eax+ebx+ecx]", true, true, Refusal::syntax},
    {"mov ax,es:cs:[bx]", "mov ax,[es:cs:bx]", "mov ax,es:cs:[bx]", true, false, Refusal::syntax},
    {"fld st(8)", "fld st8", "fld st(8)", true, true, Refusal::syntax},
};

TEST(AsmRefusals, LinesRealAssemblersRefuseAreRefused) {
    std::vector<ExternalLine> nasm, gas;
    for (const RefusedLine& row : REFUSED_LINES) {
        nasm.push_back({row.nasm, 6});
        gas.push_back({row.gas, 6});
        // No row expects a refusal for the processor level, so ours is run at level 6, the same as
        // the other two.
        Assembled ours = consumer::assemble_line(shipped_tables(), row.ours, 0x100, 6);
        EXPECT_EQ(static_cast<int>(ours.refusal), static_cast<int>(row.refusal))
            << row.ours << ": " << shown(ours);
        // The parts of a result must agree: bytes are empty exactly when a refusal is set, and a
        // refusal brings a message.
        EXPECT_TRUE(ours.bytes.empty() == (ours.refusal != Refusal::none)) << row.ours;
        EXPECT_FALSE(ours.refusal != Refusal::none && ours.message.empty()) << row.ours << " is refused without a reason";
    }
    // The table says which real assembler refuses each line; keep it true.
    TempDir dir;
    if (have_program("nasm")) {
        ExternalResult n = assemble_lines(NASM_DIALECT, nasm, dir.path);
        ASSERT_TRUE(n.ran) << n.failure;
        // The batch was built in table order, so line i is row i.
        for (size_t i = 0; i < nasm.size(); ++i)
            EXPECT_EQ(!n.bytes[i], REFUSED_LINES[i].nasm_refuses) << "NASM on " << nasm[i].text;
    }
    if (have_program("as")) {
        ExternalResult g = assemble_lines(GAS_DIALECT, gas, dir.path);
        ASSERT_TRUE(g.ran) << g.failure;
        for (size_t i = 0; i < gas.size(); ++i)
            EXPECT_EQ(!g.bytes[i], REFUSED_LINES[i].gas_refuses) << "GNU as on " << gas[i].text;
    }
}

// Forms that programmers type and NASM takes. Ours gives NASM's bytes, or the line
// is a known limit that docs/operands.md lists.
struct TypedForm {
    // May hold @ before a signed distance, which the test replaces with an address; NASM's column
    // writes the same target with $.
    const char* ours;
    const char* nasm;
    const char* limit;  // nullptr: ours takes it; else the text under "Known limits"
};

// Where NASM has no mnemonic with a size suffix, its column says the size otherwise: pushd 5 is
// push dword 5, and popd es is o32 pop es. Far pointers in memory are named by their whole size in
// ours but by their offset in NASM: a 16:16 pointer is a dword and there plain far, a 16:32
// pointer is an fword and there far dword.
const TypedForm TYPED_FORMS[] = {
    {"retn", "retn", nullptr},
    {"retn 4", "retn 4", nullptr},
    {"retf 4", "retf 4", nullptr},
    {"int3", "int3", nullptr},
    {"int 21h", "int 0x21", nullptr},
    {"pushaw", "pushaw", nullptr},
    {"popaw", "popaw", nullptr},
    {"pushfw", "pushfw", nullptr},
    {"popfw", "popfw", nullptr},
    {"iretw", "iretw", nullptr},
    {"pushad", "pushad", nullptr},
    {"fadd", "fadd", nullptr},
    {"faddp", "faddp", nullptr},
    {"fmul", "fmul", nullptr},
    {"fsub", "fsub", nullptr},
    {"fdiv", "fdiv", nullptr},
    {"fxch", "fxch", nullptr},
    {"fcom", "fcom", nullptr},
    {"fucom", "fucom", nullptr},
    {"fwait", "fwait", nullptr},
    {"imul cx,5", "imul cx,5", nullptr},
    {"imul cx,1234h", "imul cx,0x1234", nullptr},
    {"sal ax,1", "sal ax,1", nullptr},
    {"xlatb", "xlatb", nullptr},
    {"aam", "aam", nullptr},
    {"aad", "aad", nullptr},
    {"rep movsb", "rep movsb", nullptr},
    {"repne scasb", "repne scasb", nullptr},
    {"lock add [bx],al", "lock add [bx],al", nullptr},
    {"in al,dx", "in al,dx", nullptr},
    {"out 80h,al", "out 0x80,al", nullptr},
    {"xchg ax,ax", "xchg ax,ax", nullptr},
    {"les ax,[bx]", "les ax,[bx]", nullptr},
    {"mov ax,[bx+si+12h]", "mov ax,[bx+si+0x12]", nullptr},
    {"push word 5", "push word 5", nullptr},
    {"setc al", "setc al", nullptr},
    {"fstsw ax", "fstsw ax", nullptr},
    {"cwde", "cwde", nullptr},
    {"enter 10h,0", "enter 0x10,0", nullptr},
    {"pushd 5", "push dword 5", nullptr},
    {"pushw 5", "push word 5", nullptr},
    {"popd es", "o32 pop es", nullptr},
    {"retfd 4", "o32 retf 4", nullptr},
    {"xlat", "xlatb", nullptr},
    {"cmpsd", "cmpsd", nullptr},
    {"wait", "wait", nullptr},
    {"fnstsw ax", "fnstsw ax", nullptr},
    {"fld st", "fld st0", nullptr},
    {"fxch st(1)", "fxch st1", nullptr},
    {"movsx eax,byte ptr [bx]", "movsx eax,byte [bx]", nullptr},
    {"mov ax,[es:bx]", "mov ax,[es:bx]", nullptr},
    {"es movsb", "es movsb", nullptr},
    {"lock xadd [bx],ax", "lock xadd [bx],ax", nullptr},
    {"jmp far 1234h:5678h", "jmp 0x1234:0x5678", nullptr},
    {"call far dword ptr [bx]", "call far [bx]", nullptr},
    // In 16-bit code a dword through memory is far, as MASM reads it; the near
    // 32-bit form says near. A size word on a target selects the operand size.
    {"call dword ptr [bx]", "call far [bx]", nullptr},
    {"jmp dword ptr [bx]", "jmp far [bx]", nullptr},
    {"call near dword ptr [bx]", "call dword [bx]", nullptr},
    {"jmp fword ptr [bx]", "jmp far dword [bx]", nullptr},
    {"call dword @+1b8h", "call dword $+0x1b8", nullptr},
    {"jmp dword @+1000h", "jmp dword $+0x1000", nullptr},
    {"jmp far fword 0f000h:10ebh", "jmp dword 0xf000:0x10eb", nullptr},
    {"call far dword 0f000h:10ebh", "call 0xf000:0x10eb", nullptr},
    {"mov eax,cs", "mov eax,cs", nullptr},
    {"sldt eax", "sldt eax", nullptr},
    {"smsw eax", "smsw eax", nullptr},
    {"lar eax,ecx", "lar eax,ecx", nullptr},
    {"lsl eax,word ptr [bx]", "lsl eax,word [bx]", nullptr},
    {"leaved", "o32 leave", nullptr},
    {"enterd 10h,0", "o32 enter 0x10,0", nullptr},
    {"lgdtd [bx]", "o32 lgdt [bx]", nullptr},
    {"fnsaved [bx]", "o32 fnsave [bx]", nullptr},
    // Size suffixes of push and pop, address-size suffixes of the loop family; a
    // target @+n is n bytes after the instruction's start.
    {"pushd es", "o32 push es", nullptr},
    {"popd fs", "o32 pop fs", nullptr},
    {"pushw ax", "push ax", nullptr},
    {"pushd [bx]", "push dword [bx]", nullptr},
    {"popw word ptr [bx]", "pop word [bx]", nullptr},
    {"pushd 12345678h", "push dword 0x12345678", nullptr},
    {"loopd @+3", "a32 loop $+3", nullptr},
    {"loopw @+2", "loop $+2", nullptr},
    {"looped @+3", "a32 loope $+3", nullptr},
    {"loopnzd @-7dh", "a32 loopnz $-0x7d", nullptr},
    {"jecxz @+3", "jecxz $+3", nullptr},
};

TEST(AsmTypedForms, FormsProgrammersTypeGiveNasmsBytes) {
    std::vector<ExternalLine> nasm;
    for (const TypedForm& row : TYPED_FORMS) nasm.push_back({row.nasm, 6});
    std::string docs = read_file(OPFORGE_SOURCE_DIR "/docs/operands.md");
    // When the heading is not found, find gives npos and the minimum turns it into the text's
    // length. The section is then empty, where substr with npos would throw.
    std::string limits = docs.substr(std::min(docs.size(), docs.find("## Known limits")));
    if (!have_program("nasm")) GTEST_SKIP() << "nasm is not available";
    TempDir dir;
    ExternalResult n = assemble_lines(NASM_DIALECT, nasm, dir.path);
    ASSERT_TRUE(n.ran) << n.failure;
    for (size_t i = 0; i < nasm.size(); ++i) {
        const TypedForm& row = TYPED_FORMS[i];
        // A form that NASM refuses gives nothing to compare with, so the row itself is wrong and
        // the test stops.
        ASSERT_TRUE(n.bytes[i]) << "NASM refuses " << row.nasm << ": " << n.messages[i];
        std::string line = row.ours;
        // The text after @ is a signed distance from the start of the instruction, added to the
        // line's slot address. For loopnzd @-7dh the instruction is 3 bytes long, so the
        // displacement is -7dh - 3 = -80h, the lowest a byte can hold; jecxz @+3 points just
        // behind itself and gives 0.
        size_t target = line.find('@');
        if (target != std::string::npos)
            line = line.substr(0, target) + number_text(slot_address(i) + parse_number(line.substr(target + 1)));
        // Same slot and level as the NASM line; at another address the target computed above would
        // give other displacement bytes.
        Assembled ours = consumer::assemble_line(shipped_tables(), line, slot_address(i), 6);
        if (row.limit) {
            EXPECT_TRUE(ours.bytes.empty()) << row.ours << " is listed as a known limit but gives " << shown(ours);
            EXPECT_NE(limits.find(row.limit), std::string::npos)
                << "docs/operands.md lists no known limit \"" << row.limit << "\"";
        } else {
            // shown() puts a refusal into words, so a line that ours does not take fails with its
            // reason beside NASM's bytes.
            EXPECT_EQ(shown(ours), hex_bytes(*n.bytes[i])) << row.ours;
        }
    }
}

}  // namespace
}  // namespace opforge::testing
