// opforge-disasm and opforge-asm read their input as it comes: a listing made from
// blocks of any size is the listing of the whole, the peak memory of a run does not
// grow with its input, and a pipe is answered while it is still open.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#ifndef _WIN32
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "consumer/include/reader.h"
#include "consumer/disasm/listing_loop.h"
#include "consumer/listing.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"

namespace opforge::testing {
namespace {

namespace fs = std::filesystem;

std::string random_bytes(size_t size, unsigned seed) {
    std::mt19937 random(seed);
    std::string bytes(size, '\0');
    for (char& byte : bytes) byte = static_cast<char>(random());
    return bytes;
}

// Random bytes with, between them, the instructions whose end a block boundary can
// hide: WAIT forms (9B before an FPU instruction), a WAIT before an instruction
// without one and before another WAIT, prefixes, long immediates and displacements.
std::vector<uint8_t> stream_with_hard_cases() {
    const std::vector<std::vector<uint8_t>> cases = {
        {0x9B, 0xD9, 0x3F},                    // fstcw through WAIT
        {0x9B, 0xDB, 0xE3},                    // finit
        {0x9B, 0x90},                          // wait, nop
        {0x9B, 0x9B, 0xDF, 0xE0},              // wait, fstsw ax
        {0x66, 0x67, 0xF3, 0xA5},              // prefixes before a string move
        {0x66, 0xC7, 0x06, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12},
        {0x67, 0x66, 0x8B, 0x84, 0x88, 0x78, 0x56, 0x34, 0x12},
        {0xF0, 0x26, 0x66, 0x81, 0x07, 0x78, 0x56, 0x34, 0x12},
        {0x0F, 0xB6, 0x07},
    };
    std::string noise = random_bytes(1 << 16, 20261220);
    std::vector<uint8_t> out;
    for (size_t i = 0; i < noise.size(); ++i) {
        out.push_back(static_cast<uint8_t>(noise[i]));
        if (i % 97 == 0) {
            const auto& c = cases[(i / 97) % cases.size()];
            out.insert(out.end(), c.begin(), c.end());
        }
    }
    return out;
}

// What opforge-disasm does with its input, in blocks of chunk bytes: lists each
// block's instructions that no later byte changes and keeps the rest for the next.
std::string listing_in_blocks(const std::vector<uint8_t>& bytes, size_t chunk, size_t& most_kept) {
    std::string out;
    std::vector<uint8_t> held;
    uint32_t address = consumer::LISTING_DEFAULT_ORIGIN;
    most_kept = 0;
    for (size_t at = 0;;) {
        size_t take = std::min(chunk, bytes.size() - at);
        held.insert(held.end(), bytes.begin() + static_cast<long>(at), bytes.begin() + static_cast<long>(at + take));
        at += take;
        bool more = take > 0;
        size_t listed = consumer::append_listing_part(out, shipped_tables(), held.data(), held.size(), address, more);
        held.erase(held.begin(), held.begin() + static_cast<long>(listed));
        most_kept = std::max(most_kept, held.size());
        if (!more) break;
    }
    return out;
}

TEST(Streaming, AListingInBlocksOfAnySizeIsTheListingOfTheWhole) {
    const std::vector<uint8_t> bytes = stream_with_hard_cases();
    std::string whole;
    consumer::append_listing(whole, shipped_tables(), bytes.data(), bytes.size(), consumer::LISTING_DEFAULT_ORIGIN);
    for (size_t chunk : {1, 2, 3, 5, 14, 15, 16, 4093, 65536}) {
        size_t most_kept = 0;
        EXPECT_EQ(listing_in_blocks(bytes, chunk, most_kept), whole) << "blocks of " << chunk << " bytes";
        // Only the bytes an instruction can still span are kept between blocks.
        EXPECT_LT(most_kept, 15u) << "blocks of " << chunk << " bytes";
    }
}

// The peak resident memory of one run, from GNU time; standard output is discarded.
// A run that is to fail (status) has GNU time's line on its status before the figure.
long peak_kib(const fs::path& dir, const std::string& command, int status = 0) {
    fs::path figure = dir / "peak";
    ProgramResult run = run_binary("/bin/sh", dir, "-c \"/usr/bin/time -f %M -o '" + figure.string() + "' " + command +
                                                       " >/dev/null\"");
    EXPECT_EQ(run.status, status) << command << ": " << run.err;
    std::string text = read_file(figure);
    long kib = std::atol(text.c_str() + (status == 0 ? 0 : text.find('\n') + 1));
    EXPECT_GT(kib, 0) << command;
    return kib;
}

size_t megabytes_from(const char* variable, size_t fallback) {
    const char* value = std::getenv(variable);
    return value && std::atoi(value) > 0 ? static_cast<size_t>(std::atoi(value)) : fallback;
}

// Regression: opforge-disasm read its whole input and copied it (16 MiB took 36 MB),
// and opforge-asm kept every line and its listing. Both now take the memory of a
// small run. OPFORGE_DISASM_MB and OPFORGE_ASM_MB set the sizes of the large inputs.
TEST(Streaming, PeakMemoryDoesNotGrowWithTheInput) {
    OPFORGE_SKIP_ON_WINDOWS("the peak memory is measured with GNU time");
    if (!fs::exists("/usr/bin/time")) GTEST_SKIP() << "needs GNU time (Debian package time)";
#if defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "AddressSanitizer keeps freed memory in quarantine, so the peak grows with the work done";
#endif
    const size_t disasm_mb = megabytes_from("OPFORGE_DISASM_MB", 16), asm_mb = megabytes_from("OPFORGE_ASM_MB", 16);
    TempDir dir;
    const std::string disasm = "'" OPFORGE_DISASM_BINARY "' -i '" + SHIPPED_INCLUDE + "' ";
    const std::string assemble = "'" OPFORGE_ASM_BINARY "' -i '" + SHIPPED_INCLUDE + "' ";
    dir.write("small.bin", random_bytes(64, 1));
    dir.write("large.bin", random_bytes(disasm_mb << 20, 2));
    dir.write("small.asm", "nop\n");
    const std::string lines = "mov ax,[bx+si+12h]\nlock add word ptr es:[di+1234h],5678h\nfld qword ptr [bp-8]\n";
    std::string many;
    many.reserve((asm_mb << 20) + lines.size());
    while (many.size() < asm_mb << 20) many += lines;
    dir.write("large.asm", many);
    many.clear();
    many.shrink_to_fit();

    long disasm_small = peak_kib(dir.path, disasm + "small.bin"), disasm_large = peak_kib(dir.path, disasm + "large.bin");
    long asm_small = peak_kib(dir.path, assemble + "small.asm"), asm_large = peak_kib(dir.path, assemble + "large.asm");
    std::printf("peak resident memory: opforge-disasm %ld KiB on 64 bytes, %ld KiB on %zu MiB; opforge-asm %ld KiB on "
                "one line, %ld KiB on %zu MiB of lines\n",
                disasm_small, disasm_large, disasm_mb, asm_small, asm_large, asm_mb);
    EXPECT_LE(disasm_large, disasm_small + 1024);
    EXPECT_LE(asm_large, asm_small + 1024);

    // Every other way in and out: the range options, hexadecimal text, the bytes and
    // the listing written to files or standard output, one line of the whole size.
    std::string hex;
    for (char c : read_file(dir.path / "large.bin").substr(0, (disasm_mb << 20) / 3)) {
        static const char DIGITS[] = "0123456789abcdef";
        hex += DIGITS[static_cast<uint8_t>(c) >> 4];
        hex += DIGITS[c & 15];
        hex += ' ';
    }
    dir.write("large.hex", hex);
    hex.clear();
    hex.shrink_to_fit();
    dir.write("long.asm", "mov ax," + std::string(asm_mb << 20, '1') + "\nnop\n");
    const struct {
        const char* what;
        std::string command;
        long small;
        int status = 0;
    } runs[] = {
        {"--skip and --sync", disasm + "--skip 1 --sync 200 large.bin", disasm_small},
        {"--start and --stop", disasm + "--start ff00 --stop ff10 large.bin", disasm_small},
        {"-x -", disasm + "-x - <large.hex", disasm_small},
        {"-o", assemble + "-o out.bin large.asm", asm_small},
        {"-o -", assemble + "-o - large.asm", asm_small},
        {"-l", assemble + "-l out.lst large.asm", asm_small},
        {"one long line", assemble + "long.asm", asm_small, 1},
    };
    for (const auto& run : runs) {
        long large = peak_kib(dir.path, run.command, run.status);
        std::printf("peak resident memory with %s: %ld KiB\n", run.what, large);
        EXPECT_LE(large, run.small + 1024) << run.what;
    }
}

#ifndef _WIN32
// A program started with pipes to its standard input, output and error, for a
// conversation: write something, read the answer, write the next.
struct Conversation {
    pid_t pid = -1;
    int in = -1, out = -1, err = -1;

