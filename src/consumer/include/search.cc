#include "consumer/include/search.h"

#include <filesystem>

#include "base/diagnostics.h"
#include "base/platform.h"

namespace opforge::consumer {

namespace {

bool exists(const std::string& path) { return entry_status(path.c_str()) == 0; }

// Where the x86 tables are installed, from the directory of the installed programs:
// "../share/opforge/x86" under GNU's layout, which the packages and the zip share.
// Where the system does not tell the program's own file (no /proc), or no tables
// lie beside it, the directory the build installs them to.
std::string installed_tables() {
    const std::string built_in = (std::filesystem::path(OPFORGE_INSTALLED_TABLES) / DEFAULT_INCLUDE).string();
    std::string program = executable_path();
    if (program.empty()) return built_in;
    std::filesystem::path tables = std::filesystem::path(program).parent_path() / OPFORGE_TABLES_FROM_PROGRAMS /
                                   DEFAULT_INCLUDE;
    std::string beside = tables.lexically_normal().string();
    return !exists(beside) && exists(built_in) ? built_in : beside;
}

}  // namespace

IncludeChoice choose_include_file(const std::string& given) {
    // A named file is not tested for existence here, so a wrong name is not replaced by one of the
    // other candidates.
    if (!given.empty()) return {given, "named with -i"};
    if (exists(DEFAULT_INCLUDE)) return {DEFAULT_INCLUDE, "in the current directory"};
    std::string installed = installed_tables();
    if (!installed.empty() && exists(installed)) return {installed, "the installed x86 tables"};
    throw FatalError(std::string("no include file: there is no ") + DEFAULT_INCLUDE +
                     " in the current directory, and no installed x86 tables" +
                     (installed.empty() ? std::string() : " at " + installed) +
                     "\nName one with -i FILE, or make quorvane.inc here: run opforge in a directory that holds "
                     "instr.key, instr.ord and instr.set.\n");
}

std::string include_choice_note(const IncludeChoice& choice) {
    return "tables: " + choice.path + " (" + choice.why + ")";
}

}  // namespace opforge::consumer
