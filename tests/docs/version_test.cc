// The project's one version reaches every place that shows it: the manual pages and
// the top entry of the Debian changelog.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

TEST(Version, ManualPagesShowTheProjectVersion) {
    int pages = 0;
    for (const auto& entry : fs::directory_iterator(OPFORGE_MANUAL_DIR)) {
        std::string page = read_file(entry.path());
        std::smatch title;
        ASSERT_TRUE(std::regex_search(page, title, std::regex("^\\.TH \\S+ 1 \"[^\"]*\" \"(\\S+) ([^\"]*)\"")))
            << entry.path();
        EXPECT_EQ(title[1].str() + ".1", entry.path().filename().string());
        EXPECT_EQ(title[2].str(), OPFORGE_VERSION) << entry.path();
        ++pages;
    }
    EXPECT_GE(pages, 1);
}

// A new version needs a changelog entry of its own: the package's changelog must not
// describe an older release as the current one.
TEST(Version, ChangelogTopEntryIsTheProjectVersion) {
    std::string changelog = read_file(fs::path(OPFORGE_SOURCE_DIR) / "packaging" / "changelog");
    std::smatch top;
    ASSERT_TRUE(std::regex_search(changelog, top, std::regex("^opforge \\(([^)]+)\\) \\S+; urgency=\\w+\n")));
    EXPECT_EQ(top[1].str(), OPFORGE_VERSION);
}

}  // namespace
}  // namespace opforge::testing
