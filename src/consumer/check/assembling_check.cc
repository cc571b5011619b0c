/*
 * Checks our assembler against NASM and GNU as, and against our own decoder, over lines generated
 * from the tables. check_assembling finds the installed references and cuts the samples into
 * batches of one reference file each. A Batch must assemble first, since the comparisons of bytes,
 * CPU levels and round trips all read the results stored there. Differences that no accepted row
 * explains are gathered in one AssemblingFindings, shared by all batches. Variants hidden behind
 * an earlier one are looked for once at the end, from the tables alone.
 */
#include "consumer/check/assembling_check.h"

#include <algorithm>
#include <cctype>
#include <exception>
#include <thread>

#include "base/diagnostics.h"
#include "base/text_case.h"
#include "consumer/asm/assembler.h"
#include "consumer/check/assembler_runs.h"
#include "consumer/check/tool_process.h"
#include "consumer/disasm/decoder.h"
#include "consumer/workbench/sample_lines.h"

namespace opforge::workbench {

namespace {

using consumer::Assembled;
using consumer::Refusal;

std::string hex_text(const std::vector<uint8_t>& bytes) {
    std::string out;
    // Room for two digits, the space and the terminator; the last space is taken off at the end.
    char b[4];
    for (uint8_t byte : bytes) {
        std::snprintf(b, sizeof b, "%02X ", byte);
        out += b;
    }
    if (!out.empty()) out.pop_back();
    return out;
}

// Our assembler's refusal shows as empty bytes, a reference's as an optional without a value.
std::string shown(const Assembled& a) { return a.bytes.empty() ? "refused: " + a.message : hex_text(a.bytes); }
std::string shown(const std::optional<std::vector<uint8_t>>& b, const std::string& message) {
    return b ? hex_text(*b) : "refused: " + message;
}

// Numbers in an instruction's text by value, so that 0ffh, 0FFh and 255 compare equal.
std::string normalized(const std::string& text) {
    std::string out, word;
    auto flush = [&] {
        // Only a word that starts with a digit is a number, so 0ffh becomes 255 while ah or bx
        // stays text.
        if (!word.empty() && std::isdigit(static_cast<unsigned char>(word[0])))
            out += std::to_string(parse_number(word));
        else
            out += word;
        word.clear();
    };
    for (char c : text) {
        if (std::isalnum(static_cast<unsigned char>(c))) {
            word += lower_char(c);
        } else {
            flush();
            // Leading spaces vanish and a run of them shrinks to one. A space after a comma still
            // counts, so "ax, 5" and "ax,5" differ here.
            if (c != ' ' || (!out.empty() && out.back() != ' ')) out += c;
        }
    }
    flush();
    return out;
}

// The key leaves out the line itself, so that differences of one kind, tool and variant fall
// together.
void add(AssemblingFindings& f, const AssemblingDifference& d) {
    f.unexplained.add(d.kind + " " + d.tool + " " + d.variant, describe(d));
}

// One reference assembler as the check runs it: its dialect, its name in the
// report and the package that has it.
struct Reference {
    const Dialect* dialect;
    const char* name;
    // All of these must be on the path, or the reference is skipped.
    std::vector<const char*> programs;
    const char* package;
};

// NASM has to stay first: compare_levels takes REFERENCES[0] for its extra runs.
const Reference REFERENCES[] = {
    {&NASM_DIALECT, "nasm", {"nasm"}, "nasm"},
    {&GAS_DIALECT, "gas", {"as", "ld"}, "binutils"},
};

ExternalResult run_reference(const Reference& ref, const std::vector<ExternalLine>& lines,
                             const std::filesystem::path& dir) {
    ExternalResult r = assemble_lines(*ref.dialect, lines, dir);
    // Refused lines are ordinary results; this is for a reference that could not do its work,
    // where comparing would mean nothing.
    if (!r.ran) throw FatalError(r.failure + "\n");
    return r;
}

// The batch of samples [first, last) and what each side made of it.
struct Batch {
    const consumer::DisasmTables& tables;
    const std::vector<Sample>& samples;
    // Throughout the batch k counts from first: ours[k] and theirs[r].bytes[k] belong to
    // samples[first + k]. The batch may not exceed SLOTS_PER_FILE, as slot_address starts over
    // after that many.
    size_t first, last;
    std::vector<Assembled> ours;
    std::vector<const Reference*> refs;
    // Parallel to refs: theirs[r] is the result of refs[r].
    std::vector<ExternalResult> theirs;  // per reference that ran
    AssemblingFindings& f;
    const std::vector<AcceptedDecoding>* set_rows;

