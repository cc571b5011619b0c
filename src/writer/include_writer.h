// The include-file writer: turns the finished tables into quorvane.inc, one source
// per section. Output goes to a string; the driver puts it in the file.
#pragma once

#include <string>

#include "compiler/tables.h"

namespace opforge {

// The whole include file. On a fatal error, out keeps what was written before it.
void write_tables(Generator& gen, std::string& out);

}  // namespace opforge
