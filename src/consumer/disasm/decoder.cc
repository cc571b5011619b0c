#include "consumer/disasm/decoder.h"

#include <array>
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

// The bits of a value of 0 to 4 bytes, and the top one of each.
constexpr uint32_t VALUE_MASKS[] = {0, 0xFF, 0xFFFF, 0xFFFFFF, 0xFFFFFFFF};
constexpr int64_t SIGN_BITS[] = {0, 0x80, 0x8000, 0x800000, 0x80000000};

// The decoder may read READABLE bytes from where an instruction starts, of which only
// the first end (avail or the longest instruction, whichever is less) may belong to
// it. Near the end of the input the bytes are first copied into a buffer of that size,
// so that no read passes avail. The ModR/M byte, a 16-bit displacement and a value
// are then read without a check of the end, as four bytes masked to their size; an
// instruction that ran past end is refused once, at the end (its place only grows).
// No such read reaches past the 22nd byte: 15 checked bytes, a ModR/M byte, two of a
// displacement and four of a value.
constexpr size_t READABLE = 32;

// The little-endian value of the four bytes at p.
uint32_t four_bytes(const uint8_t* p) {
    return static_cast<uint32_t>(p[0] | p[1] << 8 | p[2] << 16) | static_cast<uint32_t>(p[3]) << 24;
}

// The decoder's place in the bytes of one instruction.
struct ByteCursor {
    const uint8_t* bytes;  // READABLE of them can be read
    size_t end;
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
        v = four_bytes() & VALUE_MASKS[size];
        at += size;
        return true;
    }
    // The little-endian value of the four bytes at the place, whether or not they
    // are the instruction's.
    uint32_t four_bytes() const { return opforge::consumer::four_bytes(bytes + at); }
    bool overran() const { return at > end; }
};

