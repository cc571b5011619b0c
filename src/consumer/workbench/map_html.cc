/*
 * Builds an HTML page, with style and script inline, that shows opcode maps as tables of buttons,
 * and collects the assembler lines that belong to each map position. map_html reduces the maps
 * once through page_maps and uses that result for the navigation, the tables and a JSON block, so
 * the three agree. The position string ties the parts together: it is the key of the collected
 * forms, the data-pos of a button and the key of the cell's JSON entry. Text from the tables
 * passes through escape_html in markup and json_string in the JSON block.
 */
#include "consumer/workbench/map_html.h"

#include <algorithm>
#include <cstdio>
#include <set>

#include "consumer/asm/assembler.h"
#include "consumer/compare/byte_strings.h"
#include "consumer/workbench/map_page.h"
#include "consumer/workbench/sample_lines.h"

namespace opforge::workbench {

namespace {

constexpr size_t FORMS_PER_POSITION = 4;
// Sample lines are both written and assembled for this address. The two must agree, or a relative
// jump would be encoded with another distance than its line means.
constexpr uint32_t FORM_ADDRESS = 0x100;

// Each input character is looked at once, so the ampersand of a replacement is not escaped again.
// The single quote is left alone, so attribute values must stand in double quotes.
std::string escape_html(const std::string& s) {
    std::string out;
    for (char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default: out += c;
        }
    }
    return out;
}

// A JSON string that may stand inside a script element: no "<" is written as is.
std::string json_string(const std::string& s) {
    std::string out = "\"";
    for (char c : s) {
        // Plain char may be signed. As unsigned, bytes from 80h up are not mistaken for control
        // characters and pass through as the UTF-8 they are part of.
        unsigned char u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || c == '<' || c == '>' || c == '&') {
            char hex[8];
            std::snprintf(hex, sizeof hex, "\\u%04x", u);
            out += hex;
        } else {
            out += c;
        }
    }
    return out + "\"";
}

std::string json_strings(const std::vector<std::string>& list) {
    std::string out = "[";
    for (const std::string& s : list) {
        // A length above 1 means that an element already follows the bracket. Even an empty string
        // adds its two quotes, so the test holds for it too.
        out += out.size() > 1 ? "," : "";
        out += json_string(s);
    }
    return out + "]";
}

// The id of a section and the link to it must both come from here to match. The id 0F BA gives
// map-0F-BA, as an HTML id may not contain spaces.
std::string anchor(const std::string& id) {
    std::string out = "map-";
    for (char c : id) out += c == ' ' ? '-' : c;
    return out;
}

// An instruction gets the same class, such as lv3, as the checkbox label of its level in the
// header; other cells get the name of their kind.
std::string level_class(const MapCell& c) {
    if (c.kind == CellKind::instruction) return "lv" + std::to_string(c.level);
    return cell_kind_name(c.kind);
}

// The coprocessors before the 486, which brought its own: an instruction of an escape
// to the coprocessor at level 8086, 286 or 386 is the 8087's, the 287's or the 387's.
constexpr const char* COPROCESSOR_NAMES[] = {"8087", "8087", "287", "387"};
constexpr int COPROCESSOR_LEVELS = sizeof COPROCESSOR_NAMES / sizeof COPROCESSOR_NAMES[0];

std::string level_name(const MapCell& c) {
    // The table is indexed by level, so level 2 gives 287. Levels past its end, and instructions
    // that are not the coprocessor's, take the processor's name.
    if (c.coprocessor && c.level >= 0 && c.level < COPROCESSOR_LEVELS) return COPROCESSOR_NAMES[c.level];
    return opforge::cpu_name(c.level);
}

// The legend's name of a level: the processor, and the coprocessor that goes with it.
std::string legend_name(int level) {
    std::string name = opforge::cpu_name(level);
    // Level 1 only repeats the 8087 of level 0, so the legend names no coprocessor for it.
    if (level != 1 && level < COPROCESSOR_LEVELS) name += std::string(" / ") + COPROCESSOR_NAMES[level];
    return name;
}

// The maps as the page shows them: a group whose reg field leads to no instruction
// is a free position, and its map of eight free cells is left out.
std::vector<OpcodeMap> page_maps(const std::vector<OpcodeMap>& maps) {
    // Starts with every map that a group cell leads to; the next loop takes out those with at
    // least one cell that is not free, and what remains is empty.
    std::set<std::string> empty_groups;
    for (const OpcodeMap& map : maps)
        for (const MapCell& c : map.cells)
            if (c.kind == CellKind::group) empty_groups.insert(c.leads_to);
    for (const OpcodeMap& map : maps)
        if (std::any_of(map.cells.begin(), map.cells.end(), [](const MapCell& c) { return c.kind != CellKind::free; }))
            empty_groups.erase(map.id);
    std::vector<OpcodeMap> page;
    for (const OpcodeMap& map : maps) {
        if (empty_groups.count(map.id)) continue;
        page.push_back(map);
        for (MapCell& c : page.back().cells)
            if (c.kind == CellKind::group && empty_groups.count(c.leads_to)) {
                // A new MapCell is relied on to be of the free kind. Only the position is carried
                // over, so the mnemonic, the target and the rest of the group cell are gone.
                MapCell free;
                free.position = c.position;
                c = free;
            }
    }
    return page;
}

