// opforge: compiles instr.key, instr.ord and instr.set in the current directory into
// quorvane.inc. It takes no arguments and reads no environment variable.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "driver/run.h"

namespace {

std::terminate_handler default_terminate = nullptr;

// Throwing takes memory as well. When there is too little even to make the exception
// that says memory ran out, the runtime ends the program through std::terminate with
// no exception active; that is told like any other lack of memory, not as a crash.
[[noreturn]] void terminate_without_memory() {
    if (!std::current_exception()) {
        // stderr is unbuffered, so this needs no memory of its own.
        static const char text[] = "opforge: Cannot allocate memory\n";
        std::fwrite(text, 1, sizeof text - 1, stderr);
        std::_Exit(1);
    }
    default_terminate();
    std::abort();
}

}  // namespace

int main() {
    default_terminate = std::set_terminate(terminate_without_memory);
    opforge::RunOutcome outcome = opforge::run_opforge();
    std::fwrite(outcome.err.data(), 1, outcome.err.size(), stderr);
    std::fwrite(outcome.out.data(), 1, outcome.out.size(), stdout);
    return outcome.status;
}
