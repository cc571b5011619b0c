// Edits of an include file that know its format, driven by a string of bytes: byte
// flips, lines deleted, duplicated, swapped and cut, numbers made huge or edge values,
// and dispatch kinds, OT() items, opinfo values and sqztab numbers written in the
// file's own form, so that most edits pass the reader's check of each line's form
// and reach the checks of the numbers. Standard library only, so that the mutant
// writer for whole-program runs builds without the project.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace opforge::fuzz {

// The text with the edits that commands describes applied in order; every four
// bytes of commands are one edit, a trailing rest is ignored.
std::string mutate_include(const std::string& text, const uint8_t* commands, size_t size);

// Pieces of code that reach every position of the tables: each opcode with each
// ModR/M reg field (memory forms for even fields, register forms for odd ones), the
// same behind 0Fh, each opcode behind each prefix, and every register form of the
// coprocessor escapes; every piece ends in an immediate's worth of bytes.
// Made once, at the first call.
const std::vector<std::vector<uint8_t>>& code_reaching_every_position();

}  // namespace opforge::fuzz