    // A row of the set's own for the assembling side, at the position of our bytes
    // or of a reference's.
    bool set_row_explains(size_t k) const {
        if (!set_rows) return false;
        if (!ours[k].bytes.empty() && accepted_assembling(ours[k].bytes, *set_rows)) return true;
        for (const ExternalResult& r : theirs)
            if (k < r.bytes.size() && r.bytes[k] && accepted_assembling(*r.bytes[k], *set_rows)) return true;
        return false;
    }

    const Sample& sample(size_t k) const { return samples[first + k]; }
    std::string line(size_t k) const { return sample(k).line(Syntax::ours, slot_address(k)); }

    void report(size_t k, const char* kind, const char* tool, std::string ours_side, std::string their_side) {
        // Every difference a batch finds passes here, so the set's own rows can excuse any kind of
        // them.
        if (set_row_explains(k)) return;
        const Sample& s = sample(k);
        add(f, {kind, tool, s.mnemonic, s.variant, line(k), std::move(ours_side), std::move(their_side)});
    }

    void assemble(const std::filesystem::path& dir) {
        std::vector<std::vector<ExternalLine>> lines(refs.size());
        for (size_t k = 0; k < last - first; ++k) {
            const Sample& s = sample(k);
            uint32_t at = slot_address(k);
            // NASM is told the level the sample needs. The GNU as dialect writes no CPU lines, so
            // the level given for it has no effect on its source.
            for (size_t r = 0; r < refs.size(); ++r)
                lines[r].push_back({s.line(refs[r]->dialect == &NASM_DIALECT ? Syntax::nasm : Syntax::gas, at),
                                    refs[r]->dialect == &NASM_DIALECT ? s.needs : opforge::CPU_686});
        }
        // The references run beside each other and beside our assembler.
        theirs.resize(refs.size());
        // An exception that left a thread's function would end the program, so each thread stores
        // its own here. theirs has its full size before the threads start, so each writes its own
        // element and nothing is moved under them.
        std::vector<std::exception_ptr> errors(refs.size());
        std::vector<std::thread> runs;
        for (size_t r = 0; r < refs.size(); ++r)
            runs.emplace_back([&, r] {
                try {
                    theirs[r] = run_reference(*refs[r], lines[r], dir);
                } catch (...) {
                    errors[r] = std::current_exception();
                }
            });
        for (size_t k = 0; k < last - first; ++k)
            ours.push_back(consumer::assemble_line(tables, line(k), slot_address(k), sample(k).needs));
        // All threads are joined before anything is thrown, because destroying one that is still
        // joinable ends the program. If both references failed, the first one's error is told.
        for (std::thread& run : runs) run.join();
        for (const std::exception_ptr& error : errors)
            if (error) std::rethrow_exception(error);
    }

    // Different bytes: explained by a row whose two encodings, where the row says
    // so, our decoder reads alike.
    bool bytes_explained(const char* assembler, size_t k, const std::vector<uint8_t>& theirs_bytes) const {
        // The row is looked up by the line as written for address 0, so that its text does not
        // depend on the slot the sample landed in.
        const AcceptedDifference* row = accepted_bytes(assembler, sample(k).line(Syntax::ours, 0), ours[k].bytes, theirs_bytes);
        // No row explains nothing; a row that does not ask for equal decoding explains the
        // difference by itself.
        if (!row || !row->decodes_alike) return row != nullptr;
        uint32_t at = slot_address(k);
        const std::vector<uint8_t>& a = ours[k].bytes;
        consumer::Instruction x = consumer::decode_instruction(tables, a.data(), a.size(), at);
        consumer::Instruction y = consumer::decode_instruction(tables, theirs_bytes.data(), theirs_bytes.size(), at);
        // Both encodings must be read to their last byte, or equal text could hide bytes left
        // over.
        return x.text == y.text && x.length == a.size() && y.length == theirs_bytes.size();
    }

    // Bytes and refusals against each reference; a line we take that every
    // reference refuses.
    void compare() {
        for (size_t k = 0; k < last - first; ++k) {
            std::string ours_line = sample(k).line(Syntax::ours, 0);
            // Starts as false without references, so that a line is not reported as refused by all
            // when nobody was asked.
            bool taken = !ours[k].bytes.empty(), refused_by_all = !refs.empty();
            for (size_t r = 0; r < refs.size(); ++r) {
                const char* assembler = refs[r]->dialect->name;
                const auto& their = theirs[r].bytes[k];
                ++f.comparisons;
                // One reference that takes the line is enough to clear this. If NASM refuses a
                // line that GNU as and we take, this method reports no refusal.
                refused_by_all = refused_by_all && !their;
                if (!taken && their) {
                    if (!accepted_refusal(assembler, ours_line, true))
                        report(k, "refused", refs[r]->name, shown(ours[k]), hex_text(*their));
                } else if (taken && their && *their != ours[k].bytes && !bytes_explained(assembler, k, *their)) {
                    report(k, "bytes", refs[r]->name, shown(ours[k]), hex_text(*their));
                }
            }
            if (!taken || !refused_by_all) continue;
            // Each reference's refusal needs an accepted row of its own; one that is unexplained
            // gets the line reported. The report shows the message of the first reference only.
            bool explained = true;
            for (size_t r = 0; r < refs.size(); ++r)
                explained = explained && accepted_refusal(refs[r]->dialect->name, ours_line, false);
            if (!explained) report(k, "taken", refs.size() > 1 ? "nasm, gas" : refs[0]->name, shown(ours[k]),
                                   shown(theirs[0].bytes[k], theirs[0].messages[k]));
        }
    }