    explicit Conversation(const std::vector<std::string>& args) {
        int to[2], from[2], errors[2];
        if (::pipe(to) != 0 || ::pipe(from) != 0 || ::pipe(errors) != 0) std::abort();
        pid = ::fork();
        if (pid == 0) {
            ::dup2(to[0], 0);
            ::dup2(from[1], 1);
            ::dup2(errors[1], 2);
            for (int fd : {to[0], to[1], from[0], from[1], errors[0], errors[1]}) ::close(fd);
            std::vector<char*> argv;
            for (const std::string& arg : args) argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            ::_exit(127);
        }
        ::close(to[0]);
        ::close(from[1]);
        ::close(errors[1]);
        in = to[1];
        out = from[0];
        err = errors[0];
    }
    ~Conversation() {
        for (int fd : {in, out, err})
            if (fd >= 0) ::close(fd);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }

    void say(const std::string& text) const {
        ASSERT_EQ(::write(in, text.data(), text.size()), static_cast<ssize_t>(text.size()));
    }

    // The next lines of one of the program's outputs. A program that does not answer
    // within a minute fails the test instead of hanging it; an answer that comes at
    // all comes at once.
    std::string hear(int fd, int lines) const {
        std::string text;
        while (lines > 0) {
            struct pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 60000) != 1) return text + "<no answer>";
            char c;
            if (::read(fd, &c, 1) != 1) return text + "<closed>";
            text += c;
            if (c == '\n') --lines;
        }
        return text;
    }