void take_prefix(const DecodeStep& step, Decoded& d) {
    unsigned flags = step.value;
    constexpr unsigned ANY_PREFIX =
        PREFIX_SEGMENT | PREFIX_REPEAT | PREFIX_LOCK | PREFIX_OPERAND_SIZE | PREFIX_ADDRESS_SIZE;
    if (flags & ANY_PREFIX) d.prefixed = true;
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
    unsigned n = first_step(plan, b);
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

// A displacement of size bytes (0 to 4) of the value v: a byte is signed; a word or a
// doubleword is signed beside a register and unsigned alone, where it is the address
// itself. Without a branch: the sign bit is flipped and taken away.
int64_t displacement_value(uint32_t v, unsigned size, bool alone) {
    int64_t sign = alone && size != 1 ? 0 : SIGN_BITS[size];
    return (static_cast<int64_t>(v & VALUE_MASKS[size]) ^ sign) - sign;
}

// The memory operand of a ModR/M byte under 16-bit addresses, by the byte: the bytes
// of its displacement and whether it is [disp16] alone (mod 3 names none).
struct Address16 {
    uint8_t displacement_bytes = 0;
    bool direct = false;
};

constexpr auto ADDRESSES_16 = [] {
    std::array<Address16, 256> rows{};
    for (unsigned modrm = 0; modrm < 0xC0; ++modrm) {
        unsigned mod = modrm >> 6, rm = modrm & 7;
        bool direct = mod == 0 && rm == 6;
        rows[modrm] = {static_cast<uint8_t>(direct || mod == 2 ? 2 : mod == 1 ? 1 : 0), direct};
    }
    return rows;
}();

// The 16-bit memory operand of the ModR/M byte, by table, whose displacement starts
// at displacement; returns the displacement's bytes.
unsigned read_address_16(Memory& m, uint8_t modrm, const uint8_t* displacement) {
    const Address16& row = ADDRESSES_16[modrm];
    m.present = true;
    m.rm = modrm & 7;
    m.direct = row.direct;
    m.has_displacement = row.displacement_bytes != 0;
    m.displacement = displacement_value(four_bytes(displacement), row.displacement_bytes, row.direct);
    return row.displacement_bytes;
}

bool read_displacement_32(ByteCursor& in, Memory& m, unsigned size, bool alone) {
    m.has_displacement = size != 0;
    uint32_t v = 0;
    if (size && !in.value(size, v)) return false;
    m.displacement = displacement_value(v, size, alone);
    return true;
}

bool read_address_32(ByteCursor& in, Decoded& d) {
    int mod = d.modrm >> 6, rm = d.modrm & 7;
    Memory& m = d.memory;
    m.present = true;
    m.address_32 = true;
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
    return read_displacement_32(in, m, m.base < 0 || mod == 2 ? 4 : mod == 1 ? 1 : 0, m.base < 0);
}

bool read_operands(ByteCursor& in, const OplistPlan& list, Decoded& d) {
    // The ModR/M byte, unless the dispatch read it already.
    bool take = list.takes_modrm & !d.has_modrm;
    d.modrm = take ? in.bytes[in.at] : d.modrm;
    d.has_modrm |= take;
    in.at += take;
    if (d.has_modrm & !list.ignores_mod & (d.modrm < 0xC0)) {
        if (!d.address_32) {
            in.at += read_address_16(d.memory, d.modrm, in.bytes + in.at);
        } else if (!read_address_32(in, d)) {
            return false;
        }
    }
    // Most lists read at most one value, whose bytes the plan knows: it is read as four
    // bytes and masked to its size, with no branch on the size. Other lists are read
    // item by item.
    unsigned size = list.value_bytes[d.operand_32][d.address_32][d.last_opcode & 1];
    if (size <= 4) {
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

bool decode_readable(const DisasmTables& t, const uint8_t* bytes, size_t avail, Decoded& d) {
    const DecodePlan& plan = t.decode_plan;
    ByteCursor in(bytes, avail);
    const DecodeStep* step = find_position(plan, in, d);
    if (step == nullptr) return false;
    const OplistPlan& list = plan.oplists[step->value];
    if (!list.decodable) return false;
    d.oplist = &t.oplists[step->value];
    if (!read_operands(in, list, d) || in.overran() || !operands_allowed(*step, list, d)) return false;
    d.length = in.at;
    if (step->cpu > d.cpu_level) d.cpu_level = step->cpu;
    return true;
}

// An instruction of a known OneByteForm row, without prefixes, where READABLE bytes
// can be read: its length takes two lookups that do not wait for each other (the row
// and the ModR/M byte's displacement), so that the next instruction is soon found;
// the rest of the record is made beside it. Always inlined: GCC otherwise calls a copy
// of it that takes its arguments on the stack, which cost about a tenth of the time
// of decoding random bytes.
[[gnu::always_inline]] inline bool decode_one_byte_form(const DisasmTables& t, const OneByteForm& form,
                                                        const uint8_t* bytes, Decoded& d) {
    uint8_t modrm = bytes[1];
    size_t at = 1 + form.has_modrm;
    d.last_opcode = bytes[0];
    d.position_number = form.position;
    d.has_modrm = form.has_modrm;
    d.modrm = form.has_modrm ? modrm : 0;
    if (form.has_modrm & !form.ignores_mod & (modrm < 0xC0)) at += read_address_16(d.memory, modrm, bytes + at);
    d.values[form.value_item] = four_bytes(bytes + at) & VALUE_MASKS[form.value_bytes];
    d.length = at + form.value_bytes;
    const DecodeStep& step = t.decode_plan.steps[form.position];
    d.oplist = &t.oplists[step.value];
    d.cpu_level = step.cpu;
    return !form.checks || operands_allowed(step, t.decode_plan.oplists[step.value], d);
}

// Near the end of the input: the bytes copied where READABLE can be read. Kept out of
// line, so that the common case does not clear the copy.
[[gnu::noinline]] bool decode_near_end(const DisasmTables& t, const uint8_t* bytes, size_t avail, Decoded& d) {
    uint8_t copy[READABLE] = {};
    std::memcpy(copy, bytes, avail);
    return decode_readable(t, copy, avail, d);
}

bool decode(const DisasmTables& t, const uint8_t* bytes, size_t avail, Decoded& d) {
    if (avail < READABLE) return decode_near_end(t, bytes, avail, d);
    const OneByteForm& form = t.decode_plan.one_byte_forms[bytes[0] * 8u + (bytes[1] >> 3 & 7)];
    if (form.known) return decode_one_byte_form(t, form, bytes, d);
    return decode_readable(t, bytes, avail, d);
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
            waited.prefixed = true;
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