// Both the +alt mark of a cell and its JSON entry are made from this list, so the mark appears
// just when there is something to show.
std::vector<std::string> alternates(const MapCell& c) {
    std::vector<std::string> out;
    if (!c.operand_size_form.empty()) out.push_back("66h: " + c.operand_size_form);
    if (!c.address_size_form.empty()) out.push_back("67h: " + c.address_size_form);
    if (!c.wait_form.empty()) out.push_back("after WAIT: " + c.wait_form);
    return out;
}

// Keys without a value are left out rather than written empty, so a reader of the JSON must take a
// missing key as none.
std::string cell_json(const MapCell& c, const FormsByPosition& forms) {
    std::string out = "{\"pos\":" + json_string(c.position) + ",\"kind\":" + json_string(cell_kind_name(c.kind));
    if (!c.mnemonic.empty()) out += ",\"mn\":" + json_string(c.mnemonic);
    if (c.kind == CellKind::instruction || c.kind == CellKind::prefix)
        out += ",\"cpu\":" + json_string(level_name(c));
    if (c.kind == CellKind::instruction) out += std::string(",\"lock\":") + (c.lockable ? "true" : "false");
    if (!c.operands.empty()) out += ",\"ops\":" + json_strings(c.operands);
    std::vector<std::string> alt = alternates(c);
    if (!alt.empty()) out += ",\"alt\":" + json_strings(alt);
    if (!c.leads_to.empty()) out += ",\"to\":" + json_string(c.leads_to);
    auto found = forms.find(c.position);
    // Forms are written for instruction cells only, each as a pair of line and bytes, even if the
    // position has forms under another kind.
    if (found != forms.end() && c.kind == CellKind::instruction) {
        out += ",\"forms\":[";
        for (size_t i = 0; i < found->second.size(); ++i) {
            out += i ? ",[" : "[";
            out += json_string(found->second[i].line);
            out += ",";
            out += json_string(found->second[i].bytes);
            out += "]";
        }
        out += "]";
    }
    return out + "}";
}

// data-pos and data-level are the handles for the script: the first equals a key of the JSON
// block, the second the data-level of a checkbox in the header.
void append_cell(std::string& out, const MapCell& c) {
    out += "<td><button type=\"button\" class=\"cell " + level_class(c) + "\" data-pos=\"" + escape_html(c.position) +
           "\" data-kind=\"" + cell_kind_name(c.kind) + "\"";
    if (c.kind == CellKind::instruction || c.kind == CellKind::prefix)
        out += " data-level=\"" + std::to_string(c.level) + "\"";
    out += " aria-label=\"" + escape_html(c.position) + "\">";
    switch (c.kind) {
    case CellKind::free: out += "<span class=\"ops\">free</span>"; break;
    case CellKind::escape:
    case CellKind::group:
    case CellKind::coprocessor:
        out += "<b>" + std::string(c.kind == CellKind::coprocessor ? "fpu" : cell_kind_name(c.kind)) +
               "</b><span class=\"ops\"><span class=\"op\">&#8594; " + escape_html(c.leads_to) + "</span></span>";
        break;
    case CellKind::prefix:
        out += "<b>" + escape_html(c.mnemonic) + "</b><span class=\"ops\">prefix</span><span class=\"lv\">" +
               opforge::cpu_name(c.level) + "</span>";
        break;
    case CellKind::instruction: {
        // Each operand is kept whole; a line may end only after its comma.
        out += "<b>" + escape_html(c.mnemonic) + "</b><span class=\"ops\">";
        for (size_t i = 0; i < c.operands.size(); ++i) {
            out += i ? "<wbr>" : "";
            out += "<span class=\"op\">" + escape_html(c.operands[i]) + (i + 1 < c.operands.size() ? "," : "") + "</span>";
        }
        out += "</span><span class=\"lv\">" + level_name(c);
        if (c.lockable) out += " <span class=\"lock\" title=\"takes LOCK\">L</span>";
        if (!alternates(c).empty()) out += " +alt";
        out += "</span>";
        break;
    }
    }
    out += "</button></td>";
}

// The cells are stored row by row, and the number of column labels gives the width. It must not be
// 0 when there are cells, and the cells must fill whole rows for the last one to be closed. With
// 16 columns, cell 37 is in row 2, column 5.
void append_map(std::string& out, const OpcodeMap& map) {
    bool wide = map.column_labels.size() > 8;
    out += "<section id=\"" + anchor(map.id) + "\"><h2>" + escape_html(map.title) + "</h2><div class=\"scroll\">";
    out += std::string("<table class=\"map ") + (wide ? "wide" : "narrow") + "\"><thead><tr><th></th>";
    for (const std::string& label : map.column_labels) out += "<th scope=\"col\">" + escape_html(label) + "</th>";
    out += "</tr></thead><tbody>";
    size_t columns = map.column_labels.size();
    for (size_t i = 0; i < map.cells.size(); ++i) {
        size_t r = i / columns;
        // A row without a label still gets an empty header cell, so that its cells stay under the
        // right columns.
        if (i % columns == 0)
            out += "<tr><th scope=\"row\">" + (r < map.row_labels.size() ? escape_html(map.row_labels[r]) : "") + "</th>";
        append_cell(out, map.cells[i]);
        if (i % columns == columns - 1) out += "</tr>";
    }
    out += "</tbody></table></div></section>\n";
}

