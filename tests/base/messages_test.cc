#include "base/messages.h"

#include <set>
#include <string>

#include <gtest/gtest.h>

namespace opforge {
namespace {

// A text given twice would make a message ambiguous to the fuzzers' check, which
// tells each message by its text.
TEST(Messages, EachTextIsDeclaredOnce) {
    std::set<std::string> texts;
    for (const Message* message : ALL_MESSAGES)
        EXPECT_TRUE(texts.insert(message->format).second) << message->name << ": " << message->format;
    EXPECT_EQ(texts.size(), std::size(ALL_MESSAGES));
}

}  // namespace
}  // namespace opforge
