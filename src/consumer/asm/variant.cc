/*
 * Clears the result left by the previous variant, matches the line's operands against this
 * variant's operand list, and hands a match on to be written as bytes.
 */
#include "consumer/asm/variant.h"

#include "consumer/asm/operand_match.h"
#include "consumer/asm/variant_bytes.h"

namespace opforge::consumer {

void try_variant(const LineContext& line, const Variant& variant, VariantResult& result) {
    result.verdict.why = Refusal::no_variant;
    result.verdict.message.clear();
    result.bytes.clear();
    result.level = 0;
    result.implied_memory_size_bytes = 0;
    const Oplist& oplist = line.t.oplists[variant.oplist];
    // The verdict is still no_variant here, so a list with a problem counts as one that takes no
    // operands.
    if (!oplist.problem.empty()) return;
    OperandMatch match = match_operands(line, oplist.items);
    if (match.verdict.why != Refusal::none) {
        result.verdict.why = match.verdict.why;
        result.verdict.message.swap(match.verdict.message);
        return;
    }
    variant_bytes(line, variant, oplist.items, match.operands, result);
}

}  // namespace opforge::consumer
