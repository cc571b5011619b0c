// What the fuzz targets assert about the decoder and the line assembler on any
// tables the reader accepted.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "consumer/disasm/decode_plan.h"

namespace opforge::fuzz {

// Decodes all of bytes, from a buffer of exactly their size so that the sanitizer
// sees a read past the end: every instruction stays in the bytes it is given and is
// 1 to 15 bytes long, and a db line is exactly an invalid instruction.
void check_decoding(const consumer::DisasmTables& tables, const uint8_t* data, size_t size);

// Assembles one line: bytes or one refusal of one line, never both, at most 15 bytes.
// With decode, the bytes must be one instruction of that length to the decoder.
void check_assembled_line(const consumer::DisasmTables& t, const std::string& line, uint32_t address, int cpu,
                          bool decode);

// The bytes of a file the target reads at its start (the shipped include file, seed lines).
std::string file_text(const char* path);

}  // namespace opforge::fuzz
