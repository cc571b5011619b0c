#include "synthetic.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "compiler/tables.h"

namespace opforge::bench {
namespace {

// Appends the parts in turn; "literal" + std::string trips a false -Wrestrict in GCC 12.
template <typename... Parts>
std::string cat(const Parts&... parts) {
    std::string text;
    ((text += parts), ...);
    return text;
}

int share(int capacity, int percent) { return std::max(1, capacity * percent / 100); }

std::string key_name(int i) { return {static_cast<char>('A' + i / 26), static_cast<char>('a' + i % 26)}; }

std::string hex2(int byte) {
    char text[3];
    std::snprintf(text, sizeof text, "%02x", byte);
    return text;
}

// The opcode fields of a number that no fixed entry takes, with its assembler value.
struct Opcode {
    std::string text;
    int value = 0;
};

struct Pool {
    std::vector<Opcode> one_byte, group_members, two_byte, coprocessor;
};

Pool make_pool(int percent) {
    Pool pool;
    const std::vector<int> taken = {0x0F, 0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65, 0x66, 0x67, 0xF0, 0xF2, 0xF3,
                                    0x80, 0x81, 0x83, 0xC0, 0xC1, 0xD0, 0xD1, 0xD2, 0xD3, 0xF6, 0xF7, 0xFE,
                                    0xFF, 0x8F, 0xC6, 0xC7, 0x90};
    for (int b = 0; b < 256; ++b)
        if ((b < ESC_FIRST || b > ESC_LAST) && std::find(taken.begin(), taken.end(), b) == taken.end())
            pool.one_byte.push_back({hex2(b), b});
    // One opcode per group: the pairs 80h/81h, D0h/D1h ... share their members.
    const char* groups[MAX_AGROUPS] = {"80",   "83",   "d0",   "d2", "c0", "f6",   "ff",   "0f00", "0f01",
                                       "0f71", "0f72", "0f73", "fe", "8f", "c6",   "0fba", "0fc7"};
    for (int g = 0; g < share(MAX_AGROUPS, percent); ++g)
        for (int d = 0; d < 8; ++d)
            pool.group_members.push_back({cat(groups[g], "/", std::to_string(d)),
                                          static_cast<int>(AV_GROUP) + 8 * g + d});
    // The squeezed tables hold 255 sparse numbers; the seeded and the group members
    // from 2E0h up take some of them.
    const std::vector<int> seeded = {0x00, 0x01, 0x71, 0x72, 0x73, 0xBA, 0xC7};
    for (int b = 0; b < 256 && static_cast<int>(pool.two_byte.size()) < 180; ++b)
        if (std::find(seeded.begin(), seeded.end(), b) == seeded.end()) pool.two_byte.push_back({cat("0f", hex2(b)), static_cast<int>(AV_TWO_BYTE) + b});
    for (int e = ESC_FIRST; e <= ESC_LAST; ++e)
        for (int d = 0; d < 8; ++d)
            pool.coprocessor.push_back({cat(hex2(e), "/", std::to_string(d)), static_cast<int>(AV_FP_MEMORY) + 8 * d + (e - ESC_FIRST)});
    return pool;
}

}  // namespace

InstructionSet synthetic_set(int percent, int chain_rules) {
    InstructionSet out;
    const int keys = share(MAX_KEYS, percent);
    for (int i = 0; i < keys; ++i) out.key += cat(key_name(i), " OP_S", std::to_string(i), ",OP_RM\t; key ", std::to_string(i), "\n");
    // Each rule puts a key before the next one; a chain ends after chain_rules rules
    // and the next chain starts one key further on. Lines use their keys in ascending
    // order, so every rule holds.
    for (int rule = 0, first = 0; rule < share(MAX_ORDRULES, percent) && first + 1 < keys; ++rule) {
        out.order += cat(key_name(first), " ", key_name(first + 1), "\n");
        first += (rule + 1) % chain_rules == 0 ? 2 : 1;
    }

    Pool pool = make_pool(percent);
    std::vector<Opcode> numbers;
    auto take = [&](const std::vector<Opcode>& from, int count) {
        for (int i = 0; i < count && i < static_cast<int>(from.size()); ++i) numbers.push_back(from[i]);
    };
    take(pool.one_byte, share(static_cast<int>(pool.one_byte.size()), percent));
    take(pool.group_members, static_cast<int>(pool.group_members.size()));
    take(pool.two_byte, share(static_cast<int>(pool.two_byte.size()), percent));
    take(pool.coprocessor, share(static_cast<int>(pool.coprocessor.size()), percent));
    size_t next_number = 0;

    // Pair lines first: one variant each, without operands.
    int mnemonics = share(MAX_MNEMONICS, percent);
    int asm_budget = share(ASMTAB_SIZE, percent);
    int line = 0;
    const struct { char mark; int entries; } pairs[] = {
        {'/', share(MAX_LTABO, percent)}, {'#', share(MAX_LTABA, percent)}, {'*', share(MAX_WTAB, percent)}};
    for (const auto& pair : pairs)
        for (int i = 0; i < pair.entries; ++i, ++line) {
            out.set += cat("p", std::to_string(line), std::string(1, pair.mark), "q", std::to_string(line), " ",
                           numbers[next_number++].text, ".\n");
            mnemonics -= 2;
            asm_budget -= (pair.mark == '*' ? 1 : 2) + 3;
        }

    // Plain lines share the rest of the assembler table; the stored numbers go first,
    // then assembler-only variants fill the table.
    const int plain_lines = mnemonics;
    int locks = share(MAX_LOCK, percent);
    for (int i = 0; i < plain_lines; ++i, ++line) {
        std::string text = cat("m", std::to_string(line));
        int lines_left = plain_lines - i;
        int bytes = std::max(0, asm_budget - lines_left) / lines_left;  // this line's share, its end byte aside
        int variants = std::min({bytes / 3, keys, 8});
        int first_key = variants < keys ? line % (keys - variants + 1) : 0;
        asm_budget -= 1;
        for (int v = 0; v < variants; ++v) {
            std::string variant = " ";
            int cost = 2;
            bool stored = next_number < numbers.size();
            Opcode opcode = stored ? numbers[next_number++] : Opcode{"88", 0x88};
            if (!stored) variant += "_";
            if (stored && locks > 0 && opcode.text.size() == 2) {
                variant += "L";
                --locks;
                ++cost;
            }
            // Large variant values take escape bytes in the assembler table.
            for (long value = (static_cast<long>(opcode.value) * (keys + 1) + first_key + v + 1) >> 8;
                 value >= ASM_ESCAPE; value -= ASM_ESCAPE)
                ++cost;
            variant += opcode.text;
            variant += cat(":", key_name(first_key + v));
            if (v % 4 == 3) {
                variant += ";3";
                ++cost;
            }
            text += variant;
            asm_budget -= cost;
        }
        out.set += cat(text, "\n");
    }
    return out;
}

}  // namespace opforge::bench
