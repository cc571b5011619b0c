// The reading of the include file's text, shared by the sources that read its
// sections: the line cursor with its messages, and the small parsers of fields.
#pragma once

#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "base/diagnostics.h"
#include "consumer/include/reader.h"

namespace opforge::consumer::reading {

// The pieces of a text between separators, for a list of any length.
std::vector<std::string_view> split(std::string_view text, std::string_view sep);

// The pieces of a row between separators without a vector, for a row of a few fields:
// the first KEPT are kept and size() counts them all, so that a row's count is checked
// before its pieces are read, and no piece past KEPT is.
struct Pieces {
    static constexpr size_t KEPT = 8;
    std::string_view kept[KEPT];
    size_t count = 0;
    size_t size() const { return count; }
    std::string_view operator[](size_t i) const { return kept[i]; }
};
Pieces pieces(std::string_view text, char sep);
Pieces pieces(std::string_view text, std::string_view sep);

// A character at a time, as LineMatch compares: the prefixes are a few characters.
inline bool starts_with(std::string_view text, std::string_view prefix) {
    if (prefix.size() > text.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (text[i] != prefix[i]) return false;
    return true;
}

// The place of the last text in line, which starts with a tab, or npos: found from
// the line's end by its tabs, as the comments it finds stand at the end of long lines.
inline size_t last_tab_text(std::string_view line, std::string_view text) {
    for (size_t at = line.rfind('\t'); at != std::string_view::npos; at = at ? line.rfind('\t', at - 1) : std::string_view::npos)
        if (starts_with(line.substr(at), text)) return at;
    return std::string_view::npos;
}

// Reads digits of the given base (read_number's, without prefix or suffix); the
// re-rendering check afterwards enforces case, width and leading zeros, so this
// may accept a little more than the format.
bool number(std::string_view digits, int base, unsigned& value);

// A value written as hex digits and an h, as 0138h.
bool read_hex_h(std::string_view item, unsigned& value);

// The digits of a number as opforge writes them, put before end, with the start
// returned: value as %0<digits>x, or %0<digits>X when upper, and as %<width>u would
// (at most 10 characters for a digits or width of at most 10).
char* put_hex(char* end, unsigned value, unsigned digits, bool upper);
char* put_decimal(char* end, unsigned value, unsigned width);

// A line's form as opforge writes it is told piece by piece to one of two sinks, so
// that each form is spelled once: a LineMatch compares each piece with the line in
// place, and only when they differ does a LineText write the form out for the
// message. Both take numbers as pieces of digits, at most 10 wide.
template <class Sink>
struct NumberPieces {
    Sink& hex(unsigned value, unsigned digits, bool upper) {
        char digit[10];
        return static_cast<Sink&>(*this).text({put_hex(std::end(digit), value, digits, upper), std::end(digit)});
    }
    Sink& decimal(unsigned value, unsigned width = 0) {
        char digit[10];
        return static_cast<Sink&>(*this).text({put_decimal(std::end(digit), value, width), std::end(digit)});
    }
};

struct LineMatch : NumberPieces<LineMatch> {
    explicit LineMatch(std::string_view whole) : line(whole) {}
    // Compared a character at a time: the pieces are a few characters long, shorter
    // than the call of a library compare would be. Once a piece differs, the rest
    // is only counted.
    LineMatch& text(std::string_view piece) {
        if (same && piece.size() <= line.size() - at) {
            const char* here = line.data() + at;
            for (size_t i = 0; i < piece.size(); ++i)
                if (here[i] != piece[i]) {
                    same = false;
                    break;
                }
        } else {
            same = false;
        }
        at += piece.size();
        return *this;
    }
    bool whole() const { return same && at == line.size(); }

    std::string_view line;
    size_t at = 0;
    bool same = true;
};

struct LineText : NumberPieces<LineText> {
    LineText& text(std::string_view piece) {
        written += piece;
        return *this;
    }

    std::string written;
};

// Whether text is what form writes.
template <class Form>
bool written_as(std::string_view text, Form form) {
    LineMatch match(text);
    form(match);
    return match.whole();
}

// A table size or index for a message; the tables stay far below 2^32 entries, and
// %u prints the same on every C library, where %zu does not.
inline unsigned count(size_t n) { return static_cast<unsigned>(n); }

// A line or a piece of one between `', its tabs shown as \t and a long one cut.
std::string quoted(std::string_view text);

// A fixed line of the file in words: "an empty line", "the comment line `;--- ...'",
// "the line `...'".
std::string described(std::string_view line);

// The words of the file's first lines, the mark of an include file written by opforge.
constexpr std::string_view HEADER_LINE = ";--- This file was generated by opforge.exe.";

// The cursor over the include file's lines: where reading stands, the messages that
// name the line, the tables filled section by section, and what the checks after the
// last section need to know of the lines they came from.
struct LineCursor {
    std::string name;
    std::vector<std::string_view> lines;
    size_t at = 0;
    IncludeTables tables;
    std::vector<std::pair<std::string_view, int>> symbol_uses;  // MN_ names and their lines
    std::vector<int> info_lines;                           // the line of each opinfo item
    int sqztab_line = 0;
    int squeezed_types_line = 0;  // the last squeezed optypes row
    bool reserved_name_read = false;  // a mne line names a word the listing reserves

    [[noreturn]] void fail(const std::string& what) const { fail_at(static_cast<int>(at) + 1, what); }
    [[noreturn]] void fail_at(int line, const std::string& what) const {
        throw FatalError(format("%s:%d: %s\n", name.c_str(), line, what.c_str()));
    }
    std::string_view peek() const {
        if (at >= lines.size())
            fail_at(static_cast<int>(lines.size()),
                    "the file ends here, before the end of the tables: it is cut short");
        return lines[at];
    }
    int line_number() const { return static_cast<int>(at) + 1; }

    // "expected <what>, found <the line>".
    [[noreturn]] void fail_expected(const std::string& what) const {
        fail("expected " + what + ", found " + (peek().empty() ? std::string("an empty line") : quoted(peek())));
    }
    void expect(std::string_view exact) {
        if (peek() != exact) fail_expected(described(exact));
        ++at;
    }
    // A fixed text of several lines, written with \n between them.
    void expect_block(std::string_view text) {
        for (std::string_view line : split(text, "\n")) expect(line);
    }
    // The parsed pieces, written back in the file's format by form (a function of a
    // LineMatch or a LineText), must give the line again; what names the line for
    // the message.
    template <class Form>
    void require_form(Form form, const char* what) const {
        if (written_as(peek(), form)) return;
        LineText expected;
        form(expected);
        fail(std::string(what) + " not as opforge writes it: expected " + reading::quoted(expected.written));
    }
    // Where each mnemonic's variants end in variant_store, until the array is whole
    // and the spans are set.
    std::vector<size_t> variant_ends;

    void check_start() const;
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
