// opforge-map as a user runs it: its command line, and its page in a real browser.
#include <gtest/gtest.h>

#include <filesystem>
#ifndef _WIN32
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>
#endif

#include "support/test_support.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

const std::string SHIPPED = OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc";

TEST(MapProgram, CommandLine) {
    TempDir dir;
    ProgramResult help = run_binary(OPFORGE_MAP_BINARY, dir.path, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out.rfind("Usage: opforge-map [-i INCLUDE] [-v] [--html[=FILE]]\n", 0), 0u) << help.out;
    ProgramResult version = run_binary(OPFORGE_MAP_BINARY, dir.path, "--version");
    EXPECT_EQ(version.status, 0);
    EXPECT_EQ(version.out.rfind("opforge-map " OPFORGE_VERSION "\nCopyright (c) 2026 the opforge developers\n", 0), 0u);
    ProgramResult unknown = run_binary(OPFORGE_MAP_BINARY, dir.path, "--colour");
    EXPECT_EQ(unknown.status, 1);
    EXPECT_EQ(unknown.err, "opforge-map: unknown option `--colour'\nTry `opforge-map --help'.\n");
    ProgramResult missing = run_binary(OPFORGE_MAP_BINARY, dir.path, "");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.err.rfind("opforge-map: no include file: ", 0), 0u) << missing.err;
    EXPECT_EQ(missing.out, "");
    // -v names the include file found, as opforge-disasm and opforge-asm do.
    dir.write("quorvane.inc", read_file(SHIPPED));
    ProgramResult verbose = run_binary(OPFORGE_MAP_BINARY, dir.path, "-v");
    EXPECT_EQ(verbose.status, 0) << verbose.err;
    EXPECT_EQ(verbose.err, "opforge-map: tables: quorvane.inc (in the current directory)\n");
    EXPECT_NE(verbose.out.find("One-byte opcodes"), std::string::npos);
}

TEST(MapProgram, WritesTextOrPage) {
    TempDir dir;
    ProgramResult text = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "'");
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_NE(text.out.find("One-byte opcodes, columns x0 to x7"), std::string::npos);
    ProgramResult page = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "' --html=map.html");
    EXPECT_EQ(page.status, 0) << page.err;
    EXPECT_EQ(page.out, "");
    std::string html = dir.read("map.html");
    EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
    // Self-contained: nothing is fetched from anywhere.
    for (const char* outside : {"http:", "https:", "src=", "<link"}) EXPECT_EQ(html.find(outside), std::string::npos) << outside;
    // Standard output: with -, and with no value at all (also before another option).
    for (const char* html_option : {"--html -", "--html", "--html -v"}) {
        ProgramResult to_stdout = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "' " + html_option);
        EXPECT_EQ(to_stdout.status, 0) << html_option << to_stdout.err;
        EXPECT_EQ(to_stdout.out, html) << html_option;
    }
}

// The page goes where opforge-asm -o puts its bytes: a device is written in place
// and stays a device, a link stays and its file gets the page.
TEST(MapProgram, PageIsWrittenAsEveryOutputFile) {
    OPFORGE_SKIP_ON_WINDOWS("devices and symbolic links are POSIX ones");
#ifndef _WIN32
    TempDir dir;
    dir.write("real.html", "earlier");
    fs::create_symlink("real.html", dir.path / "link.html");
    ProgramResult linked = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "' --html link.html");
    EXPECT_EQ(linked.status, 0) << linked.err;
    EXPECT_TRUE(fs::is_symlink(dir.path / "link.html"));
    EXPECT_EQ(dir.read("real.html").rfind("<!DOCTYPE html>", 0), 0u);
    if (::geteuid() != 0) GTEST_SKIP() << "making a device of our own needs root";
    ASSERT_EQ(::mknod((dir.path / "null").c_str(), S_IFCHR | 0666, makedev(1, 3)), 0);
    ProgramResult device = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "' --html null");
    EXPECT_EQ(device.status, 0) << device.err;
    EXPECT_EQ(fs::status(dir.path / "null").type(), fs::file_type::character);
    EXPECT_EQ(std::distance(fs::directory_iterator(dir.path), fs::directory_iterator()), 3);
