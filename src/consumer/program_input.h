// The input of opforge-disasm and opforge-asm, read alike by both.
#pragma once

#include <string>

namespace opforge::consumer {

// Reads the file at path whole, or standard input when path is empty or "-", in
// binary and without waiting on a named pipe given as the file. On failure returns
// false with "NAME: reason" in error, NAME being the path or "standard input".
bool read_program_input(const std::string& path, std::string& data, std::string& error);

}  // namespace opforge::consumer
