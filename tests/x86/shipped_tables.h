// The tables of data/x86/quorvane.inc, read once per test program.
#pragma once

#include "consumer/include/reader.h"

namespace opforge::testing {

inline const consumer::IncludeTables& shipped_tables() {
    static const consumer::IncludeTables tables =
        consumer::read_include_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");
    return tables;
}

}  // namespace opforge::testing