    // Closes the program's input and returns its status.
    int finish() {
        ::close(in);
        in = -1;
        int status = 0;
        ::waitpid(pid, &status, 0);
        pid = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
};
#endif

// Each line written into opforge-asm's standard input is answered, on standard output
// or, when refused, on standard error, while the pipe stays open; the next line is
// written only after the answer is read.
TEST(Streaming, ALineTypedIntoAPipeIsAnsweredBeforeTheNext) {
    OPFORGE_SKIP_ON_WINDOWS("the conversation runs through POSIX pipes");
#ifndef _WIN32
    Conversation assembler({OPFORGE_ASM_BINARY, "-i", SHIPPED_INCLUDE});
    struct Exchange {
        const char* line;
        bool refused;
        const char* answer;
    };
    const Exchange exchanges[] = {
        {"mov ax,[bx+si+12h]\n", false, "0100 8B4012         mov ax,word ptr [bx+si+12h]\n"},
        {"inc [bx]\n", true,
         "<stdin>:2: the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory operand\n"},
        {"jmp 100h\n", false, "0103 EBFB           jmp 100h\n"},
    };
    for (const Exchange& e : exchanges) {
        assembler.say(e.line);
        EXPECT_EQ(assembler.hear(e.refused ? assembler.err : assembler.out, 1), e.answer) << e.line;
    }
    // An empty line and a comment line take a line number and give no answer.
    assembler.say("\n; a comment\nnop\n");
    EXPECT_EQ(assembler.hear(assembler.out, 1), "0105 90             nop\n");
    EXPECT_EQ(assembler.finish(), 1);  // one line was refused

    // opforge-disasm lists the bytes of an endless pipe as they come; a WAIT waits
    // for the instruction after it, which may be its other half.
    Conversation disassembler({OPFORGE_DISASM_BINARY, "-i", SHIPPED_INCLUDE});
    disassembler.say("\x0F\xB6\x07");
    EXPECT_EQ(disassembler.hear(disassembler.out, 1), "0100 0FB607         movzx ax,byte ptr [bx]\n");
    disassembler.say("\x9B");
    disassembler.say("\xD9\x3F");
    EXPECT_EQ(disassembler.hear(disassembler.out, 1), "0103 9BD93F         fstcw word ptr [bx]\n");
    disassembler.say("\x9B\x90");
    EXPECT_EQ(disassembler.hear(disassembler.out, 2), "0106 9B             wait\n0107 90             nop\n");
    EXPECT_EQ(disassembler.finish(), 0);

    // So are hexadecimal text (-x -) and a range without --stop; a range with --stop
    // ends as soon as the bytes that an instruction before the stop may span are
    // read, while the pipe stays open.
    Conversation hex({OPFORGE_DISASM_BINARY, "-i", SHIPPED_INCLUDE, "-x", "-"});
    hex.say("0f b6 07 0x9");
    EXPECT_EQ(hex.hear(hex.out, 1), "0100 0FB607         movzx ax,byte ptr [bx]\n");
    hex.say("0 cd");
    hex.say("21\n");
    EXPECT_EQ(hex.hear(hex.out, 2), "0103 90             nop\n0104 CD21           int 21h\n");
    EXPECT_EQ(hex.finish(), 0);
    Conversation ranged({OPFORGE_DISASM_BINARY, "-i", SHIPPED_INCLUDE, "--skip", "1", "--start", "101"});
    ranged.say("\xCC\xCC\x90");
    EXPECT_EQ(ranged.hear(ranged.out, 1), "0101 90             nop\n");
    ranged.say("\x90");
    EXPECT_EQ(ranged.hear(ranged.out, 1), "0102 90             nop\n");
    EXPECT_EQ(ranged.finish(), 0);
    Conversation stopped({OPFORGE_DISASM_BINARY, "-i", SHIPPED_INCLUDE, "--stop", "102"});
    stopped.say("\x90\xCD\x21" + std::string(16, '\x90'));
    EXPECT_EQ(stopped.hear(stopped.out, 2), "0100 90             nop\n0101 CD21           int 21h\n");
    EXPECT_EQ(stopped.hear(stopped.out, 1), "<closed>");
#endif
}

}  // namespace
}  // namespace opforge::testing
