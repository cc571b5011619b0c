// Where a reader stands in its input: the current line and the file it comes from.
// Every message about an input line is made from this record alone.
#pragma once

#include <cstdint>

namespace opforge {

// A line holds at most 130 characters; the buffer also keeps a CR and the NUL.
constexpr int LINEBUF_SIZE = 132;

struct LinePosition {
    char linebuf[LINEBUF_SIZE] = {};  // the current line, without its line end
    int64_t lineno = 0;               // lines read from curfile so far, this one included
    const char* curfile = "";         // the input file's name as it was opened
};

}  // namespace opforge
