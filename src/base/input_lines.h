// Input files line by line, and the key tokens that every input file uses.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "base/line_position.h"

namespace opforge {

// An input file's text as the reader sees it (see dos_text), and how far it is read.
struct InputFile {
    const char* name = "";
    std::string text;
    size_t pos = 0;
};

// Opens and reads the named file; makes it the current file of the diagnostics.
// A file that cannot be opened or read ends the run with the system-error message.
InputFile open_input(LinePosition& line, const char* name);

// The same for bytes already in memory (tests, fuzzers).
InputFile input_from_bytes(LinePosition& line, const char* name, std::string_view bytes);

// Reads the next significant line into linebuf: comment lines ("#" first) and empty
// lines are counted and skipped. Returns false at the end of the file.
bool read_line(LinePosition& line, InputFile& in);

const char* skip_blanks(const char* p);

// Key terminators: the end of the line, a blank, a TAB and ";".
bool is_key_terminator(char c);
uint16_t get_key(const LinePosition& line, const char*& cursor);

}  // namespace opforge
