// What the workbench programs write: to standard output, or to a file named by an
// option ("-" for standard output), replacing it safely.
#pragma once

#include <string>

namespace opforge::workbench {

// Both throw FatalError with "PROGRAM: NAME: reason\n" when the text did not get there.
void write_output(const std::string& program, const std::string& text);
void write_output_file(const std::string& program, const std::string& path, const std::string& text);

}  // namespace opforge::workbench
