#include "consumer/disasm/decoder.h"

#include <cstring>
#include <type_traits>

#include "consumer/disasm/decoded.h"
#include "consumer/disasm/instruction_text.h"

namespace opforge::consumer {
namespace {

// The prefix flags of a prefix position's opinfo.
constexpr unsigned PREFIX_SEGMENT = 0x01;
constexpr unsigned PREFIX_REPEAT = 0x02;  // F2h and F3h
constexpr unsigned PREFIX_REPEAT_EQUAL = 0x04;  // F3h alone
constexpr unsigned PREFIX_LOCK = 0x08;
constexpr unsigned PREFIX_OPERAND_SIZE = 0x10;
constexpr unsigned PREFIX_ADDRESS_SIZE = 0x20;

// The decoder's place in the bytes of one instruction: it reads no byte past avail
// and none past the longest instruction.
struct ByteCursor {
    const uint8_t* bytes;
    size_t end;  // avail or the longest instruction, whichever is less
    size_t at = 0;

    ByteCursor(const uint8_t* from, size_t avail)
        : bytes(from), end(avail < MAX_INSTRUCTION_LENGTH ? avail : MAX_INSTRUCTION_LENGTH) {}

    bool byte(uint8_t& b) {
        if (at >= end) return false;
        b = bytes[at++];
        return true;
    }
    // A little-endian value of size bytes: 1, 2 or 4.
    bool value(unsigned size, uint32_t& v) {
        if (at + size > end) return false;
        const uint8_t* p = bytes + at;
        if (size == 1) {
            v = p[0];
        } else if (size == 2) {
            v = static_cast<uint32_t>(p[0] | p[1] << 8);
        } else {
            v = four_bytes();
        }
        at += size;
        return true;
    }
    // The little-endian value of the four bytes at the place; at + 4 <= end.
    uint32_t four_bytes() const {
        const uint8_t* p = bytes + at;
        return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
    }
};

// 82h is the 8086's second encoding of the 80h group (r/m8, imm8), valid outside
// 64-bit mode and met in real programs. The tables list the group once, at 80h, so
// a free 82h is read there; its last opcode byte keeps it a byte operation.
constexpr uint8_t GROUP1_ALIAS = 0x82;
constexpr uint8_t GROUP1 = 0x80;

void take_prefix(const DecodeStep& step, Decoded& d) {
    unsigned flags = step.value;
    // A segment prefix's flags carry the number of its register (0 ES .. 5 GS)
    // in bits 8 to 10.
    if (flags & PREFIX_SEGMENT) d.segment = static_cast<int>(flags >> 8 & 7);
    if (flags & PREFIX_REPEAT) d.repeat = flags & PREFIX_REPEAT_EQUAL ? Repeat::equal : Repeat::not_equal;
    if (flags & PREFIX_LOCK) d.lock = true;
    if (flags & PREFIX_OPERAND_SIZE) d.operand_32 = true;
    if (flags & PREFIX_ADDRESS_SIZE) d.address_32 = true;
    if (step.cpu > d.cpu_level) d.cpu_level = step.cpu;
}

// Reads the prefixes and follows the dispatch kinds from the opcode byte to an
// instruction position; returns its step, or nullptr.
const DecodeStep* find_position(const DecodePlan& plan, ByteCursor& in, Decoded& d) {
    uint8_t b;
    for (;;) {
        if (!in.byte(b)) return nullptr;
        if (plan.steps[b].kind != StepKind::prefix) break;
        take_prefix(plan.steps[b], d);
    }
    d.last_opcode = b;
    // The reader proved that every dispatch leads to positions of the table and that
    // the chains end, so the numbers need no check here.
    unsigned n = b == GROUP1_ALIAS && plan.steps[b].kind == StepKind::free ? GROUP1 : b;
    for (int step = 0;; ++step) {
        const DecodeStep& pos = plan.steps[n];
        unsigned first = pos.value;
        switch (pos.kind) {
        case StepKind::instruction:
            d.position_number = n;
            return &pos;
        case StepKind::escape_0f:
            if (step != 0 || !in.byte(b)) return nullptr;
            d.last_opcode = b;
            n = first + b;
            break;
        case StepKind::group:
            if (d.has_modrm || !in.byte(d.modrm)) return nullptr;
            d.has_modrm = true;
            n = first + (d.modrm >> 3 & 7);
            break;
        case StepKind::coprocessor: {
            if (d.has_modrm || !in.byte(d.modrm)) return nullptr;
            d.has_modrm = true;
            d.coprocessor = true;
            // A coprocessor escape has 16 rows: the eight reg values with a memory
            // operand, then the eight with a register operand (mod 3).
            unsigned reg = d.modrm >> 3 & 7;
            n = d.modrm >= 0xC0 ? first + 8 + reg : first + reg;
            if (d.modrm >= 0xC0 && plan.steps[n].kind == StepKind::fp_group) n = plan.steps[n].value + (d.modrm & 7);
            break;
        }
        case StepKind::free:
        case StepKind::fp_group:  // a coprocessor group reached directly
        case StepKind::prefix:    // a prefix behind the opcode
        case StepKind::unfollowed:
            return nullptr;
        }
    }
}

// A displacement of size bytes (0, 1, or as wide as the address): a byte is signed;
// a word or a doubleword is signed beside a register and unsigned alone, where it is
// the address itself.
bool read_displacement(ByteCursor& in, Memory& m, unsigned size, bool alone) {
    m.has_displacement = size != 0;
    uint32_t v = 0;
    if (size && !in.value(size, v)) return false;
    if (size == 1) {
        m.displacement = static_cast<int8_t>(v);
    } else if (alone) {
        m.displacement = v;
    } else {
        m.displacement = size == 2 ? int64_t{static_cast<int16_t>(v)} : int64_t{static_cast<int32_t>(v)};
    }
    return true;
}

bool read_address(ByteCursor& in, Decoded& d) {
    int mod = d.modrm >> 6, rm = d.modrm & 7;
    Memory& m = d.memory;
    m.present = true;
    m.address_32 = d.address_32;
    if (!d.address_32) {
        m.rm = rm;
        m.direct = mod == 0 && rm == 6;
        return read_displacement(in, m, m.direct || mod == 2 ? 2 : mod == 1 ? 1 : 0, m.direct);
    }
    m.base = rm;
    if (rm == 4) {
        uint8_t sib;
        if (!in.byte(sib)) return false;
        m.scale = sib >> 6;
        m.index = sib >> 3 & 7;
        if (m.index == 4) m.index = -1;
        m.base = sib & 7;
        if (m.base == 5 && mod == 0) m.base = -1;
    } else if (rm == 5 && mod == 0) {
        m.base = -1;
    }
    return read_displacement(in, m, m.base < 0 || mod == 2 ? 4 : mod == 1 ? 1 : 0, m.base < 0);
}

// The bits of a value of 0 to 4 bytes.
constexpr uint32_t VALUE_MASKS[] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};

bool read_operands(ByteCursor& in, const OplistPlan& list, Decoded& d) {
    if (list.takes_modrm && !d.has_modrm) {
        if (!in.byte(d.modrm)) return false;
        d.has_modrm = true;
    }
    if (d.has_modrm && d.modrm < 0xC0 && !list.ignores_mod && !read_address(in, d)) return false;
    // Most lists read at most one value, whose bytes the plan knows: it is read as four
    // bytes and masked to its size, with no branch on the size, wherever four bytes
    // are left. Other lists, and values near the end, are read item by item.
    unsigned size = list.value_bytes[d.operand_32][d.address_32][d.last_opcode & 1];
    if (size <= 4 && in.at + 4 <= in.end) {
        d.values[list.value_item] = in.four_bytes() & VALUE_MASKS[size];
        in.at += size;
        return true;
    }
    for (size_t i = 0; i < list.count; ++i) {
        const PlannedItem& item = list.items[i];
        uint8_t size = value_bytes(item, d.operand_32, d.address_32, d.last_opcode & 1, d.memory.present);
        if (size == VALUES_ITEM_BY_ITEM || (size && !in.value(size, d.values[i]))) return false;
        uint32_t segment = 0;
        if (item.kind == OperandKind::farimm) {
            if (!in.value(2, segment)) return false;
            d.segments[i] = static_cast<uint16_t>(segment);
        }
    }
    return true;
}

bool is_register_size(unsigned bits) { return bits == 8 || bits == 16 || bits == 32; }

// The rules an instruction must keep beyond its bytes being there.
bool operands_allowed(const DecodeStep& step, const OplistPlan& list, const Decoded& d) {
    if (list.checks_register_size) {
        for (size_t i = 0; i < list.count; ++i) {
            const PlannedItem& item = list.items[i];
            const OperandKindFacts& facts = kind_facts(item.kind);
            // An item that names a general register must have a size that a register has.
            bool names_register = facts.general_register && !(facts.may_be_memory && d.memory.present);
            if (names_register && !is_register_size(operand_bits(d, item.size))) return false;
        }
    }
    if (list.needs_memory && !d.memory.present) return false;
    if (list.names_segment && (d.modrm >> 3 & 7) >= SEGMENT_REGISTER_COUNT) return false;
    return !d.lock || (step.lockable && list.modrm_memory && d.memory.present);
}

bool decode(const DisasmTables& t, const uint8_t* bytes, size_t avail, Decoded& d) {
    const DecodePlan& plan = t.decode_plan;
    ByteCursor in(bytes, avail);
    const DecodeStep* step = find_position(plan, in, d);
    if (step == nullptr) return false;
    const OplistPlan& list = plan.oplists[step->value];
    if (!list.decodable) return false;
    d.oplist = &t.oplists[step->value];
    if (!read_operands(in, list, d) || !operands_allowed(*step, list, d)) return false;
    d.length = in.at;
    if (step->cpu > d.cpu_level) d.cpu_level = step->cpu;
    return true;
}

const Decoded FRESH_RECORD{};

// Makes d a fresh record. Copied in two halves: GCC makes one assignment of the whole
// record a string store (rep stos), whose start costs as much as decoding a short
// instruction, and a listing makes one record per instruction.
void clear_record(Decoded& d) {
    static_assert(std::is_trivially_copyable_v<Decoded>);
    constexpr size_t HALF = sizeof(Decoded) / 2;
    auto* to = static_cast<char*>(static_cast<void*>(&d));
    const auto* from = static_cast<const char*>(static_cast<const void*>(&FRESH_RECORD));
    std::memcpy(to, from, HALF);
    std::memcpy(to + HALF, from + HALF, sizeof(Decoded) - HALF);
}

}  // namespace

