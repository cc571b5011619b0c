// Writes mutants of an include file for runs of the whole programs: each one the file
// with one to four format-aware edits (include_mutator.h) of seeded random bytes, and
// OUTDIR/code.bin, the code that reaches every position, as one stream of pieces.
// Usage: include_mutants INCLUDE OUTDIR COUNT [SEED]
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include_mutator.h"

int main(int argc, char** argv) {
    if (argc < 4) {
        std::fputs("usage: include_mutants INCLUDE OUTDIR COUNT [SEED]\n", stderr);
        return 2;
    }
    std::ifstream in(argv[1], std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    const std::string text = all.str();
    unsigned long count = std::strtoul(argv[3], nullptr, 10);
    unsigned long long state = argc > 4 ? std::strtoull(argv[4], nullptr, 10) : 1;
    state = state * 0x9E3779B97F4A7C15ull | 1;
    auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return static_cast<uint8_t>(state >> 32);
    };
    std::ofstream code(std::string(argv[2]) + "/code.bin", std::ios::binary);
    // Fifteen NOPs after each piece: an instruction that runs past its piece ends in
    // them, so that the next piece is decoded from its start.
    const std::string nops(15, '\x90');
    for (const auto& piece : opforge::fuzz::code_reaching_every_position()) {
        code.write(reinterpret_cast<const char*>(piece.data()), static_cast<std::streamsize>(piece.size()));
        code << nops;
    }
    for (unsigned long i = 0; i < count; ++i) {
        std::vector<uint8_t> commands(6 * (1 + next() % 4));
        for (uint8_t& c : commands) c = next();
        char name[64];
        std::snprintf(name, sizeof name, "/mutant-%05lu.inc", i);
        std::ofstream out(std::string(argv[2]) + name, std::ios::binary);
        out << opforge::fuzz::mutate_include(text, commands.data(), commands.size());
    }
    return 0;
}
