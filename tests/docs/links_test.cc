// The links of the Markdown documents lead somewhere: a link to a file names a file
// of the tree, and a link to a heading (#name, or file.md#name) names a heading of
// that document, by the anchor a Markdown viewer makes of it. A section moved to
// another document, or a heading renamed, breaks no link unnoticed.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = OPFORGE_SOURCE_DIR;

// The anchor of a heading: lower case, blanks as hyphens, other punctuation dropped.
std::string anchor(const std::string& heading) {
    std::string out;
    for (char c : heading) {
        unsigned char u = static_cast<unsigned char>(c);
        if (std::isalnum(u) || c == '-' || c == '_')
            out += static_cast<char>(std::tolower(u));
        else if (c == ' ')
            out += '-';
    }
    return out;
}

std::set<std::string> anchors(const fs::path& document) {
    std::set<std::string> out;
    std::istringstream lines(read_file(document));
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        size_t hashes = line.find_first_not_of('#');
        if (!fenced && hashes > 0 && hashes != std::string::npos && line[hashes] == ' ')
            out.insert(anchor(line.substr(hashes + 1)));
    }
    return out;
}

TEST(DocumentLinks, LeadToFilesAndHeadingsThatExist) {
    const fs::path documents[] = {SOURCE / "README.md", SOURCE / "docs" / "development.md",
                                  SOURCE / "docs" / "benchmarks.md", SOURCE / "docs" / "format.md",
                                  SOURCE / "docs" / "operands.md"};
    const std::regex link(R"(\]\(([^)\s]*)\))");
    int links = 0;
    for (const fs::path& document : documents) {
        std::string text = read_file(document);
        for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it, ++links) {
            std::string target = (*it)[1];
            if (target.find("://") != std::string::npos) continue;
            size_t hash = target.find('#');
            fs::path file = hash == 0 ? document : document.parent_path() / target.substr(0, hash);
            EXPECT_TRUE(fs::is_regular_file(file)) << document.filename() << ": " << target;
            if (hash != std::string::npos && file.extension() == ".md" && fs::is_regular_file(file)) {
                EXPECT_EQ(anchors(file).count(target.substr(hash + 1)), 1u) << document.filename() << ": " << target;
            }
        }
    }
    EXPECT_GT(links, 0);
}

}  // namespace
}  // namespace opforge::testing
