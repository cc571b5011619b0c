// The input files in the order a run reads them, each with the reader that fills
// the tables from it. Every run, in a directory or in memory, goes through here.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "base/input_lines.h"
#include "compiler/tables.h"

namespace opforge {

struct InputPhase {
    const char* file;
    void (*read)(Generator& gen, InputFile& in);
};

enum InputIndex : size_t { KEY_INPUT, ORDER_INPUT, SET_INPUT, INPUT_COUNT };

extern const std::array<InputPhase, INPUT_COUNT> INPUT_PHASES;

// The texts of instr.key, instr.ord and instr.set, by InputIndex.
using InputTexts = std::array<std::string_view, INPUT_COUNT>;

// Reads the three files of the current directory into the tables.
void read_input_files(Generator& gen);

// Reads one input file's text, given in memory, as its reader would read the file.
void read_input_text(Generator& gen, InputIndex which, std::string_view text);

// Reads the texts in place of the files, the first count of them in order.
void read_input_texts(Generator& gen, const InputTexts& texts, size_t count = INPUT_COUNT);

}  // namespace opforge
