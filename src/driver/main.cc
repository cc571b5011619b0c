// opforge: compiles instr.key, instr.ord and instr.set in the current directory into
// quorvane.inc. It takes no arguments and reads no environment variable.
#include <cstdio>

#include "driver/run.h"

int main() {
    opforge::RunOutcome outcome = opforge::run_opforge();
    std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    return outcome.status;
}