void decode_record(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address, Decoded& out) {
    clear_record(out);
    if (t.decode_plan.steps.empty() || !decode(t, bytes, avail, out)) {
        clear_record(out);
        out.length = avail ? 1 : 0;
        out.first_byte = avail ? bytes[0] : 0;
        out.address = address;
        return;
    }
    // A WAIT right before an instruction that has a WAIT form makes one instruction.
    if (bytes[0] == WAIT_OPCODE && out.length == 1) {
        Decoded waited;
        if (decode(t, bytes + 1, avail - 1, waited) && t.decode_plan.steps[waited.position_number].wait_form &&
            waited.length + 1 <= MAX_INSTRUCTION_LENGTH) {
            waited.after_wait = true;
            waited.length += 1;
            if (out.cpu_level > waited.cpu_level) waited.cpu_level = out.cpu_level;
            out = waited;
        }
    }
    out.valid = true;
    out.address = address;
    out.first_byte = bytes[0];
}

void decode_instruction(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address,
                        Instruction& out) {
    Decoded d;
    decode_record(t, bytes, avail, address, d);
    out.valid = d.valid;
    out.length = d.length;
    out.cpu_level = d.cpu_level;
    out.text.clear();
    append_instruction_text(t, d, out.text);
}

Instruction decode_instruction(const DisasmTables& t, const uint8_t* bytes, size_t avail, uint32_t address) {
    Instruction out;
    decode_instruction(t, bytes, avail, address, out);
    return out;
}

}  // namespace opforge::consumer
