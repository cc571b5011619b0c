// opforge: compiles instr.key, instr.ord and instr.set in the current directory into
// quorvane.inc. It takes no arguments and reads no environment variable.
#include <cstdio>
#include <cstdlib>
#include <exception>

#include "base/diagnostics.h"
#include "base/platform.h"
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

void write_standard_error(const std::string& text) { std::fwrite(text.data(), 1, text.size(), stderr); }

}  // namespace

int main() {
    // Standard error is unbuffered, as C has it; the Windows C runtime buffers it when
    // it is a file or a pipe, which would hold a notice back until the run ends.
    std::setvbuf(stderr, nullptr, _IONBF, 0);
    default_terminate = std::set_terminate(terminate_without_memory);
    opforge::RunOutcome outcome = opforge::run_opforge(write_standard_error);
    write_standard_error(outcome.err);
    // The tables are installed by now; a "Done." that cannot be written leaves the
    // caller untold, so the run fails, with the reason.
    if (int err = opforge::write_standard_output(outcome.out)) {
        write_standard_error(opforge::system_error_message<opforge::message::standard_output_failed>(err));
        return 1;
    }
    return outcome.status;
}
