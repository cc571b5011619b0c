#include "consumer/program_input.h"

#include "base/platform.h"

namespace opforge::consumer {

bool read_program_input(const std::string& path, std::string& data, std::string& error) {
    bool standard_input = path.empty() || path == "-";
    int number = standard_input ? read_standard_input(data) : read_file_bytes(path.c_str(), data);
    if (number == 0) return true;
    error = (standard_input ? std::string("standard input") : path) + ": " + error_text(number);
    return false;
}

}  // namespace opforge::consumer
