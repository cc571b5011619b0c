// The index of names finds every name it was given, past the room it was made with
// and through names that share a slot, and no name it was not given.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "consumer/include/name_index.h"

namespace opforge::consumer {
namespace {

TEST(NameIndex, FindsEachNameAddedAndNoOther) {
    struct Case {
        size_t reserved;  // the room made before the names are added
        size_t names;
    };
    const Case cases[] = {{0, 1}, {0, 100}, {10, 500}, {500, 500}};
    for (const Case& c : cases) {
        std::vector<std::string> names;
        for (size_t i = 0; i < c.names; ++i) names.push_back("N" + std::to_string(i));
        NameIndex index;
        index.reserve(c.reserved);
        const unsigned one = 7;
        for (const std::string& name : names) {
            bool fresh = false;
            index.add(name, fresh).second = MnemonicEntries(&one, 1);
            EXPECT_TRUE(fresh) << name;
        }
        bool fresh = true;
        index.add(names[0], fresh);
        EXPECT_FALSE(fresh) << "a name added twice";
        EXPECT_EQ(index.size(), c.names);
        for (const std::string& name : names) {
            const NameIndex::Entry* entry = index.find(name);
            ASSERT_NE(entry, index.end()) << name;
            EXPECT_EQ(entry->first, name);
            EXPECT_EQ(entry->second.size(), 1u) << name;
        }
        for (const std::string& missing : std::vector<std::string>{"", "N", "n0", "N" + std::to_string(c.names)})
            EXPECT_FALSE(index.contains(missing)) << "`" << missing << "' after " << c.names << " names";
    }
}

TEST(NameIndex, AnEmptyIndexFindsNothing) {
    NameIndex index;
    EXPECT_EQ(index.find("NOP"), index.end());
    EXPECT_EQ(index.size(), 0u);
}

}  // namespace
}  // namespace opforge::consumer
