/*
 * Files each instance under its key, keeping a group's tally and first text, and words those
 * tallies for the reports.
 */
#include "consumer/check/difference_groups.h"

namespace opforge::workbench {

std::string counted(size_t n, const char* one, const char* many) {
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

void DifferenceGroups::add(const std::string& key, const std::string& instance) {
    ++count_;
    if (each) each(instance);
    // The index holds positions in groups_, which stay right as the vector grows; a key met again
    // leaves its entry alone and only raises the tally.
    auto [at, fresh] = index_.try_emplace(key, groups_.size());
    if (fresh) groups_.push_back({key, 0, instance});
    ++groups_[at->second].count;
}

std::string DifferenceGroups::lines(const char* one, const char* many) const {
    std::string out;
    for (const DifferenceGroup& g : groups_) out += counted(g.count, one, many) + ": " + g.first + "\n";
    return out;
}

std::string DifferenceGroups::counts() const {
    return counted(count_, "unexplained difference", "unexplained differences") + " in " +
           counted(groups_.size(), "group", "groups");
}

}  // namespace opforge::workbench
