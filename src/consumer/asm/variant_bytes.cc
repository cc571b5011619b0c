/*
 * Builds the machine code of a variant whose operands are already matched, appending prefixes,
 * opcode, ModR/M or bare address, immediates and jump displacement to result.bytes. The
 * displacement has to come last, because it counts from the end of the instruction and takes the
 * length from the bytes already appended. The CPU level starts at the variant's own and rises with
 * the prefixes used.
 */
#include "consumer/asm/variant_bytes.h"

#include "consumer/asm/encoding.h"

namespace opforge::consumer {
namespace {

constexpr uint8_t OPERAND_SIZE_PREFIX = 0x66;
constexpr uint8_t ADDRESS_SIZE_PREFIX = 0x67;

}  // namespace

// A byte beyond the table counts as level 0, which raises nothing.
int prefix_level(const IncludeTables& t, uint8_t prefix) {
    return prefix < t.positions.size() ? t.positions[prefix].info.cpu : 0;
}

void variant_bytes(const LineContext& line, const Variant& variant, const std::vector<OperandItem>& items,
                   const MatchedOperands& enc, VariantResult& result) {
    const VariantOpcode& opcode = variant.opcode;
    InstructionBytes& out = result.bytes;
    result.level = variant.machine;
    auto prefix = [&](uint8_t byte) {
        out.push_back(byte);
        if (prefix_level(line.t, byte) > result.level) result.level = prefix_level(line.t, byte);
    };
    if (enc.memory != nullptr && enc.memory->segment >= 0) prefix(SEGMENT_PREFIX[enc.memory->segment]);
    // The code is 16-bit by default, so only 32-bit addresses and operands need a prefix.
    if (enc.address_size_bits == 32) prefix(ADDRESS_SIZE_PREFIX);
    if (enc.operation_size_bytes == 4) prefix(OPERAND_SIZE_PREFIX);
    if (opcode.form == OpcodeForm::coprocessor_register) {
        out.push_back(opcode.bytes[0]);
        out.push_back(static_cast<uint8_t>(variant.fpu_byte + enc.fpu_add));
    } else {
        // A list that takes every size names the byte form's opcode; bit 0 of its
        // last byte, the W bit, selects the word or doubleword form.
        uint8_t last = opcode.bytes[opcode.length - 1];
        if (enc.has_all && enc.operation_size_bytes != 1) last |= 1;
        // Added after the W bit is set: 40h with a register_add of 3 becomes 43h.
        last = static_cast<uint8_t>(last + enc.register_add);
        if (opcode.length == 2) out.push_back(opcode.bytes[0]);
        out.push_back(last);
    }
    int digit = opcode.digit;
    int reg_field = digit >= 0 ? digit : enc.reg_field < 0 ? 0 : enc.reg_field;
    // Such an operand has no ModR/M; its address follows the opcode directly, in 2 or 4 bytes by
    // the address size.
    bool moffs = !items.empty() && (items[0].kind == OperandKind::moffs || items.back().kind == OperandKind::moffs);
    if (moffs) {
        append_le(out, static_cast<uint64_t>(enc.memory->disp), enc.address_size_bits / 8);
    } else if (enc.memory != nullptr) {
        append_memory_modrm(out, *enc.memory, reg_field);
    } else if (enc.rm_register >= 0 || enc.reg_field >= 0 || digit >= 0) {
        append_register_modrm(out, enc.rm_register < 0 ? 0 : enc.rm_register, reg_field);
    }
    for (const auto& imm : enc.immediates) append_le(out, static_cast<uint64_t>(imm.value), imm.size_bytes);
    if (enc.jump_size_bytes != 0) {
        // A 2-byte displacement after a 1-byte opcode at 1000h counts from 1003h, so target 1010h
        // gives 0Dh.
        int64_t next = static_cast<int64_t>(line.address) + static_cast<int64_t>(line.bytes_before + out.size()) +
                       enc.jump_size_bytes;
        // Target 5 seen from 0FFF5h gives -65520, which the 16-bit cast below turns into 16,
        // within reach of a short jump.
        int64_t displacement = enc.jump_target - next;
        // A 16-bit instruction pointer wraps at 64 KiB, so a target is reached
        // either way round the segment.
        if (enc.operation_size_bytes != 4) displacement = static_cast<int16_t>(static_cast<uint16_t>(displacement));
        if (enc.jump_size_bytes == 1 && (displacement < -128 || displacement > 127)) {
            result.bytes.clear();
            result.verdict = {Refusal::out_of_range,
                              "the jump target " + number_text(enc.jump_target) + " is out of reach of a short jump"};
            return;
        }
        append_le(out, static_cast<uint64_t>(displacement), enc.jump_size_bytes);
    }
    result.implied_memory_size_bytes = enc.implied_memory_size_bytes;
    result.verdict.why = Refusal::none;
}

}  // namespace opforge::consumer
