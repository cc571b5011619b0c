// The byte strings the differential check disassembles.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "consumer/compare/tool_reading.h"

namespace opforge::workbench {

// The opcode position a byte string reaches, as "66 0F BA /4": its prefix bytes,
// the opcode bytes, and the reg field of the ModR/M byte where it selects a group
// member ("/4") or a coprocessor form ("D9 /7" for memory, "D9 E8" for a register
// form).
std::string position_label(const std::vector<uint8_t>& bytes);

// The label of the position without its prefix bytes ("0F BA /4").
std::string opcode_label(const std::vector<uint8_t>& bytes);

// Whether the byte is a prefix: a segment override, 66h, 67h, F0h, F2h or F3h.
bool is_prefix(uint8_t b);

// The prefix bytes a string begins with.
std::vector<uint8_t> leading_prefixes(const std::vector<uint8_t>& bytes);

// Every opcode, one-byte and after 0Fh, each followed by the ModR/M values that
// change its operands and by bytes that serve as displacement and immediate:
// - without prefix: all 256 ModR/M values;
// - under 66h: every register form and every memory form without displacement;
// - under 67h: the 32-bit memory forms, with SIB bytes and disp8/disp32;
// - under 66h and 67h together, one memory form per reg and r/m;
// - with each segment override, the memory forms [bx] and [bp+disp8] of every
//   reg field;
// - with F0h, the memory forms [bx] of every reg field, also under 66h, and a
//   register form of every reg field (LOCK takes none);
// - with F2h and F3h, every opcode without ModR/M byte (the string instructions
//   among them);
// - after WAIT (9Bh), every coprocessor form.
// probe reads a string with the decoders that choose the bytes: the longest
// length any of them reads, and their texts. An opcode has a ModR/M byte where
// [bx+si] and [disp16] read at different lengths, or two register forms read as
// different texts. A string that the decoders read shorter than written is cut
// to that length, unless that is a single byte (an undecodable
// opcode, whose bytes the other tools still get whole); repeated strings are
// dropped.
std::vector<std::vector<uint8_t>> position_strings(const std::function<Reading(const std::vector<uint8_t>&)>& probe);

// Every SIB byte under 67h with mod 0, 1 and 2, on one opcode (8Bh, mov r16,r/m).
std::vector<std::vector<uint8_t>> sib_strings();

// Strings the fixed tail of position_strings cannot form: 62h, C4h and C5h with
// the bytes of a valid EVEX or VEX prefix after them, and a prefix written twice.
std::vector<std::vector<uint8_t>> special_strings();

// A seeded random byte stream of the given size.
std::vector<uint8_t> random_stream(size_t size, uint32_t seed);

}  // namespace opforge::workbench
