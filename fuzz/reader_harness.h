// Runs one reader phase twice on fresh generators and checks both runs.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "base/diagnostics.h"
#include "fuzz_checks.h"

namespace opforge::fuzz {

// phase reads the inputs into gen (throws FatalError); invariants returns "" or a
// problem of the tables after a successful phase.
inline void check_reader(const Inputs& in, const std::function<void(Generator&)>& phase,
                         const std::function<std::string(const Generator&)>& invariants) {
    std::string results[2];
    for (std::string& result : results) {
        auto gen = std::make_unique<Generator>();
        if (std::string problem = check_clean(*gen); !problem.empty()) finding("fresh generator: " + problem, "");
        try {
            phase(*gen);
            if (std::string problem = invariants(*gen); !problem.empty()) finding(problem, table_digest(*gen));
            result = "ok\n";
        } catch (const FatalError& error) {
            if (std::string problem = check_message(error.message, in); !problem.empty()) finding(problem, error.message);
            result = error.message;
        }
        if (std::string problem = check_notices(gen->notices); !problem.empty()) finding(problem, gen->notices);
        result += table_digest(*gen);
    }
    if (results[0] != results[1]) finding("a second run gives another result", results[0] + "\n===\n" + results[1]);
}

// The keys and the file of one reader: "keys SEPARATOR file", or the file alone
// with BUILTIN_KEYS.
inline std::pair<std::string, std::string> keys_and_file(const uint8_t* data, size_t size) {
    std::string_view bytes(reinterpret_cast<const char*>(data), size);
    size_t at = bytes.find(SEPARATOR);
    if (at == std::string_view::npos) return {BUILTIN_KEYS, std::string(bytes)};
    return {std::string(bytes.substr(0, at)), std::string(bytes.substr(at + SEPARATOR.size()))};
}

}  // namespace opforge::fuzz
