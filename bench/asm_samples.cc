// Writes every sample line of the round-trip check as one program, for the
// assembler's benchmark: DIR/samples.asm in the assembler's syntax, each jump target
// the address the line gets in the listing, and DIR/samples.nasm, the same lines for
// NASM. Lines listed in REFUSED (line numbers of an earlier samples.nasm, which
// NASM refused) are left out of both. Usage: opforge_asm_samples DIR [REFUSED]
#include <cstdio>
#include <fstream>
#include <set>

#include "consumer/assembler.h"
#include "x86/asm_samples.h"

int main(int argc, char** argv) {
    if (argc != 2 && argc != 3) {
        std::fprintf(stderr, "usage: %s DIR [REFUSED]\n", argv[0]);
        return 1;
    }
    constexpr size_t NASM_HEADER_LINES = 3;
    std::set<size_t> refused;
    if (argc == 3) {
        std::ifstream in(argv[2]);
        for (size_t n; in >> n;) refused.insert(n - NASM_HEADER_LINES - 1);
    }
    const auto& tables = opforge::testing::shipped_tables();
    opforge::testing::SampleSet set = opforge::testing::make_samples(tables);
    std::ofstream ours(std::string(argv[1]) + "/samples.asm"), nasm(std::string(argv[1]) + "/samples.nasm");
    nasm << "bits 16\ncpu 686\norg 100h\n";
    uint32_t address = 0x100;
    size_t lines = 0;
    for (size_t i = 0; i < set.samples.size(); ++i) {
        const auto& sample = set.samples[i];
        if (refused.count(i) != 0) continue;
        std::string line = sample.line(opforge::testing::Syntax::ours, address);
        opforge::consumer::Assembled out = opforge::consumer::assemble_line(tables, line, address, 6);
        if (out.bytes.empty()) {
            std::fprintf(stderr, "refused: %s: %s\n", line.c_str(), out.message.c_str());
            return 1;
        }
        ours << line << "\n";
        nasm << sample.line(opforge::testing::Syntax::nasm, address) << "\n";
        address = (address + static_cast<uint32_t>(out.bytes.size())) & 0xFFFF;
        ++lines;
    }
    std::printf("%zu sample lines\n", lines);
    return ours && nasm ? 0 : 1;
}
