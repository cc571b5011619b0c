// The disassembler on any bytes, with the shipped tables and with the tables of the
// include file that the input, read as the three input files, compiles to. Every
// instruction must stay in the bytes it is given and be 1 to 15 bytes long; an
// include file the reader refuses must give one message with its line.
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <utility>

#include "base/diagnostics.h"
#include "consumer/disasm/decoder.h"
#include "consumer/include/reader.h"
#include "driver/run.h"
#include "consumer_checks.h"
#include "fuzz_checks.h"
#include "include_reading.h"
#include "grammar_mutator.h"

using namespace opforge;
using namespace opforge::fuzz;

namespace {

const consumer::DisasmTables& shipped() {
    static const consumer::DisasmTables tables{consumer::read_include_file(OPFORGE_SHIPPED_INCLUDE)};
    return tables;
}

// Code that reaches every opcode, from the input's bytes: the input itself is mostly
// text, which leaves half of the opcodes unreached.
std::string spread_bytes(const uint8_t* data, size_t size) {
    uint64_t state = 0x9E3779B97F4A7C15u ^ size;
    for (size_t i = 0; i < size; ++i) state = (state ^ data[i]) * 0x100000001B3u;
    std::string bytes(512, '\0');
    for (char& b : bytes) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        b = static_cast<char>(state >> 24);
    }
    return bytes;
}

void check_both(const consumer::DisasmTables& tables, const uint8_t* data, size_t size, const std::string& spread) {
    check_decoding(tables, data, size);
    check_decoding(tables, reinterpret_cast<const uint8_t*>(spread.data()), spread.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string spread = spread_bytes(data, size);
    check_both(shipped(), data, size, spread);

    std::vector<std::string> parts = split_input({reinterpret_cast<const char*>(data), size});
    if (parts.size() < 3) return 0;
    auto gen = std::make_unique<Generator>();
    std::string text;
    try {
        text = generate_in_memory(*gen, parts[0], parts[1], parts[2]);
    } catch (const FatalError&) {
        return 0;  // the other targets check opforge's messages
    }
    consumer::IncludeTables tables;
    if (!read_include_checked(text, tables)) return 0;
    check_both(consumer::DisasmTables(std::move(tables)), data, size, spread);
    return 0;
}

OPFORGE_GRAMMAR_MUTATOR(FileKind::key, FileKind::order, FileKind::set)