#endif
}

// What the page shows differently from the text: the coprocessor's instructions by
// the coprocessor of their level, and a group of no instruction as a free position
// without a map. The text keeps the CPU level and the group.
TEST(MapProgram, PageNamesTheCoprocessorAndFreesEmptyGroups) {
    TempDir dir;
    ProgramResult page = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "' --html=map.html");
    ASSERT_EQ(page.status, 0) << page.err;
    std::string html = dir.read("map.html");
    for (const char* shown : {"\"D9 E8\":{\"pos\":\"D9 E8\",\"kind\":\"instruction\",\"mn\":\"fld1\",\"cpu\":\"8087\"",
                              "\"DF E0\":{\"pos\":\"DF E0\",\"kind\":\"instruction\",\"mn\":\"fnstsw\",\"cpu\":\"287\"",
                              "\"DA E9\":{\"pos\":\"DA E9\",\"kind\":\"instruction\",\"mn\":\"fucompp\",\"cpu\":\"387\"",
                              "\"DA C0\":{\"pos\":\"DA C0\",\"kind\":\"instruction\",\"mn\":\"fcmovb\",\"cpu\":\"686\"",
                              "\"9B\":{\"pos\":\"9B\",\"kind\":\"instruction\",\"mn\":\"wait\",\"cpu\":\"8086\"",
                              "\"0F 71\":{\"pos\":\"0F 71\",\"kind\":\"free\"}", "data-pos=\"0F 71\" data-kind=\"free\""})
        EXPECT_NE(html.find(shown), std::string::npos) << shown;
    for (const char* left_out : {"id=\"map-0F-71\"", "href=\"#map-0F-71\"", "\"0F 71 /0\""})
        EXPECT_EQ(html.find(left_out), std::string::npos) << left_out;
    ProgramResult text = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + SHIPPED + "'");
    EXPECT_NE(text.out.find("Group 0F 71 /r"), std::string::npos);
}

// The page in headless Chromium, driven by tests/browser/map_page.mjs, which prints
// what it checked. It needs node, Chromium and `npm ci` in tests/browser.
TEST(MapPage, WorksInHeadlessChromium) {
    fs::path driver = fs::path(OPFORGE_SOURCE_DIR) / "tests" / "browser";
    if (!have_program("node")) GTEST_SKIP() << "node is not installed (Debian: nodejs)";
    if (!have_program("chromium-headless-shell") && !have_program("chromium"))
        GTEST_SKIP() << "Chromium is not installed (Debian: chromium-headless-shell)";
    if (!fs::exists(driver / "node_modules" / "playwright-core"))
        GTEST_SKIP() << "the browser driver is not installed: run npm ci in tests/browser";
    TempDir dir;
    // Regression: the include file's name in the heading did not wrap, so a long
    // path made the page scroll sideways on a phone.
    const fs::path tables = dir.path / "tablesofadebuggerkeptinalongdirectoryname" / "quorvane.inc";
    fs::create_directories(tables.parent_path());
    fs::copy_file(SHIPPED, tables);
    ProgramResult page = run_binary(OPFORGE_MAP_BINARY, dir.path, "-i '" + tables.string() + "' --html map.html");
    ASSERT_EQ(page.status, 0) << page.err;
    ProgramResult run = run_binary("node", dir.path, "'" + (driver / "map_page.mjs").string() + "' map.html map.png", "", 120);
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    EXPECT_NE(run.out.find(" passed, 0 failed"), std::string::npos) << run.out << run.err;
    EXPECT_GT(fs::file_size(dir.path / "map.png"), 20000u);
}

}  // namespace
}  // namespace opforge::testing
