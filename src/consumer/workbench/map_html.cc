#include "consumer/workbench/map_html.h"

#include <algorithm>
#include <cstdio>

#include "consumer/asm/assembler.h"
#include "consumer/compare/byte_strings.h"
#include "consumer/workbench/sample_lines.h"

namespace opforge::workbench {

namespace {

constexpr size_t FORMS_PER_POSITION = 4;
constexpr uint32_t FORM_ADDRESS = 0x100;

const char* const STYLE = R"CSS(
:root { --ink: #1b1b1f; --muted: #5b5f66; --line: #c9ccd1; --paper: #fbfbfc; --focus: #0b57d0;
  --lv0: #dcebfb; --lv1: #d8f2df; --lv2: #fbefc6; --lv3: #fbdcc6; --lv4: #f4d3e8; --lv5: #e2d8f8; --lv6: #cdeeee;
  --free: #f0f0f2; --prefix: #e7e3d4; --dispatch: #d9dde3; }
* { box-sizing: border-box; }
body { margin: 0; font: 14px/1.35 system-ui, sans-serif; color: var(--ink); background: var(--paper);
  display: grid; grid-template-columns: minmax(0, 1fr) 17rem; min-height: 100vh; }
header { grid-column: 1 / -1; padding: .6rem 1rem; border-bottom: 1px solid var(--line); display: flex;
  flex-wrap: wrap; gap: .4rem 1.5rem; align-items: center; }
h1 { font-size: 1.15rem; margin: 0; min-width: 0; overflow-wrap: anywhere; }
h2 { font-size: 1rem; margin: 1.2rem 0 .4rem; }
main { padding: 0 1rem 2rem; min-width: 0; }
nav { font-size: .8rem; display: flex; flex-wrap: wrap; gap: .2rem .6rem; }
nav a { color: var(--focus); }
fieldset { border: 1px solid var(--line); border-radius: 6px; margin: 0; padding: .25rem .6rem;
  display: flex; flex-wrap: wrap; gap: .3rem .5rem; align-items: center; }
legend { font-size: .8rem; color: var(--muted); padding: 0 .3rem; }
fieldset label, .key { display: inline-flex; align-items: center; gap: .25rem; font-size: .8rem;
  padding: .1rem .4rem; border-radius: 4px; border: 1px solid var(--line); }
.scroll { overflow-x: auto; }
table.map { border-collapse: collapse; table-layout: fixed; }
table.map th { font: 600 .75rem ui-monospace, monospace; color: var(--muted); padding: .15rem; }
table.map td { padding: 0; border: 1px solid var(--line); vertical-align: top; height: 1px; }
table.wide { width: 100%; min-width: 54rem; }
table.map th[scope=row] { width: 1.9rem; }
table.narrow td { width: 7.5rem; }
.cell { all: unset; box-sizing: border-box; display: flex; flex-direction: column; justify-content: flex-start; width: 100%; height: 100%; min-height: 3.3rem;
  padding: .15rem .15rem; font-size: .68rem; line-height: 1.2; cursor: pointer; overflow-wrap: anywhere; hyphens: none; }
button.cell:focus-visible, button.cell.selected { outline: 3px solid var(--focus); outline-offset: -3px; }
.cell b { display: block; font-size: .8rem; }
.cell .ops { display: block; color: #2d3036; }
.cell .lv { display: block; color: var(--muted); font-size: .65rem; }
.cell .lock { font-weight: 700; color: #8a1c1c; }
.lv0 { background: var(--lv0); } .lv1 { background: var(--lv1); } .lv2 { background: var(--lv2); }
.lv3 { background: var(--lv3); } .lv4 { background: var(--lv4); } .lv5 { background: var(--lv5); }
.lv6 { background: var(--lv6); } .free { background: var(--free); color: #9a9ca1; }
.prefix { background: var(--prefix); } .escape, .group, .coprocessor { background: var(--dispatch); }
.cell { transition: opacity .1s; }
.hide-lv0 .cell.lv0, .hide-lv1 .cell.lv1, .hide-lv2 .cell.lv2, .hide-lv3 .cell.lv3, .hide-lv4 .cell.lv4,
.hide-lv5 .cell.lv5, .hide-lv6 .cell.lv6 { opacity: .15; }
aside { border-left: 1px solid var(--line); padding: .8rem 1rem; position: sticky; top: 0; align-self: start;
  max-height: 100vh; overflow: auto; background: #fff; }
aside h2 { margin-top: 0; font: 700 1.1rem ui-monospace, monospace; }
aside dl { display: grid; grid-template-columns: auto 1fr; gap: .2rem .6rem; margin: 0 0 .6rem; }
aside dt { color: var(--muted); }
aside dd { margin: 0; font-family: ui-monospace, monospace; }
aside ul { margin: .2rem 0 .6rem; padding-left: 1.1rem; font: .85rem ui-monospace, monospace; }
.hint { color: var(--muted); font-size: .85rem; }
@media (max-width: 800px) {
  body { display: block; font-size: 15px; }
  aside { position: sticky; bottom: 0; top: auto; max-height: 40vh; border-left: 0; border-top: 2px solid var(--line);
    box-shadow: 0 -2px 8px rgba(0,0,0,.12); }
  table.wide { min-width: 48rem; }
  button.cell { min-height: 2.8rem; }
}
)CSS";

const char* const SCRIPT = R"JS(
(function () {
  'use strict';
  var data = JSON.parse(document.getElementById('cells').textContent);
  var aside = document.getElementById('details');
  var selected = null;
  function el(tag, text) { var e = document.createElement(tag); if (text !== undefined) e.textContent = text; return e; }
  function row(dl, term, value) { dl.appendChild(el('dt', term)); dl.appendChild(el('dd', value)); }
  function show(button) {
    if (selected) selected.classList.remove('selected');
    selected = button;
    button.classList.add('selected');
    var c = data[button.dataset.pos];
    aside.textContent = '';
    aside.appendChild(el('h2', c.pos));
    var dl = el('dl');
    row(dl, 'kind', c.kind);
    if (c.mn) row(dl, c.kind === 'prefix' ? 'prefix' : 'mnemonic', c.mn);
    if (c.kind === 'instruction' || c.kind === 'prefix') row(dl, 'CPU', c.cpu);
    if (c.kind === 'instruction') row(dl, 'LOCK', c.lock ? 'allowed' : 'no');
    aside.appendChild(dl);
    if (c.ops && c.ops.length) {
      aside.appendChild(el('h3', 'Operands'));
      var ol = el('ul');
      c.ops.forEach(function (o) { ol.appendChild(el('li', o)); });
      aside.appendChild(ol);
    }
    if (c.alt && c.alt.length) {
      aside.appendChild(el('h3', 'Alternates'));
      var al = el('ul');
      c.alt.forEach(function (a) { al.appendChild(el('li', a)); });
      aside.appendChild(al);
    }
    if (c.forms && c.forms.length) {
      aside.appendChild(el('h3', 'Assembler forms'));
      var fl = el('ul');
      c.forms.forEach(function (f) { fl.appendChild(el('li', f[0] + '  \u2192  ' + f[1])); });
      aside.appendChild(fl);
    }
    if (c.to) {
      var p = el('p'), a = el('a', 'Open the map ' + c.to);
      a.href = '#map-' + c.to.replace(/ /g, '-');
      p.appendChild(a);
      aside.appendChild(p);
    }
  }
  document.addEventListener('click', function (e) {
    var b = e.target.closest('button.cell');
    if (b) show(b);
  });
  document.addEventListener('focusin', function (e) {
    if (e.target.matches && e.target.matches('button.cell')) show(e.target);
  });
  // Arrow keys move between the cells of one map.
  document.addEventListener('keydown', function (e) {
    var b = e.target.closest && e.target.closest('button.cell');
    if (!b) return;
    var td = b.parentElement, tr = td.parentElement, col = Array.prototype.indexOf.call(tr.children, td), next = null;
    if (e.key === 'ArrowLeft') next = td.previousElementSibling;
    else if (e.key === 'ArrowRight') next = td.nextElementSibling;
    else if (e.key === 'ArrowUp' && tr.previousElementSibling) next = tr.previousElementSibling.children[col];
    else if (e.key === 'ArrowDown' && tr.nextElementSibling) next = tr.nextElementSibling.children[col];
    if (next && next.querySelector('button.cell')) { next.querySelector('button.cell').focus(); e.preventDefault(); }
  });
  document.querySelectorAll('#filter input').forEach(function (box) {
    box.addEventListener('change', function () {
      document.body.classList.toggle('hide-lv' + box.dataset.level, !box.checked);
    });
  });
})();
)JS";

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
        out += out.size() > 1 ? "," : "";
        out += json_string(s);
    }
    return out + "]";
}

std::string anchor(const std::string& id) {
    std::string out = "map-";
    for (char c : id) out += c == ' ' ? '-' : c;
    return out;
}

std::string level_class(const MapCell& c) {
    if (c.kind == CellKind::instruction) return "lv" + std::to_string(c.level);
    return cell_kind_name(c.kind);
}

std::vector<std::string> alternates(const MapCell& c) {
    std::vector<std::string> out;
    if (!c.operand_size_form.empty()) out.push_back("66h: " + c.operand_size_form);
    if (!c.address_size_form.empty()) out.push_back("67h: " + c.address_size_form);
    if (!c.wait_form.empty()) out.push_back("after WAIT: " + c.wait_form);
    return out;
}

std::string cell_json(const MapCell& c, const FormsByPosition& forms) {
    std::string out = "{\"pos\":" + json_string(c.position) + ",\"kind\":" + json_string(cell_kind_name(c.kind));
    if (!c.mnemonic.empty()) out += ",\"mn\":" + json_string(c.mnemonic);
    if (c.kind == CellKind::instruction || c.kind == CellKind::prefix)
        out += ",\"cpu\":" + json_string(consumer::cpu_name(c.level));
    if (c.kind == CellKind::instruction) out += std::string(",\"lock\":") + (c.lockable ? "true" : "false");
    if (!c.operands.empty()) out += ",\"ops\":" + json_strings(c.operands);
    std::vector<std::string> alt = alternates(c);
    if (!alt.empty()) out += ",\"alt\":" + json_strings(alt);
    if (!c.leads_to.empty()) out += ",\"to\":" + json_string(c.leads_to);
    auto found = forms.find(c.position);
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
               "</b><span class=\"ops\">&#8594; " + escape_html(c.leads_to) + "</span>";
        break;
    case CellKind::prefix:
        out += "<b>" + escape_html(c.mnemonic) + "</b><span class=\"ops\">prefix</span><span class=\"lv\">" +
               consumer::cpu_name(c.level) + "</span>";
        break;
    case CellKind::instruction: {
        out += "<b>" + escape_html(c.mnemonic) + "</b><span class=\"ops\">";
        for (size_t i = 0; i < c.operands.size(); ++i) {
            out += i ? ",<wbr>" : "";
            out += escape_html(c.operands[i]);
        }
        out += "</span><span class=\"lv\">" + std::string(consumer::cpu_name(c.level));
        if (c.lockable) out += " <span class=\"lock\" title=\"takes LOCK\">L</span>";
        if (!alternates(c).empty()) out += " +alt";
        out += "</span>";
        break;
    }
    }
    out += "</button></td>";
}

void append_map(std::string& out, const OpcodeMap& map) {
    bool wide = map.column_labels.size() > 8;
    out += "<section id=\"" + anchor(map.id) + "\"><h2>" + escape_html(map.title) + "</h2><div class=\"scroll\">";
    out += std::string("<table class=\"map ") + (wide ? "wide" : "narrow") + "\"><thead><tr><th></th>";
    for (const std::string& label : map.column_labels) out += "<th scope=\"col\">" + escape_html(label) + "</th>";
    out += "</tr></thead><tbody>";
    size_t columns = map.column_labels.size();
    for (size_t i = 0; i < map.cells.size(); ++i) {
        size_t r = i / columns;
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
    for (int level = consumer::CPU_8086; level <= consumer::CPU_686; ++level)
        out += "<label class=\"lv" + std::to_string(level) + "\"><input type=\"checkbox\" checked data-level=\"" +
               std::to_string(level) + "\"> " + consumer::cpu_name(level) + "</label>";
    out += "</fieldset><fieldset id=\"legend\"><legend>Other cells</legend><span class=\"key prefix\">prefix</span>"
           "<span class=\"key group\">group / escape</span><span class=\"key free\">free</span>"
           "<span class=\"key\"><span class=\"lock\">L</span>&nbsp;takes LOCK</span>"
           "<span class=\"key\">+alt: 66h, 67h or WAIT form</span></fieldset>";
    out += "<nav aria-label=\"maps\">";
    for (const OpcodeMap& map : maps) out += "<a href=\"#" + anchor(map.id) + "\">" + escape_html(map.id) + "</a>";
    out += "</nav></header>\n";
}

}  // namespace

FormsByPosition assembler_forms(const consumer::IncludeTables& t) {
    FormsByPosition out;
    std::map<std::string, std::vector<std::string>> prefixes_seen;
    for (const Sample& sample : make_samples(t).samples) {
        std::string line = sample.line(Syntax::ours, FORM_ADDRESS);
        consumer::Assembled a = consumer::assemble_line(t, line, FORM_ADDRESS, consumer::CPU_686);
        if (a.bytes.empty()) continue;
        std::string position = map_position(t, a.bytes.data(), a.bytes.size());
        std::vector<AssemblerForm>& list = out[position];
        if (list.size() >= FORMS_PER_POSITION) continue;
        std::vector<uint8_t> prefix = leading_prefixes(a.bytes);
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

std::string map_html(const std::vector<OpcodeMap>& maps, const FormsByPosition& forms, const std::string& include_name) {
    std::string out = "<!DOCTYPE html>\n<html lang=\"en\"><head><meta charset=\"utf-8\">"
                      "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">"
                      "<title>Opcode maps of " + escape_html(include_name) + "</title><style>" + STYLE +
                      "</style></head>\n<body>\n";
    append_header(out, maps, include_name);
    out += "<main>\n";
    for (const OpcodeMap& map : maps) append_map(out, map);
    out += "</main>\n<aside id=\"details\" aria-live=\"polite\"><h2>Details</h2><p class=\"hint\">Click a cell, or "
           "move to it with Tab and the arrow keys, to see its operands, assembler forms and alternates.</p></aside>\n";
    out += "<script type=\"application/json\" id=\"cells\">{";
    bool first = true;
    for (const OpcodeMap& map : maps)
        for (const MapCell& c : map.cells) {
            if (!first) out += ",\n";
            out += json_string(c.position);
            out += ':';
            out += cell_json(c, forms);
            first = false;
        }
    out += "}</script>\n<script>" + std::string(SCRIPT) + "</script>\n</body></html>\n";
    return out;
}

}  // namespace opforge::workbench
