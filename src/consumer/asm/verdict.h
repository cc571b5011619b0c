// The assembler's verdict on a line: taken, or refused for one reason with its
// message for the user.
#pragma once

#include <string>

namespace opforge::consumer {

// Why a line is refused. The order is how telling each reason is: of the reasons met
// while a mnemonic's variants are tried, the most telling one is the one to tell
// (a form that needs a newer CPU before a size the line must give, before a value out
// of range, before operands that no form takes). A fault the line alone shows
// (syntax, an unknown mnemonic) or that the chosen form shows (no lock) ends the
// line at once; an unknown mnemonic is told before a fault in what follows it.
enum class Refusal { none, no_variant, out_of_range, size_unknown, needs_newer_cpu, not_lockable, syntax,
                     unknown_mnemonic };

struct Verdict {
    Refusal why = Refusal::none;
    std::string message = {};  // for the user; empty when taken
    // A syntax fault after the mnemonic: the word read as the mnemonic, which the
    // assembler checks first.
    std::string mnemonic = {};

    // Takes the reason and its message when they are more telling than the ones kept.
    void keep_most_telling(Refusal reason, std::string text) {
        if (reason <= why) return;
        why = reason;
        message = std::move(text);
    }
};

}  // namespace opforge::consumer