    // Null when NASM is not installed; the pointer is into theirs, so it holds only while that is
    // left alone.
    const ExternalResult* nasm() const {
        for (size_t r = 0; r < refs.size(); ++r)
            if (refs[r]->dialect == &NASM_DIALECT) return &theirs[r];
        return nullptr;
    }

    // CPU levels both ways: a line of a variant of level N (whose operands need no
    // later one) is refused by ours and by NASM under N-1; a line NASM refuses at
    // our level is taken by it at the 686, else its level is above ours.
    void compare_levels(const std::filesystem::path& dir) {
        const ExternalResult* n = nasm();
        // Sample indices for the two extra runs: line j of a run is sample below[j] or above[j],
        // since those runs hold only some of the batch.
        std::vector<size_t> below, above;
        std::vector<ExternalLine> below_lines, above_lines;
        for (size_t k = 0; k < last - first; ++k) {
            const Sample& s = sample(k);
            if (ours[k].bytes.empty()) continue;
            uint32_t at = slot_address(k);
            // Level 0 has nothing below it. For a sample of level 3 that needs no more, our
            // assembler is asked under 2 and must refuse with needs_newer_cpu; a refusal for
            // another reason is reported as well.
            if (s.level > 0 && s.needs == s.level) {
                Assembled lower = consumer::assemble_line(tables, line(k), at, s.level - 1);
                if (lower.refusal != Refusal::needs_newer_cpu)
                    report(k, "level", "ours", "taken under " + std::string(opforge::cpu_name(s.level - 1)) + ": " +
                           shown(lower), "");
                // Only a line NASM took at the sample's own level tells something when it is tried
                // one level lower.
                if (n && n->bytes[k]) {
                    below.push_back(k);
                    below_lines.push_back({s.line(Syntax::nasm, at), s.level - 1});
                }
            }
            // NASM refused the line at the level we say is enough. A sample that needs the 686 is
            // left out, as it was already tried there.
            if (n && !n->bytes[k] && s.needs < opforge::CPU_686) {
                above.push_back(k);
                above_lines.push_back({s.line(Syntax::nasm, at), opforge::CPU_686});
            }
        }
        // Our own level check above works without NASM, so the return comes only after the loop.
        if (!n) return;
        const Reference& ref = REFERENCES[0];
        ExternalResult lower = run_reference(ref, below_lines, dir);
        for (size_t j = 0; j < below.size(); ++j) {
            size_t k = below[j];
            ++f.comparisons;
            // Taken one level lower, the line shows that NASM puts the variant earlier than our
            // tables do.
            if (lower.bytes[j] && !accepted_level(sample(k).line(Syntax::ours, 0)))
                report(k, "level", "nasm", "from " + std::string(opforge::cpu_name(sample(k).level)),
                       "taken under " + std::string(opforge::cpu_name(sample(k).level - 1)) + ": " + hex_text(*lower.bytes[j]));
        }
        ExternalResult later = run_reference(ref, above_lines, dir);
        for (size_t j = 0; j < above.size(); ++j) {
            size_t k = above[j];
            ++f.comparisons;
            // Taken at the 686 but refused at our level, the line needs a newer CPU in NASM's
            // view; refused at both, it is no matter of levels and compare has dealt with it.
            if (later.bytes[j] && !accepted_refusal("nasm", sample(k).line(Syntax::ours, 0), false))
                report(k, "level", "nasm", "from " + std::string(opforge::cpu_name(sample(k).needs)) + ": " + shown(ours[k]),
                       "refused under " + std::string(opforge::cpu_name(sample(k).needs)) + ", taken under 686");
        }
    }

