/*
 * Sends a program's text to standard output or to a named file, turning a nonzero error code into
 * a FatalError.
 */
#include "consumer/workbench/program_output.h"

#include <cstdio>

#include "base/diagnostics.h"
#include "base/platform.h"

namespace opforge::workbench {

void write_output(const std::string& program, const std::string& text) {
    if (int error = write_standard_output(text))
        throw FatalError(program + ": standard output: " + error_text(error) + "\n");
}

void write_output_file(const std::string& program, const std::string& path, const std::string& text) {
    if (path == "-") return write_output(program, text);
    std::FILE* out = nullptr;
    int error = create_output(path.c_str(), out);
    // Runs only when create_output returned 0, so the first error is the one reported.
    if (!error) error = finish_output(out, text);
    if (error) throw FatalError(program + ": " + path + ": " + error_text(error) + "\n");
}

}  // namespace opforge::workbench
