#include "consumer/compare/byte_strings.h"

#include <cstdio>
#include <random>
#include <set>
#include <string>

namespace opforge::workbench {

bool is_prefix(uint8_t b) {
    return b == 0x26 || b == 0x2E || b == 0x36 || b == 0x3E || b == 0x64 || b == 0x65 || b == 0x66 || b == 0x67 ||
           b == 0xF0 || b == 0xF2 || b == 0xF3;
}

namespace {

bool is_string_op(uint8_t b) { return (b >= 0xA4 && b <= 0xA7) || (b >= 0xAA && b <= 0xAF) || (b >= 0x6C && b <= 0x6F); }

bool is_group(const std::vector<uint8_t>& head) {
    static const std::set<int> one = {0x80, 0x81, 0x82, 0x83, 0x8F, 0xC0, 0xC1, 0xC6, 0xC7, 0xD0,
                                      0xD1, 0xD2, 0xD3, 0xF6, 0xF7, 0xFE, 0xFF};
    static const std::set<int> two = {0x00, 0x01, 0x18, 0x71, 0x72, 0x73, 0xAE, 0xBA, 0xC7};
    return head.size() == 1 ? one.count(head[0]) != 0 : two.count(head[1]) != 0;
}

// Displacement and immediate bytes after the ModR/M (and SIB) byte: the first is
// negative as a disp8 or imm8, and none repeats, so a misplaced field shows.
constexpr uint8_t TAIL[] = {0x81, 0x92, 0xA3, 0xB4, 0x45, 0x56, 0x67, 0x78, 0x09, 0x1A};

std::vector<uint8_t> string_of(const std::vector<uint8_t>& prefixes, const std::vector<uint8_t>& head, int modrm,
                               int sib = -1) {
    std::vector<uint8_t> s = prefixes;
    s.insert(s.end(), head.begin(), head.end());
    s.push_back(static_cast<uint8_t>(modrm));
    if (sib >= 0) s.push_back(static_cast<uint8_t>(sib));
    s.insert(s.end(), std::begin(TAIL), std::end(TAIL));
    return s;
}

int modrm(int mod, int reg, int rm) { return mod << 6 | reg << 3 | rm; }

}  // namespace

std::vector<uint8_t> leading_prefixes(const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> out;
    for (uint8_t b : bytes) {
        if (!is_prefix(b)) break;
        out.push_back(b);
    }
    return out;
}

std::string position_label(const std::vector<uint8_t>& bytes) {
    std::string label;
    char hex[8];
    size_t i = 0;
    for (; i < bytes.size() && is_prefix(bytes[i]); ++i) {
        std::snprintf(hex, sizeof hex, "%02X ", bytes[i]);
        label += hex;
    }
    if (i >= bytes.size()) return label;
    std::vector<uint8_t> head = {bytes[i]};
    if (bytes[i] == 0x0F && i + 1 < bytes.size()) head.push_back(bytes[i + 1]);
    for (uint8_t b : head) {
        std::snprintf(hex, sizeof hex, "%02X ", b);
        label += hex;
    }
    size_t m = i + head.size();
    if (m < bytes.size()) {
        uint8_t r = bytes[m];
        bool escape = head.size() == 1 && head[0] >= 0xD8 && head[0] <= 0xDF;
        if (escape && r >= 0xC0) std::snprintf(hex, sizeof hex, "%02X ", r);
        else if (escape || is_group(head)) std::snprintf(hex, sizeof hex, "/%d ", (r >> 3) & 7);
        else hex[0] = '\0';
        label += hex;
    }
    if (!label.empty()) label.pop_back();
    return label;
}

std::string opcode_label(const std::vector<uint8_t>& bytes) {
    size_t n = leading_prefixes(bytes).size();
    return position_label(std::vector<uint8_t>(bytes.begin() + static_cast<long>(n), bytes.end()));
}

std::vector<std::vector<uint8_t>> position_strings(const std::function<Reading(const std::vector<uint8_t>&)>& probe) {
    std::vector<std::vector<uint8_t>> heads;
    for (int b = 0; b < 256; ++b)
        if (!is_prefix(static_cast<uint8_t>(b)) && b != 0x0F) heads.push_back({static_cast<uint8_t>(b)});
    for (int b = 0; b < 256; ++b) heads.push_back({0x0F, static_cast<uint8_t>(b)});

    std::vector<std::vector<uint8_t>> out;
    std::set<std::string> seen;  // the strings' bytes as text: one copy of each
    auto add = [&](std::vector<uint8_t> s) {
        size_t n = probe(s).length;
        if (n > 1 && n < s.size()) s.resize(n);
        if (seen.insert(std::string(s.begin(), s.end())).second) out.push_back(std::move(s));
    };
    for (const auto& head : heads) {
        // A group may leave /0 free, and the moves of control registers read no
        // displacement whatever mod holds.
        auto length = [&](int m) { return probe(string_of({}, head, m)).length; };
        bool has_modrm = probe(string_of({}, head, 0xC0)).text != probe(string_of({}, head, 0xC9)).text;
        for (int reg = 0; reg < 8 && !has_modrm; ++reg) has_modrm = length(modrm(0, reg, 0)) != length(modrm(0, reg, 6));
        if (!has_modrm) {
            add(string_of({}, head, TAIL[0]));
            for (uint8_t p : {0x66, 0x67, 0x26, 0x2E, 0x36, 0x64}) add(string_of({p}, head, TAIL[0]));
            add(string_of({0x66, 0x67}, head, TAIL[0]));
            for (uint8_t p : {0xF2, 0xF3}) {
                add(string_of({p}, head, TAIL[0]));
                if (head.size() == 1 && is_string_op(head[0])) add(string_of({0x66, p}, head, TAIL[0]));
            }
            continue;
        }
        for (int m = 0; m < 256; ++m) add(string_of({}, head, m));
        for (int reg = 0; reg < 8; ++reg)
            for (int rm = 0; rm < 8; ++rm) {
                add(string_of({0x66}, head, modrm(3, reg, rm)));
                add(string_of({0x66}, head, modrm(0, reg, rm)));
                // 32-bit forms: r/m 4 takes a SIB byte, r/m 5 under mod 0 a disp32.
                int sib = rm == 4 ? (reg << 3 | ((reg + 3) & 7)) : -1;
                add(string_of({0x67}, head, modrm(0, reg, rm), sib));
            }
        for (int rm = 0; rm < 8; ++rm) {
            int sib = rm == 4 ? 0x8D : -1;
            add(string_of({0x67}, head, modrm(1, rm, rm), sib));
            add(string_of({0x67}, head, modrm(2, rm, rm), sib));
            add(string_of({0x66, 0x67}, head, modrm(0, rm, rm), rm == 4 ? 0x58 : -1));
        }
        for (uint8_t seg : {0x26, 0x2E, 0x36, 0x3E, 0x64, 0x65})
            for (int reg = 0; reg < 8; ++reg) {
                add(string_of({seg}, head, modrm(0, reg, 7)));
                add(string_of({seg}, head, modrm(1, reg, 6)));
            }
        for (int reg = 0; reg < 8; ++reg) {
            add(string_of({0xF0}, head, modrm(0, reg, 7)));
            add(string_of({0xF0, 0x66}, head, modrm(0, reg, 7)));
            add(string_of({0xF0}, head, modrm(3, reg, 1)));
        }
        if (head.size() == 1 && head[0] >= 0xD8 && head[0] <= 0xDF)
            for (int m = 0; m < 256; ++m) {
                std::vector<uint8_t> s = string_of({}, head, m);
                s.insert(s.begin(), 0x9B);
                add(s);
            }
    }
    return out;
}

std::vector<std::vector<uint8_t>> sib_strings() {
    std::vector<std::vector<uint8_t>> out;
    for (int mod = 0; mod < 3; ++mod)
        for (int sib = 0; sib < 256; ++sib) {
            std::vector<uint8_t> s = string_of({0x67}, {0x8B}, modrm(mod, 0, 4), sib);
            int disp = mod == 1 ? 1 : mod == 2 || (sib & 7) == 5 ? 4 : 0;
            if (mod == 0 && (sib & 7) == 5) disp = 4;
            s.resize(4 + disp);
            out.push_back(s);
        }
    return out;
}

std::vector<std::vector<uint8_t>> special_strings() {
    return {
        {0x62, 0xF2, 0x8D, 0x4C, 0x12, 0x7B, 0x61},  // vpsllvw zmm7{k4},zmm6,[bp+di+1840h]
        {0xC5, 0xF8, 0x77},                          // vzeroupper
        {0xF0, 0xF0, 0x09, 0x35},                    // lock lock or [di],si
        {0xF3, 0xF3, 0xAF},                          // repe repe scasw
        {0xF2, 0xF3, 0xAF},                          // repe scasw: the last repeat prefix acts
        {0xF3, 0xF2, 0xA6},                          // repne cmpsb
        {0x8F, 0x09, 0x28, 0x95, 0xAA, 0x47, 0x62},  // AMD XOP, map 9: vpshlw xmm5,[bp+si+6247h],xmm2
        {0x8F, 0xE8, 0x40, 0x87, 0xCB, 0x35},        // AMD XOP, map 8: vpmacssdql xmm1,xmm7,xmm3,xmm3
        {0xF3, 0x0F, 0xBC, 0xC3},                    // bsf ax,bx; tzcnt of later processors
        {0xF3, 0x0F, 0xBD, 0xC3},                    // bsr ax,bx; lzcnt of later processors
        {0xF3, 0x0F, 0xBF, 0xE9},                    // movsx bp,cx with a repeat prefix that does nothing
        {0x2E, 0x0F, 0xBE, 0xDC},                    // movsx bx,ah with a segment prefix that does nothing
        {0x36, 0x9B, 0xDD, 0x7C, 0xE3},              // ss wait, then fnstsw [si-1Dh]
        {0xF2, 0x9B, 0xDD, 0x3C},                    // wait with a repeat prefix, then fnstsw [si]
        {0x9B, 0xF0, 0xD9, 0x30},                    // wait, then lock fnstenv, which faults
        {0x2E, 0x3E, 0xFF, 0x65, 0x1F},              // jmp word ptr ds:[di+1Fh]: the last segment prefix acts
    };
}

std::vector<uint8_t> random_stream(size_t size, uint32_t seed) {
    std::mt19937 gen(seed);
    std::vector<uint8_t> out(size);
    for (uint8_t& b : out) b = static_cast<uint8_t>(gen() >> 24);
    return out;
}

}  // namespace opforge::workbench
