// The unexplained differences of one part of the check, by group: each group keeps
// its count and its first instance, so that one mistake in the tables gives a
// line or a few rather than thousands, and memory stays flat however many
// differences there are. Under --all every instance is handed on as it is found.
#pragma once

#include <cstddef>
#include <functional>
#include <map>
#include <string>
#include <vector>

namespace opforge::workbench {

struct DifferenceGroup {
    std::string key;    // "zydis text 10": what the instances share
    size_t count = 0;
    std::string first;  // the first instance, described
};

class DifferenceGroups {
public:
    // each, when set, receives every instance, described, as it is added.
    std::function<void(const std::string&)> each;

    void add(const std::string& key, const std::string& instance);
    size_t count() const { return count_; }
    const std::vector<DifferenceGroup>& groups() const { return groups_; }

    // One line a group, in the order first met: "36 strings: FIRST INSTANCE", the
    // noun given for one and for more.
    std::string lines(const char* one, const char* many) const;

    // "K unexplained differences in G groups", singular where there is one.
    std::string counts() const;

private:
    size_t count_ = 0;
    std::vector<DifferenceGroup> groups_;
    std::map<std::string, size_t> index_;
};

// "1 string", "36 strings".
std::string counted(size_t n, const char* one, const char* many);

}  // namespace opforge::workbench
