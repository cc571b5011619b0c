// Input files line by line, and the key tokens that every input file uses.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>

#include "base/line_position.h"
#include "base/platform.h"

namespace opforge {

// An input file read as a DOS text stream (see dos_text) in blocks, so that the memory
// of a run does not depend on the size of its files or the length of their lines.
struct InputFile {
    InputFile() = default;
    InputFile(InputFile&& other) noexcept;
    InputFile& operator=(InputFile&&) = delete;
    ~InputFile();

    const char* name = "";
    InputHandle file;              // the source, or none when the bytes are
    std::string_view bytes;        // the bytes in memory not yet taken
    std::unique_ptr<char[]> text;  // a block of the text
    size_t pos = 0;                // text[pos, end) is read next
    size_t end = 0;
    bool at_end = false;   // no text follows text[end]
    bool cr_held = false;  // the bytes taken so far end in a CR
};

// Opens the named file; makes it the current file of the diagnostics. A file that
// cannot be opened or read ends the run with the system-error message.
InputFile open_input(LinePosition& line, const char* name);

// The same for bytes in memory (tests, fuzzers), which must outlive the InputFile.
InputFile input_from_bytes(LinePosition& line, const char* name, std::string_view bytes);

// Reads the next significant line into linebuf: comment lines ("#" first) and empty
// lines are counted and skipped. Returns false at the end of the file.
bool read_line(LinePosition& line, InputFile& in);

const char* skip_blanks(const char* p);

// Key terminators: the end of the line, a blank, a TAB and ";".
bool is_key_terminator(char c);
uint16_t get_key(const LinePosition& line, const char*& cursor);

}  // namespace opforge
