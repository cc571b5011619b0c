// The processors that the tables' CPU levels name, as every program writes and reads
// them: 0 is the 8086, 1 to 6 the 186 to the 686.
#pragma once

#include <string_view>

namespace opforge {

constexpr int CPU_8086 = 0;
constexpr int CPU_686 = 6;

inline constexpr const char* CPU_NAMES[] = {"8086", "186", "286", "386", "486", "586", "686"};

// "8086", "186" ... "686" for the levels 0 to 6 ("?" for others).
inline const char* cpu_name(int cpu_level) {
    return cpu_level >= CPU_8086 && cpu_level <= CPU_686 ? CPU_NAMES[cpu_level] : "?";
}

// The level of a processor named as cpu_name names it; false for another name.
inline bool read_cpu_name(std::string_view name, int& cpu_level) {
    for (int level = CPU_8086; level <= CPU_686; ++level) {
        if (name == CPU_NAMES[level]) {
            cpu_level = level;
            return true;
        }
    }
    return false;
}

// The names that read_cpu_name takes, for help and messages: "8086, 186, ... or 686".
constexpr const char* CPU_NAME_LIST = "8086, 186, 286, 386, 486, 586 or 686";

}  // namespace opforge
