// The links of the Markdown documents lead somewhere (see document_links.h): a
// section moved to another document, or a heading renamed, breaks no link unnoticed.
#include <gtest/gtest.h>

#include <filesystem>

#include "docs/document_links.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = OPFORGE_SOURCE_DIR;

TEST(DocumentLinks, LeadToFilesAndHeadingsThatExist) {
    const fs::path documents[] = {SOURCE / "README.md", SOURCE / "docs" / "development.md",
                                  SOURCE / "docs" / "benchmarks.md", SOURCE / "docs" / "format.md",
                                  SOURCE / "docs" / "operands.md"};
    int links = 0;
    for (const fs::path& document : documents) {
        DocumentLinks found = check_links(document);
        EXPECT_TRUE(found.broken.empty()) << document.filename() << ": " << ::testing::PrintToString(found.broken);
        links += found.links;
    }
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace opforge::testing
