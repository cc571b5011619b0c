#include "consumer/asm/encoding.h"

namespace opforge::consumer {
namespace {

bool fits_signed8(int64_t value) { return value >= -128 && value <= 127; }

// The r/m field of a 16-bit address: [bx+si] 0, [bx+di] 1, [bp+si] 2, [bp+di] 3,
// [si] 4, [di] 5, [bp] 6, [bx] 7.
int rm16(const MemRef& mem) {
    if (mem.base == 3 && mem.index == 6) return 0;
    if (mem.base == 3 && mem.index == 7) return 1;
    if (mem.base == 5 && mem.index == 6) return 2;
    if (mem.base == 5 && mem.index == 7) return 3;
    if (mem.base == -1 && mem.index == 6) return 4;
    if (mem.base == -1 && mem.index == 7) return 5;
    if (mem.base == 5) return 6;
    return 7;
}

void append_memory16(InstructionBytes& out, const MemRef& mem, int reg_field) {
    if (mem.base == -1 && mem.index == -1) {
        out.push_back(static_cast<uint8_t>(reg_field << 3 | 6));
        append_le(out, static_cast<uint64_t>(mem.disp), 2);
        return;
    }
    int rm = rm16(mem);
    // [bp] alone has no mod 0 form: mod 0 with r/m 6 is the offset alone. A
    // displacement written as +0 is kept, as the disassembler shows a zero byte.
    bool needs_disp = mem.has_disp || rm == 6;
    int mod = !needs_disp ? 0 : fits_signed8(mem.disp) ? 1 : 2;
    out.push_back(static_cast<uint8_t>(mod << 6 | reg_field << 3 | rm));
    if (mod != 0) append_le(out, static_cast<uint64_t>(mem.disp), mod == 1 ? 1 : 2);
}

void append_memory32(InstructionBytes& out, const MemRef& mem, int reg_field) {
    if (mem.base == -1 && mem.index == -1) {
        out.push_back(static_cast<uint8_t>(reg_field << 3 | 5));
        append_le(out, static_cast<uint64_t>(mem.disp), 4);
        return;
    }
    if (mem.base == -1) {
        // An index without a base: SIB base 5 under mod 0 means a 32-bit offset.
        out.push_back(static_cast<uint8_t>(reg_field << 3 | 4));
        int ss = mem.scale == 8 ? 3 : mem.scale == 4 ? 2 : mem.scale == 2 ? 1 : 0;
        out.push_back(static_cast<uint8_t>(ss << 6 | mem.index << 3 | 5));
        append_le(out, static_cast<uint64_t>(mem.disp), 4);
        return;
    }
    // ebp as a base has no mod 0 form: that slot is the offset alone.
    bool needs_disp = mem.has_disp || mem.base == 5;
    int mod = !needs_disp ? 0 : fits_signed8(mem.disp) ? 1 : 2;
    bool sib = mem.index != -1 || mem.base == 4;
    out.push_back(static_cast<uint8_t>(mod << 6 | reg_field << 3 | (sib ? 4 : mem.base)));
    if (sib) {
        int ss = mem.scale == 8 ? 3 : mem.scale == 4 ? 2 : mem.scale == 2 ? 1 : 0;
        int index = mem.index == -1 ? 4 : mem.index;
        out.push_back(static_cast<uint8_t>(ss << 6 | index << 3 | mem.base));
    }
    if (mod != 0) append_le(out, static_cast<uint64_t>(mem.disp), mod == 1 ? 1 : 4);
}

}  // namespace

int address_size_bits(const MemRef& mem) {
    if (mem.address_size_bits == 16) return mem.disp < -0x8000 || mem.disp > 0xFFFF ? 0 : 16;
    if (mem.disp < -0x80000000LL || mem.disp > 0xFFFFFFFFLL) return 0;
    if (mem.address_size_bits == 32) return 32;
    return mem.disp >= -0x8000 && mem.disp <= 0xFFFF ? 16 : 32;
}

const char* displacement_fault(const MemRef& mem) {
    return mem.address_size_bits == 16 ? "the displacement does not fit in a 16-bit address"
                                       : "the displacement does not fit in a 32-bit address";
}

void append_memory_modrm(InstructionBytes& out, const MemRef& mem, int reg_field) {
    if (address_size_bits(mem) == 16) append_memory16(out, mem, reg_field);
    else append_memory32(out, mem, reg_field);
}

void append_register_modrm(InstructionBytes& out, int rm, int reg_field) {
    out.push_back(static_cast<uint8_t>(0xC0 | reg_field << 3 | rm));
}

}  // namespace opforge::consumer
