#include "consumer/asm/variant.h"

#include "consumer/asm/operand_match.h"
#include "consumer/asm/variant_bytes.h"

namespace opforge::consumer {

VariantResult try_variant(const LineContext& line, const Variant& variant) {
    VariantResult result;
    const Oplist& oplist = line.t.oplists[variant.oplist];
    if (!oplist.problem.empty()) return result;
    OperandMatch match = match_operands(line, oplist.items);
    if (match.verdict.why != Refusal::none) {
        result.verdict = match.verdict;
        return result;
    }
    return variant_bytes(line, variant, oplist.items, match.operands);
}

}  // namespace opforge::consumer
