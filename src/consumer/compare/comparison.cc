#include "consumer/compare/comparison.h"

#include <algorithm>
#include <cstdio>

#include "base/cpu_names.h"
#include "consumer/compare/normalizer.h"
#include "consumer/compare/byte_strings.h"

namespace opforge::workbench {

const char* tool_name(Tool tool) {
    switch (tool) {
    case Tool::objdump: return "objdump";
    case Tool::ndisasm: return "ndisasm";
    case Tool::zydis: return "zydis";
    case Tool::capstone: return "capstone";
    }
    return "?";
}

const char* kind_name(DiffKind kind) {
    switch (kind) {
    case DiffKind::omitted: return "omitted";
    case DiffKind::extra: return "extra";
    case DiffKind::length: return "length";
    case DiffKind::text: return "text";
    case DiffKind::level: return "level";
    case DiffKind::record: return "record";
    }
    return "?";
}

bool differs(Tool tool, const std::vector<uint8_t>& bytes, const Reading& ours, const Reading& theirs,
             Difference& d) {
    d = Difference{tool, DiffKind::text, bytes, position_label(bytes), ours, theirs, ""};
    if (!ours.valid && !theirs.valid) return false;
    if (ours.valid != theirs.valid) {
        d.kind = ours.valid ? DiffKind::extra : DiffKind::omitted;
        return true;
    }
    if (ours.length != theirs.length) {
        d.kind = DiffKind::length;
        return true;
    }
    Sizes sizes = sizes_of(bytes.data(), ours.length);
    Canonical a = normalize(ours.text, sizes), b = normalize(theirs.text, sizes);
    if (!same_instruction(a, b, &d.detail)) {
        d.detail += " (" + to_string(a) + " | " + to_string(b) + ")";
        return true;
    }
    // A level above the tool's is as much a difference as one below: where the tool
    // is unsure (Zydis files many 386 opcodes under the 8086's set, and the tables
    // may name the processor that documented an instruction rather than the
    // stepping that first had it), an accepted row says so. FS, GS, 66h and 67h
    // came with the 386.
    int level = theirs.level;
    for (uint8_t p : leading_prefixes(bytes))
        if (level >= 0 && p >= 0x64 && p <= 0x67) level = std::max(level, 3);
    if (level < 0 || ours.level < 0 || ours.level == level) return false;
    d.kind = DiffKind::level;
    d.detail = std::string("level ") + cpu_name(ours.level) + " / " + cpu_name(level);
    return true;
}

std::string describe(const Difference& d) {
    std::string hex;
    size_t n = std::max(d.ours.length, d.theirs.length);
    for (size_t i = 0; i < d.bytes.size() && i < n; ++i) {
        char b[4];
        std::snprintf(b, sizeof b, "%02x ", d.bytes[i]);
        hex += b;
    }
    if (!hex.empty()) hex.pop_back();
    auto side = [](const Reading& r) {
        return r.valid ? "\"" + r.text + "\" (" + std::to_string(r.length) + ")" : std::string("invalid");
    };
    std::string s = std::string(tool_name(d.tool)) + " " + kind_name(d.kind) + " at " + d.label + " [" + hex +
                    "]: ours " + side(d.ours) + ", " + tool_name(d.tool) + " " + side(d.theirs);
    if (!d.detail.empty()) s += ": " + d.detail;
    return s;
}

}  // namespace opforge::workbench
