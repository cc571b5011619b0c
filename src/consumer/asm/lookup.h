// Finds the table entry of a typed mnemonic: its own, that of a pair's other
// name, or that of the name before an operand- or address-size suffix.
#pragma once

#include <string>
#include <string_view>

#include "base/text_case.h"
#include "consumer/asm/assembler.h"

namespace opforge::consumer {

struct ResolvedMnemonic {
    const Mnemonic* entry = nullptr;  // the entry whose variants apply
    int operand_size_bits = 0;        // 16 or 32 when the name fixes it, else 0
    int address_size_bits = 0;        // the same for the address size
    bool wait = false;                // the form that includes WAIT (9Bh)
};

// The table entries of a name in upper case, or nullptr for none.
const MnemonicEntries* entries_of(const IncludeTables& t, std::string_view name);

// name in upper case, entries its entries_of; throws the Verdict that refuses it.
ResolvedMnemonic resolve_mnemonic(const IncludeTables& t, const std::string& name, const MnemonicEntries* entries);

// Whether resolve_mnemonic finds an entry for name (in upper case), whatever else it
// then refuses; the refusal of a name it does not find.
bool is_known_mnemonic(const IncludeTables& t, const std::string& name);
Verdict unknown_mnemonic(const std::string& name);

// The byte of a prefix line (lock, rep ...) whose name has entries (see entries_of),
// or -1 when the name is none.
int prefix_byte(const IncludeTables& t, const MnemonicEntries* entries);

}  // namespace opforge::consumer
