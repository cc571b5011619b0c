// read_accept_file alone on a set's accept file: a row it returns has positions of
// the check's own form, in order, and a reason; a line it refuses gives one message
// "NAME:LINE: what" and nothing else.
#include <cstdint>
#include <string>

#include "base/diagnostics.h"
#include "consumer/compare/accepted_differences.h"
#include "fuzz_checks.h"

using namespace opforge;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    try {
        for (const workbench::AcceptedDecoding& row : workbench::read_accept_file(text, "set.txt")) {
            if (row.from.empty() || row.to.empty() || row.to < row.from) fuzz::finding("accept row out of order", text);
            if (row.reason.empty()) fuzz::finding("accept row without a reason", text);
        }
    } catch (const FatalError& e) {
        const std::string& m = e.message;
        if (m.rfind("set.txt:", 0) != 0 || m.empty() || m.back() != '\n' || m.find('\n') != m.size() - 1)
            fuzz::finding("accept file message not one line naming the file: " + m, text);
    }
    return 0;
}
