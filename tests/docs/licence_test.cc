// The licence is stated the same wherever a user or a packager looks for it: the
// MIT text in LICENSE, the same text in the Debian copyright file (in its
// machine-readable form, under Debian's name for it), and the README's word on the
// include files that opforge writes.
#include <gtest/gtest.h>

#include <filesystem>
#include <regex>
#include <string>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const fs::path SOURCE = OPFORGE_SOURCE_DIR;

// The text of a copyright file's continuation lines: one blank dropped, " ." an empty line.
std::string unfolded(const std::string& lines) {
    return std::regex_replace(std::regex_replace(lines, std::regex("(^|\n) \\.(?=\n)"), "$1"),
                              std::regex("(^|\n) "), "$1");
}

TEST(Licence, LicenseFileIsTheMitLicence) {
    std::string licence = read_file(SOURCE / "LICENSE");
    EXPECT_EQ(licence.rfind("MIT License\n\nCopyright (c) 2026 the opforge developers\n\nPermission is hereby granted", 0),
              0u);
    EXPECT_NE(licence.find("The above copyright notice and this permission notice shall be included in all\n"
                           "copies or substantial portions of the Software."),
              std::string::npos);
}

TEST(Licence, DebianCopyrightIsMachineReadableWithTheSameText) {
    std::string copyright = read_file(SOURCE / "packaging" / "copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u);
    EXPECT_TRUE(std::regex_search(
        copyright, std::regex("\n\nFiles: \\*\nCopyright: 2026 the opforge developers\nLicense: Expat\n")));
    std::smatch text;
    ASSERT_TRUE(std::regex_search(copyright, text, std::regex("\n\nLicense: Expat\n((?: .*\n)+)$")));
    std::string licence = read_file(SOURCE / "LICENSE");
    EXPECT_EQ(unfolded(text[1]), licence.substr(licence.find("Permission is hereby granted")));
}

TEST(Licence, ReadmeSaysMitAndThatGeneratedIncludeFilesAreTheUsers) {
    std::string readme = std::regex_replace(read_file(SOURCE / "README.md"), std::regex("\\s+"), " ");
    EXPECT_NE(readme.find("under the MIT licence"), std::string::npos);
    EXPECT_NE(readme.find("are your own data, made from your own `instr.*` files: no licence of this project covers "
                          "them"),
              std::string::npos);
}

}  // namespace
}  // namespace opforge::testing
