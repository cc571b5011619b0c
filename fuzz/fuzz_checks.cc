/*
 * Holds the assertions about a run: which texts the program may print, what a fresh generator
 * looks like, and how two finished generators are compared. Messages and notices are tested
 * against the printf formats in ALL_MESSAGES by a small matcher that treats placeholders as
 * patterns. The checks return an empty string for a good result and a description of the problem
 * otherwise, and leave the reaction to the caller; finding() is the one function here that ends
 * the process.
 */
#include "fuzz_checks.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "driver/pipeline.h"

namespace opforge::fuzz {
namespace {

bool is_hex(char c, bool upper) {
    if (c >= '0' && c <= '9') return true;
    return upper ? (c >= 'A' && c <= 'F') : (c >= 'a' && c <= 'f');
}

// Recursive match with backtracking; %s and %c never take a line end, which no
// placeholder of the program's texts can hold.
bool match_from(std::string_view text, size_t t, const char* f) {
    // t is the place in the text and f the place in the format; they advance together. Recursion
    // happens at %s alone, since the other placeholders have a single reading.
    while (*f) {
        if (*f != '%') {
            if (t >= text.size() || text[t] != *f) return false;
            ++t;
            ++f;
            continue;
        }
        ++f;
        if (*f == '%') {
            if (t >= text.size() || text[t] != '%') return false;
            ++t;
            ++f;
            continue;
        }
        // Of the flags, 0 alone matters here: with it, the number may not start with spaces.
        bool zero_pad = false;
        while (*f == '-' || *f == '0' || *f == '#' || *f == '+' || *f == ' ') zero_pad |= *f++ == '0';
        int width = 0;
        while (*f >= '0' && *f <= '9') width = width * 10 + (*f++ - '0');
        while (*f == 'l' || *f == 'h') ++f;
        char conv = *f++;
        if (conv == 's') {
            // Tries the shortest text first, the empty one included, and grows it until the rest
            // of the format fits. With `%s: %d' and `a: b: 7', taking `a' fails because b is no
            // digit, and taking `a: b' succeeds.
            for (size_t end = t;; ++end) {
                if (match_from(text, end, f)) return true;
                if (end >= text.size() || text[end] == '\n') return false;
            }
        }
        if (conv == 'c') {
            if (t >= text.size() || text[t] == '\n') return false;
            ++t;
            continue;
        }
        // The width is a minimum that counts padding and sign: for %4d, two spaces and `12' span 4
        // and pass, one space and `12' span 3 and fail.
        size_t start = t;
        if (!zero_pad)
            while (t < text.size() && text[t] == ' ') ++t;
        if (conv == 'd' && t < text.size() && text[t] == '-') ++t;
        size_t digits = t;
        while (t < text.size() &&
               (conv == 'X' || conv == 'x' ? is_hex(text[t], conv == 'X') : (text[t] >= '0' && text[t] <= '9')))
            ++t;
        if (t == digits) return false;
        if (t - start < static_cast<size_t>(width)) return false;
        // A greedy number is the only reading: the texts never put a digit right after one.
    }
    // Text left over after the end of the format is a mismatch.
    return t == text.size();
}

// Lines of a text as read_line counts them at most: every piece holds one byte or more.
int max_line_number(const std::string& raw) { return static_cast<int>(dos_text(raw).size()); }

// On success the prefix is cut off message, so that the caller can match the rest; on failure
// message stays as it was.
std::string check_line_prefix(std::string_view& message, const Inputs& inputs) {
    static const char LINE[] = "Line ";
    if (message.substr(0, 5) != LINE) return "no line prefix";
    size_t p = 5;
    long number = 0;
    size_t digits = p;
    // Nine digits at most, so number cannot overflow a long; a tenth digit then fails the
    // comparison with the words that must follow the number.
    while (p < message.size() && message[p] >= '0' && message[p] <= '9' && p - digits < 9)
        number = number * 10 + (message[p++] - '0');
    if (p == digits) return "line prefix without a line number";
    struct Named {
        const char* name;
        const std::string* text;
    } files[] = {{"instr.key", &inputs.key}, {"instr.ord", &inputs.order}, {"instr.set", &inputs.set}};
    for (const Named& file : files) {
        std::string middle = std::string(" of `") + file.name + "':  ";
        if (message.substr(p, middle.size()) != middle) continue;
        if (number < 1 || number > max_line_number(*file.text))
            return format("line number %ld outside %s", number, file.name);
        message.remove_prefix(p + middle.size());
        return "";
    }
    return "line prefix names no input file";
}

}  // namespace

// grammar_mutate falls back to the same six key names, so keep the two lists in step if its lines
// are to name keys that exist here.
const char* const BUILTIN_KEYS =
    "a OP_R\n"
    "b OP_R,OP_M\n"
    "w OP_ALL,OP_IMM\n"
    "r OP_R_ADD\n"
    "ab OP_A,OP_B ; two characters\n"
    "m\n";

std::vector<std::string> split_input(std::string_view data) {
    std::vector<std::string> parts;
    for (;;) {
        // n markers give n + 1 parts, so the result holds at least one. The marker also counts at
        // the end of a longer line: `x%%%', a line end and `y' give the parts `x' and `y'.
        size_t at = data.find(SEPARATOR);
        if (at == std::string_view::npos) break;
        parts.emplace_back(data.substr(0, at));
        data.remove_prefix(at + SEPARATOR.size());
    }
    parts.emplace_back(data);
    return parts;
}

bool matches_format(std::string_view text, const char* fmt) { return match_from(text, 0, fmt); }

namespace {

bool names_system_error(std::string_view body, std::string_view text) {
    std::string head = std::string(text) + ": ";
    // Strictly longer, so a message with nothing after the colon is not accepted.
    return body.size() > head.size() && body.substr(0, head.size()) == head;
}

// Whether body is a system-error message of the program: a text the driver names,
// ": " and the system's description.
bool is_system_error(std::string_view body) {
    for (const Message* message : ALL_MESSAGES) {
        if (message->reporter != Reporter::system) continue;
        // The one text that is not fixed is the name of an input file.
        if (std::string_view(message->format) != "%s") {
            if (names_system_error(body, message->format)) return true;
            continue;
        }
        // As a wildcard, `%s' would accept whatever stands before the colon, so the file names are
        // tried one by one.
        for (const InputPhase& phase : INPUT_PHASES)
            if (names_system_error(body, phase.file)) return true;
    }
    return false;
}

}  // namespace

std::string check_message(std::string_view message, const Inputs& inputs, bool system_errors) {
    if (message.empty() || message.back() != '\n') return "message without its line end";
    std::string_view body = message.substr(0, message.size() - 1);
    if (system_errors && body.find('\n') == std::string_view::npos && is_system_error(body)) return "";
    // rest loses the line prefix if that is valid; body keeps it, because plain messages are
    // matched whole.
    std::string_view rest = body;
    std::string prefix_problem = check_line_prefix(rest, inputs);
    int matches = 0;
    for (const Message* form : ALL_MESSAGES) {
        if (form->reporter == Reporter::at_line) {
            if (!prefix_problem.empty() || !matches_format(rest, form->format)) continue;
        } else if (form->reporter != Reporter::plain || !matches_format(body, form->format)) {
            continue;
        }
        // The loop goes on after a match, because a message that fits two formats is reported too.
        ++matches;
    }
    if (matches == 1) return "";
    if (matches > 1) return "message matches more than one text";
    return prefix_problem.empty() ? "not a message of the program" : "not a message of the program (" + prefix_problem + ")";
}

std::string check_notices(std::string_view notices) {
    while (!notices.empty()) {
        size_t end = notices.find('\n');
        if (end == std::string_view::npos) return "notice without its line end";
        // The line end stays in the piece, so a notice format must contain it; message formats are
        // matched without one.
        std::string_view one = notices.substr(0, end + 1);
        bool known = false;
        for (const Message* notice : ALL_MESSAGES) {
            // One fitting format is enough here, unlike in check_message.
            if (notice->reporter == Reporter::notice) known |= matches_format(one, notice->format);
            // Only instr.set gives a notice with its line.
            if (notice->reporter == Reporter::notice_at_line)
                known |= matches_format(one, ("Line %d of `instr.set':  " + std::string(notice->format)).c_str());
        }
        if (!known) return "not a notice of the program";
        notices.remove_prefix(end + 1);
    }
    return "";
}

namespace {

template <typename T, size_t N>
bool all_zero(const T (&table)[N]) {
    // The table comes in by reference, so sizeof covers the whole array. The comparison includes
    // padding inside the elements, which therefore has to be zero as well.
    static const unsigned char zeros[sizeof table] = {};
    return std::memcmp(table, zeros, sizeof table) == 0;
}

}  // namespace

// Tables come first, then counters, then the single fields; the first deviation ends the check.
std::string check_clean(const Generator& gen) {
    // Every table element is zero in all its bytes at the start (null pointers, 0 keys).
    struct Table {
        const char* name;
        bool zero;
    } tables[] = {
        {"keytab", all_zero(gen.keytab)},   {"opltab", all_zero(gen.opltab)},   {"ordtab", all_zero(gen.ordtab)},
        {"key_index", all_zero(gen.key_index)}, {"opltab_index", all_zero(gen.opltab_index)}, {"optypes", all_zero(gen.optypes)}, {"opinfo", all_zero(gen.opinfo)},
        {"opmach", all_zero(gen.opmach)},   {"mntab", all_zero(gen.mntab)},     {"asmtab", all_zero(gen.asmtab)},
        {"savetab", all_zero(gen.savetab)}, {"agroups", all_zero(gen.agroups)}, {"wtab1", all_zero(gen.wtab1)},
        {"wtab2", all_zero(gen.wtab2)},     {"ltabo1", all_zero(gen.ltabo1)},   {"ltabo2", all_zero(gen.ltabo2)},
        {"ltaba1", all_zero(gen.ltaba1)},   {"ltaba2", all_zero(gen.ltaba2)},   {"locktab", all_zero(gen.locktab)},
        {"linebuf", all_zero(gen.line.linebuf)},
    };
    for (const Table& table : tables)
        if (!table.zero) return std::string(table.name) + " not clean";
    int64_t counters[] = {gen.n_keys,   gen.n_opltypes, gen.n_ordrules, gen.n_mnemonics, gen.asmtab_len, gen.n_saved,
                      gen.n_agroups, gen.n_wtab,    gen.n_ltabo,    gen.n_ltaba,     gen.n_lock,     gen.line.lineno};
    if (std::any_of(std::begin(counters), std::end(counters), [](int64_t n) { return n != 0; })) return "a counter not 0";
    if (gen.mnlist_head != nullptr) return "mnlist_head set";
    if (!(gen.keyseen == KeySet{}) || gen.order_closed) return "order check state set";
    for (const KeySet& before : gen.order_before)
        if (!(before == KeySet{})) return "order_before not clean";
    // The start value is a pointer to an empty string, so a null pointer counts as not clean too.
    if (gen.line.curfile == nullptr || gen.line.curfile[0] != '\0') return "curfile set";
    if (!gen.notices.empty()) return "notices not empty";
    if (!gen.arena.blocks.empty()) return "arena not empty";
    return "";
}

std::string table_digest(const Generator& gen) {
    std::string d;
    // Entries are written as their index in keytab, -1 for null: addresses would differ between
    // two generators with the same content.
    auto index_of = [&](const KeyEntry* entry) { return entry ? static_cast<int>(entry - gen.keytab) : -1; };
    for (int i = 0; i < gen.n_keys; ++i)
        append_format(d, "k%d %04x %d %d\n", i, gen.keytab[i].key, gen.keytab[i].oplist, gen.keytab[i].width);
    for (int i = 0; i < gen.n_opltypes; ++i)
        append_format(d, "t%d %s %d\n", i, gen.opltab[i].name ? gen.opltab[i].name : "(null)", gen.opltab[i].offset);
    for (int i = 0; i < gen.n_ordrules; ++i)
        append_format(d, "o%d %d %d\n", i, index_of(gen.ordtab[i].first), index_of(gen.ordtab[i].second));
    // Opcodes whose three values are zero are left out; the opcode number printed with the others
    // shows which ones were skipped.
    for (int n = 0; n < N_UNSQUEEZED; ++n)
        if (gen.optypes[n] || gen.opinfo[n] || gen.opmach[n])
            append_format(d, "n%03x %d %04x %d\n", n, gen.optypes[n], gen.opinfo[n], gen.opmach[n]);
    for (int i = 0; i < gen.n_mnemonics; ++i) {
        const MnEntry& m = gen.mntab[i];
        // The link to the next entry becomes an index into mntab, with -1 for null.
        append_format(d, "m%d %s %d %d %u %d\n", i, m.name ? m.name : "(null)", m.len, m.asmofs, m.flags,
                      m.next ? static_cast<int>(m.next - gen.mntab) : -1);
    }
    d += "asm";
    for (int i = 0; i < gen.asmtab_len; ++i) append_format(d, " %02x", gen.asmtab[i]);
    d += "\nsave";
    for (int i = 0; i < gen.n_saved; ++i) append_format(d, " %u", gen.savetab[i]);
    d += "\ngroups";
    for (int i = 0; i < gen.n_agroups; ++i) append_format(d, " %x/%x", gen.agroups[i].value, gen.agroups[i].unsq);
    // b is null for a table with one column, as for locktab, and 0 is printed in its place.
    auto pairs = [&](const char* name, const uint16_t* a, const uint16_t* b, int n) {
        append_format(d, "\n%s", name);
        for (int i = 0; i < n; ++i) append_format(d, " %x:%u", a[i], b ? b[i] : 0u);
    };
    pairs("w", gen.wtab1, gen.wtab2, gen.n_wtab);
    pairs("lo", gen.ltabo1, gen.ltabo2, gen.n_ltabo);
    pairs("la", gen.ltaba1, gen.ltaba2, gen.n_ltaba);
    pairs("lock", gen.locktab, nullptr, gen.n_lock);
    d += "\nnotices " + gen.notices;
    return d;
}

void finding(const std::string& what, std::string_view detail) {
    std::fprintf(stderr, "\n*** opforge fuzz finding: %s\n--- detail (%zu bytes):\n", what.c_str(), detail.size());
    // Written by length, because the detail can hold zero bytes and need not end in one.
    std::fwrite(detail.data(), 1, detail.size(), stderr);
    std::fputs("\n---\n", stderr);
    std::abort();
}

}  // namespace opforge::fuzz
