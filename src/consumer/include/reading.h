// The reading of the include file's text, shared by the sources that read its
// sections: the line cursor with its messages, and the small parsers of fields.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "consumer/include/reader.h"

namespace opforge::consumer::reading {

std::vector<std::string_view> split(std::string_view text, std::string_view sep);

inline bool starts_with(std::string_view text, std::string_view prefix) {
    return text.substr(0, prefix.size()) == prefix;
}

// Reads digits of the given base; the re-rendering check afterwards enforces case,
// width and leading zeros, so this may accept a little more than the format.
bool number(std::string_view digits, int base, unsigned& value);

// A value written as hex digits and an h, as 0138h.
bool hex_h(std::string_view item, unsigned& value);

// A table size or index for a message; the tables stay far below 2^32 entries, and
// %u prints the same on every C library, where %zu does not.
inline unsigned count(size_t n) { return static_cast<unsigned>(n); }

struct Reader {
    std::string name;
    std::vector<std::string_view> lines;
    size_t at = 0;
    IncludeTables model;
    std::vector<std::pair<std::string, int>> symbol_uses;  // MN_ names and their lines
    std::vector<int> info_lines;                           // the line of each opinfo item
    int sqztab_line = 0;
    int squeezed_types_line = 0;  // the last squeezed optypes row

    [[noreturn]] void fail(const std::string& what) const { fail_at(static_cast<int>(at) + 1, what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw FatalError(format("%s:%d: %s\n", name.c_str(), line, what.c_str()));
    }
    std::string_view peek() const {
        if (at >= lines.size()) fail("unexpected end of file");
        return lines[at];
    }
    int line_number() const { return static_cast<int>(at) + 1; }

    void expect(std::string_view exact) {
        if (peek() != exact) fail("expected \"" + std::string(exact) + "\"");
        ++at;
    }
    // A fixed text of several lines, written with \n between them.
    void expect_block(std::string_view text) {
        for (std::string_view line : split(text, "\n")) expect(line);
    }
    // The parsed pieces, written back in the file's format, must give the line again.
    void require_rendering(const std::string& rendered, const char* form) const {
        if (peek() != rendered) fail(std::string("not in the form ") + form + " (expected \"" + rendered + "\")");
    }

    void read_header();
    void read_oplists();
    void read_agroups();
    void read_mnlist();
    void read_mnemonic(SuffixGroup group);
    Variant read_variant();
    void read_optypes();
    TypeItem type_item(std::string_view item);
    void read_opinfo();
    InfoItem info_item(std::string_view item);
    void read_sqztab();
    std::vector<unsigned> read_word_rows(std::string_view label);
    void read_items(Oplist& entry);
    std::vector<Alternate> read_alternates(const char* name, const char* equate);
    void read_closing();
    void check_tables();
    void check_numbers();
};

}  // namespace opforge::consumer::reading
