// The links of a Markdown document: a link to a file names a file beside it, and a
// link to a heading (#name, or file.md#name) names a heading of that document, by the
// anchor a Markdown viewer makes of it. Read by the test of the source tree and by the
// test of the installed tree.
#pragma once

#include <cctype>
#include <filesystem>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "support/test_support.h"

namespace opforge::testing {

// The anchor of a heading: lower case, blanks as hyphens, other punctuation dropped.
inline std::string heading_anchor(const std::string& heading) {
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

inline std::set<std::string> heading_anchors(const std::filesystem::path& document) {
    std::set<std::string> out;
    std::istringstream lines(read_file(document));
    bool fenced = false;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("```", 0) == 0) fenced = !fenced;
        size_t hashes = line.find_first_not_of('#');
        if (!fenced && hashes > 0 && hashes != std::string::npos && line[hashes] == ' ')
            out.insert(heading_anchor(line.substr(hashes + 1)));
    }
    return out;
}

struct DocumentLinks {
    int links = 0;                    // links to files and headings (not to the web)
    std::vector<std::string> broken;  // the targets that lead nowhere
};

inline DocumentLinks check_links(const std::filesystem::path& document) {
    static const std::regex link(R"(\]\(([^)\s]*)\))");
    DocumentLinks out;
    std::string text = read_file(document);
    for (std::sregex_iterator it(text.begin(), text.end(), link), end; it != end; ++it) {
        std::string target = (*it)[1];
        if (target.find("://") != std::string::npos) continue;
        ++out.links;
        size_t hash = target.find('#');
        std::filesystem::path file = hash == 0 ? document : document.parent_path() / target.substr(0, hash);
        if (!std::filesystem::is_regular_file(file))
            out.broken.push_back(target);
        else if (hash != std::string::npos && file.extension() == ".md" &&
                 heading_anchors(file).count(target.substr(hash + 1)) != 1)
            out.broken.push_back(target);
    }
    return out;
}

}  // namespace opforge::testing
