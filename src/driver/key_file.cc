/*
 * Fills keytab from lines made of a key and the text of its operand list. Keys with the same text
 * share one entry of opltab, found through the hash table opltab_index, and each new text is given
 * the next offset. The offset runs on in a local of read_key_file, so one call has to read the
 * whole key input.
 */
#include "driver/key_file.h"

#include <algorithm>
#include <cstring>

#include "base/diagnostics.h"
#include "compiler/key_index.h"

namespace opforge {
namespace {

// The ";" starts a comment anywhere in the line; the blanks before it go too.
void cut_comment(char* line) {
    char* semicolon = std::strchr(line, ';');
    if (!semicolon) return;
    while (semicolon > line && (semicolon[-1] == ' ' || semicolon[-1] == '\t')) --semicolon;
    *semicolon = '\0';
}

// A slot of opltab_index for the text, from its length and its first and last
// eight characters: cheap, and lists that share them only cost a comparison more.
unsigned text_hash(const char* text, size_t len) {
    uint64_t head = 0;
    uint64_t tail = 0;
    if (len >= 8) {
        std::memcpy(&head, text, 8);
        std::memcpy(&tail, text + len - 8, 8);
    } else {
        // A text under eight characters lies wholly in head, padded with zeros, while tail stays
        // 0.
        std::memcpy(&head, text, len);
    }
    uint64_t hash = (head * 0x9E3779B97F4A7C15u) ^ (tail * 0xC2B2AE3D27D4EB4Fu) ^ len;
    return static_cast<unsigned>(hash >> 56) & (OPLTAB_INDEX_SIZE - 1);
}

int find_or_add_type(Generator& gen, const char* text, int& running_offset) {
    size_t len = std::strlen(text);
    unsigned h = text_hash(text, len);
    for (; gen.opltab_index[h] != 0; h = (h + 1) & (OPLTAB_INDEX_SIZE - 1))
        if (std::strcmp(gen.opltab[gen.opltab_index[h] - 1].name, text) == 0) return gen.opltab_index[h] - 1;
    // The text still points into the line buffer, which the next read_line overwrites, so the
    // table needs its own copy.
    char* copy = xalloc(gen.arena, static_cast<uint16_t>(len + 1), "operand type name");
    std::memcpy(copy, text, len + 1);
    if (gen.n_opltypes >= MAX_OPLTYPES) fatal<message::too_many_operand_lists>();
    OplType& type = gen.opltab[gen.n_opltypes];
    type.name = copy;
    type.offset = static_cast<int16_t>(running_offset);
    // The next list starts one place per comma plus two further on: a text with one comma moves
    // the offset by 3.
    running_offset += static_cast<int>(std::count(text, text + len, ',')) + 2;
    // The search above stopped at the free place h, so the new entry goes there, stored plus one
    // because 0 means free.
    gen.opltab_index[h] = static_cast<uint8_t>(gen.n_opltypes + 1);
    return gen.n_opltypes++;
}

int16_t width_of(const char* text) {
    // The order matters: a text that contains both names gets width 2.
    if (std::strstr(text, "OP_ALL")) return 2;
    if (std::strstr(text, "OP_R_ADD")) return 8;
    return 1;
}

}  // namespace

void read_key_file(Generator& gen, InputFile& in) {
    int running_offset = FIRST_OPLIST_OFFSET;
    while (read_line(gen.line, in)) {
        // read_line has already dropped empty lines, so a line that becomes empty only here makes
        // get_key stop with "key expected".
        cut_comment(gen.line.linebuf);
        if (gen.n_keys >= MAX_KEYS) fatal<message::too_many_keys>();
        KeyEntry& entry = gen.keytab[gen.n_keys];
        const char* cursor = gen.line.linebuf;
        entry.key = get_key(gen.line, cursor);
        index_key(gen, gen.n_keys);
        const char* text = skip_blanks(cursor);
        entry.oplist = static_cast<int16_t>(find_or_add_type(gen, text, running_offset));
        entry.width = width_of(text);
        ++gen.n_keys;
        // The count already includes this key: offset 295 after 40 keys gives 255 and passes, 296
        // gives 256 and is refused.
        int limit_value = running_offset - gen.n_keys;
        if (limit_value >= 256) fatal<message::operand_list_offset_too_large>(limit_value);
    }
}

}  // namespace opforge