    // The two halves: every line we take decodes back.
    void round_trip() {
        for (size_t k = 0; k < last - first; ++k) {
            if (ours[k].bytes.empty()) continue;
            ++f.comparisons;
            // Decoded at the address it was assembled for, as a relative jump would otherwise show
            // another target.
            std::string fault = round_trip_fault(tables, line(k), ours[k].bytes, slot_address(k));
            if (!fault.empty()) report(k, "round trip", "ours", hex_text(ours[k].bytes), fault);
        }
    }
};

}  // namespace

std::string round_trip_fault(const consumer::DisasmTables& tables, const std::string& line,
                             const std::vector<uint8_t>& bytes, uint32_t address, const DecodedAlias** alias) {
    // The tests run from the strictest to the most lenient: the whole length must decode, then the
    // text must match, then the decoded text must assemble to the same bytes, and last an alias
    // row may account for it. An empty string means no fault.
    consumer::Instruction d = consumer::decode_instruction(tables, bytes.data(), bytes.size(), address);
    if (!d.valid || d.length != bytes.size())
        return "decodes as `" + d.text + "' of " + counted(d.length, "byte", "bytes");
    if (normalized(d.text) == normalized(line)) return "";
    // Another spelling of the same instruction assembles to the same bytes.
    Assembled again = consumer::assemble_line(tables, d.text, address, opforge::CPU_686);
    // Assembled at the 686, so that a CPU level cannot refuse the decoder's spelling.
    if (again.bytes == bytes) return "";
    if (const DecodedAlias* row = decoded_alias(line, d.text)) {
        // Written only when an alias row decided the matter, so a caller that passes alias must
        // set it beforehand.
        if (alias) *alias = row;
        return "";
    }
    return "decodes as `" + d.text + "', which assembles to " + shown(again);
}

std::vector<std::string> shadowed_variants(const consumer::DisasmTables& tables) {
    std::vector<std::string> out;
    for (const NamedVariants& list : named_variant_lists(tables)) {
        // An earlier variant with the same operand list and no higher level takes whatever the
        // later one could. Levels 0 then 3 are reported; 3 then 0 are not, because below level 3
        // only the second is open.
        std::span<const consumer::Variant> vs = list.holder->variants;
        for (size_t j = 0; j < vs.size(); ++j)
            for (size_t i = 0; i < j; ++i)
                if (vs[i].oplist == vs[j].oplist && vs[i].machine <= vs[j].machine) {
                    // The break names just the first variant in the way, so each shadowed one is
                    // listed once.
                    out.push_back(variant_label(*list.holder, vs[j]) + ": after " + variant_label(*list.holder, vs[i]));
                    break;
                }
    }
    return out;
}

std::string describe(const AssemblingDifference& d) {
    // Empty parts are left out. A full one reads "nasm bytes mov: `mov ax, bx': ours 89 D8, nasm
    // 8B C3 (...)", with the variant in the brackets.
    std::string s = d.tool + " " + d.kind + " " + d.mnemonic;
    if (!d.line.empty()) s += ": `" + d.line + "'";
    if (!d.ours.empty()) s += ": ours " + d.ours;
    if (!d.theirs.empty()) s += ", " + (d.tool == "ours" ? "" : d.tool + " ") + d.theirs;
    return s + " (" + d.variant + ")";
}

std::string findings_summary(const AssemblingFindings& f) {
    std::string tools;
    for (const std::string& tool : f.tools) tools += (tools.empty() ? "" : ", ") + tool;
    return counted(f.lines, "line", "lines") + ", " + counted(f.comparisons, "comparison", "comparisons") + " with " +
           (tools.empty() ? "none" : tools) + ": " + f.unexplained.counts();
}

AssemblingFindings check_assembling(const consumer::DisasmTables& tables, const std::filesystem::path& work_dir,
                                    const std::function<void(const std::string&)>& each,
                                    const std::vector<AcceptedDecoding>* set_rows) {
    AssemblingFindings f;
    f.unexplained.each = each;
    std::vector<const Reference*> refs;
    for (const Reference& ref : REFERENCES) {
        std::string absent;
        // Keeps the first program that is absent, which is the one named in the report.
        for (const char* program : ref.programs)
            if (absent.empty() && !on_path(program)) absent = program;
        if (absent.empty()) {
            refs.push_back(&ref);
            f.tools.push_back(ref.name);
        } else {
            // A missing reference is noted and does not stop the check; with none at all, our own
            // level checks and round trips still run.
            f.missing.push_back(absent + ": not installed (Debian: " + ref.package + "), skipped");
        }
    }
    SampleSet set = make_samples(tables);
    f.lines = set.samples.size();
    for (size_t first = 0; first < set.samples.size(); first += SLOTS_PER_FILE) {
        // f goes in by reference, so the counts and findings of all batches add up; ours and
        // theirs start empty each time.
        Batch b{tables, set.samples, first, std::min(set.samples.size(), first + SLOTS_PER_FILE), {}, refs, {}, f, set_rows};
        b.assemble(work_dir);
        b.compare();
        b.compare_levels(work_dir);
        b.round_trip();
    }
    for (const std::string& v : shadowed_variants(tables)) {
        // The label's text up to the first space serves as the mnemonic, and the whole label as
        // the variant.
        size_t space = v.find(' ');
        add(f, {"shadowed", "ours", lower(v.substr(0, space)), v, "", "", ""});
    }
    return f;
}

}  // namespace opforge::workbench
