// The style sheet and the script of the opcode-map page. They are kept as
// map_page.css and map_page.js beside this header and compiled into the program
// by the build (cmake/map_page.cc.in), so that the page needs no other file.
#pragma once

namespace opforge::workbench {

extern const char* const MAP_PAGE_STYLE;
extern const char* const MAP_PAGE_SCRIPT;

}  // namespace opforge::workbench
