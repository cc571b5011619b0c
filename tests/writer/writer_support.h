// Helpers for the writer tests: tables filled by the real readers from texts, or
// assembler-table bytes laid out by hand, and cutting one section out of the file.
#pragma once

#include <cstring>
#include <initializer_list>
#include <memory>
#include <string>
#include <vector>

#include "compiler/instr_parser.h"
#include "driver/pipeline.h"
#include "writer/sections.h"
#include "support/test_support.h"

namespace opforge::testing {

// The tables after reading the three texts, ready for the writer.
inline std::unique_ptr<Generator> compiled(const std::string& key_text, const std::string& set_text,
                                           const std::string& order_text = "") {
    auto gen = generator_with(key_text, order_text);
    read_input_text(*gen, SET_INPUT, set_text);
    return gen;
}

// Runs a section writer on a text buffer over out; out keeps what was written also
// when the writer fails.
template <class Section>
void write_section(std::string& out, const Section& section) {
    TextBuffer text(out);
    section(text);
}

// One mntab entry with its own bytes, which follow those of the entry before it.
struct RawEntry {
    const char* name;
    uint16_t flags;
    std::vector<uint8_t> bytes;
};

inline std::unique_ptr<Generator> with_entries(int n_opltypes, std::initializer_list<RawEntry> entries) {
    auto gen = std::make_unique<Generator>();
    gen->n_opltypes = n_opltypes;
    for (const RawEntry& raw : entries) {
        MnEntry& entry = gen->mntab[gen->n_mnemonics++];
        entry.name = raw.name;
        entry.len = static_cast<int16_t>(std::strlen(raw.name));
        entry.asmofs = static_cast<int16_t>(gen->asmtab_len);
        entry.flags = raw.flags;
        for (uint8_t b : raw.bytes) gen->asmtab[gen->asmtab_len++] = b;
    }
    return gen;
}

// The text from the end of the line that holds begin up to the start of the line
// that holds end (to the end of the text when end is empty or not found).
inline std::string between(const std::string& text, const std::string& begin, const std::string& end) {
    size_t from = text.find(begin);
    if (from == std::string::npos) return "<no " + begin + ">";
    from = text.find('\n', from);
    from = from == std::string::npos ? text.size() : from + 1;
    size_t to = end.empty() ? std::string::npos : text.find(end, from);
    if (to == std::string::npos) return text.substr(from);
    to = text.rfind('\n', to);
    return text.substr(from, to == std::string::npos || to < from ? 0 : to + 1 - from);
}

// The one line of text that contains needle, without its line end.
inline std::string line_with(const std::string& text, const std::string& needle) {
    size_t at = text.find(needle);
    if (at == std::string::npos) return "<no " + needle + ">";
    size_t from = text.rfind('\n', at);
    from = from == std::string::npos ? 0 : from + 1;
    size_t to = text.find('\n', at);
    return text.substr(from, to == std::string::npos ? std::string::npos : to - from);
}

}  // namespace opforge::testing
