// The opcode maps of a hostile include file: the shipped quorvane.inc edited by the
// input's bytes (include_mutator.h); where the reader accepts it, the maps, their text
// and their page are made, and every piece of code that reaches a position is given
// its map position. A crash, a sanitizer report, or a map whose cells do not fill its
// rows is a finding.
#include <cstdint>
#include <string>
#include <vector>

#include "consumer/include/reader.h"
#include "consumer/workbench/map_html.h"
#include "consumer/workbench/map_text.h"
#include "consumer/workbench/opcode_map.h"
#include "consumer_checks.h"
#include "fuzz_checks.h"
#include "include_mutator.h"
#include "include_reading.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text = mutate_include(shipped_include_text(), data, size);
    consumer::IncludeTables tables;
    if (!read_include_checked(text, tables)) return 0;
    std::vector<workbench::OpcodeMap> maps = workbench::opcode_maps(tables);
    for (const workbench::OpcodeMap& map : maps)
        if (map.column_labels.empty() || map.cells.size() % map.column_labels.size() != 0)
            finding("map " + map.id + " has cells that do not fill its rows", text);
    std::string shown = workbench::map_text(maps);
    std::string page = workbench::map_html(maps, {}, "fuzz.inc");
    if (maps.empty() || shown.find(maps[0].title) == std::string::npos || page.find("</html>") == std::string::npos)
        finding("maps without their text or page", text);
    for (const auto& piece : code_reaching_every_position()) workbench::map_position(tables, piece.data(), piece.size());
    return 0;
}