void append_header(std::string& out, const std::vector<OpcodeMap>& maps, const std::string& include_name) {
    out += "<header><h1>Opcode maps of <code>" + escape_html(include_name) + "</code></h1>";
    out += "<fieldset id=\"filter\"><legend>CPU level (untick to dim)</legend>";
    for (int level = opforge::CPU_8086; level <= opforge::CPU_686; ++level)
        out += "<label class=\"lv" + std::to_string(level) + "\"><input type=\"checkbox\" checked data-level=\"" +
               std::to_string(level) + "\"> " + legend_name(level) + "</label>";
    out += "</fieldset><fieldset id=\"legend\"><legend>Other cells</legend><span class=\"key prefix\">prefix</span>"
           "<span class=\"key group\">group / escape</span><span class=\"key free\">free</span>"
           "<span class=\"key\"><span class=\"lock\">L</span>&nbsp;takes LOCK</span>"
           "<span class=\"key\">+alt: 66h, 67h or WAIT form</span></fieldset>";
    out += "<nav aria-label=\"maps\">";
    // These are the reduced maps, so no link leads to a group that was left out.
    for (const OpcodeMap& map : maps) out += "<a href=\"#" + anchor(map.id) + "\">" + escape_html(map.id) + "</a>";
    out += "</nav></header>\n";
}

}  // namespace

// Assembles every sample and files the result under the position its bytes decode to, not under
// the one the sample was made for. A position keeps the first form for each different run of
// prefixes, up to FORMS_PER_POSITION, so its few places show, say, the plain, the 66h and the 67h
// form instead of four similar operands.
FormsByPosition assembler_forms(const consumer::IncludeTables& t) {
    FormsByPosition out;
    std::map<std::string, std::vector<std::string>> prefixes_seen;
    for (const Sample& sample : make_samples(t).samples) {
        std::string line = sample.line(Syntax::ours, FORM_ADDRESS);
        // The highest level is used so that no sample is refused for its processor.
        consumer::Assembled a = consumer::assemble_line(t, line, FORM_ADDRESS, opforge::CPU_686);
        if (a.bytes.empty()) continue;
        std::string position = map_position(t, a.bytes.data(), a.bytes.size());
        std::vector<AssemblerForm>& list = out[position];
        if (list.size() >= FORMS_PER_POSITION) continue;
        std::vector<uint8_t> prefix = leading_prefixes(a.bytes);
        // The prefix bytes in their order are the key: 66 67 and 67 66 count as different, and no
        // prefix gives the empty key.
        std::string key(prefix.begin(), prefix.end());
        std::vector<std::string>& seen = prefixes_seen[position];
        if (std::find(seen.begin(), seen.end(), key) != seen.end()) continue;
        seen.push_back(key);
        std::string hex;
        for (uint8_t b : a.bytes) {
            char text[4];
            std::snprintf(text, sizeof text, "%02X", b);
            hex += hex.empty() ? "" : " ";
            hex += text;
        }
        list.push_back({line, hex});
    }
    return out;
}

std::string map_html(const std::vector<OpcodeMap>& all_maps, const FormsByPosition& forms,
                     const std::string& include_name) {
    const std::vector<OpcodeMap> maps = page_maps(all_maps);
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>Opcode maps of " + escape_html(include_name) + "</title><style>" + MAP_PAGE_STYLE +
                      "</style></head>\n<body>\n";
    append_header(out, maps, include_name);
    out += "<main>\n";
    for (const OpcodeMap& map : maps) append_map(out, map);
    out += "</main>\n<aside id=\"details\" aria-live=\"polite\"><h2>Details</h2><p class=\"hint\">Click a cell, or "
           "move to it with Tab and the arrow keys, to see its operands, assembler forms and alternates.</p></aside>\n";
    // The data block stands before the script, since an inline script runs as soon as it is parsed
    // and can find only what comes above it.
    out += "<script type=\"application/json\" id=\"cells\">{";
    bool first = true;
    for (const OpcodeMap& map : maps)
        for (const MapCell& c : map.cells) {
            // The flag spans both loops, so the comma is also written between maps, and none
            // trails, which JSON would not allow.
            if (!first) out += ",\n";
            out += json_string(c.position);
            out += ':';
            out += cell_json(c, forms);
            first = false;
        }
    // The script goes in unescaped, so its text must not contain a closing script tag.
    out += "}</script>\n<script>" + std::string(MAP_PAGE_SCRIPT) + "</script>\n</body></html>\n";
    return out;
}

}  // namespace opforge::workbench
