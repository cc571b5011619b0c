// Writes every sample line of the round-trip check as one program, for the
// assembler's benchmark: DIR/samples.asm in the assembler's syntax, each jump target
// the address the line gets in the listing; DIR/samples.nasm, the same lines for NASM
// and yasm; DIR/samples.s, for GNU as; and DIR/samples.index, the sample number of
// each line written (line N of the index is the N-th line after each file's header).
// Samples listed in DROP (sample numbers, as in an earlier index) are left out, and
// so is every line the assembler itself refuses; both are counted on standard output.
// With COPIES, the set is written that many times one after the other, so that the
// files reach the size a measurement needs.
// Usage: opforge_asm_samples DIR [DROP [COPIES]]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <set>

#include "consumer/asm/assembler.h"
#include "consumer/workbench/sample_lines.h"
#include "x86/shipped_tables.h"

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s DIR [DROP [COPIES]]\n", argv[0]);
        return 1;
    }
    std::set<size_t> dropped;
    if (argc >= 3) {
        std::ifstream in(argv[2]);
        for (size_t n; in >> n;) dropped.insert(n);
    }
    const int copies = argc == 4 ? std::atoi(argv[3]) : 1;
    const auto& tables = opforge::testing::shipped_tables();
    opforge::workbench::SampleSet set = opforge::workbench::make_samples(tables);
    const std::string dir = argv[1];
    std::ofstream ours(dir + "/samples.asm"), nasm(dir + "/samples.nasm"), gas(dir + "/samples.s"),
        index(dir + "/samples.index");
    // Three header lines each, so that a line number less three is a line of the index.
    nasm << "bits 16\ncpu 686\norg 100h\n";
    gas << ".code16\n.intel_syntax noprefix\n.org 0\n";
    uint32_t address = 0x100;
    size_t lines = 0, refused = 0;
    for (int copy = 0; copy < copies; ++copy) {
        for (size_t i = 0; i < set.samples.size(); ++i) {
            const auto& sample = set.samples[i];
            if (dropped.count(i) != 0) continue;
            std::string line = sample.line(opforge::workbench::Syntax::ours, address);
            opforge::consumer::Assembled out = opforge::consumer::assemble_line(tables, line, address, 6);
            if (out.bytes.empty()) {
                ++refused;
                continue;
            }
            ours << line << "\n";
            nasm << sample.line(opforge::workbench::Syntax::nasm, address) << "\n";
            gas << sample.line(opforge::workbench::Syntax::gas, address) << "\n";
            index << i << "\n";
            address = (address + static_cast<uint32_t>(out.bytes.size())) & 0xFFFF;
            ++lines;
        }
    }
    std::printf("%zu sample lines written, %zu left out as asked, %zu refused by the assembler\n", lines,
                dropped.size(), refused);
    return ours && nasm && gas && index ? 0 : 1;
}
