/*
 * Checks the assembler at two levels: in process, where arguments and lines go straight to its
 * functions, and as a finished program, where exit status, standard output, standard error and
 * written files are compared as text. The in-process tests pin the option values, addresses, bytes
 * and messages; the program tests then show what a user gets from the same work. Program tests
 * each work in a temporary directory of their own, so the order of the tests does not matter. Two
 * further tests break standard output under the assembler or the disassembler and expect a reason
 * and status 1. Expected listings are written out in full, so a change of one column or one
 * message shows here.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#ifndef _WIN32
#include <sys/wait.h>
#endif

#include "consumer/asm/program.h"
#include "consumer/disasm/listing_loop.h"
#include "support/test_support.h"
#include "x86/shipped_tables.h"

namespace opforge::consumer {
namespace {

using opforge::testing::in_system_words;
using opforge::testing::run_binary;
using opforge::testing::shipped_tables;
using opforge::testing::SHIPPED_INCLUDE;
using opforge::testing::TempDir;

// Flattens the parsed options into one string, so that a table row needs a single comparison. The
// first five fields are always printed, even when empty, which lets a row pin the defaults too;
// the rest appear only when set, in a fixed order whatever the order of the arguments.
std::string parse_result(const std::vector<std::string>& args) {
    AsmOptions options;
    std::string error;
    // After a refusal only the message counts: what the options hold by then is not looked at.
    if (!parse_asm_arguments(args, options, error)) return "error: " + error;
    // The address comes out in decimal and the CPU as a small number: 0x7c00 reads as org=31744,
    // 8086 as cpu=0, 286 as cpu=2 and 686 as cpu=6.
    std::string text = "i=" + options.include_path + " org=" + std::to_string(options.org) +
                       " cpu=" + std::to_string(options.cpu) + " o=" + options.output_path + " in=" + options.input_path;
    if (!options.listing_path.empty()) text += " l=" + options.listing_path;
    for (const auto& e : options.expressions) text += " e=" + e;
    if (options.help) text += " help";
    if (options.version) text += " version";
    return text;
}

// Each row is a whole argument list and either the resulting options or the exact refusal. No file
// is opened here, so the names in the rows need not exist.
TEST(AsmProgram, ReadsItsArguments) {
    struct Row {
        std::vector<std::string> args;
        const char* expected;
    };
    // Addresses are hexadecimal with or without a mark: 100, 100h and 0x100 style all work, and
    // ffh needs no leading zero. The upper bound is tried on both sides: 0ffffh gives 65535 and
    // 10000h is refused. An empty value after an equals sign is still the value, so `--cpu=' does
    // not take the 386 that follows it. A lone dash is an input name, and after `--' even -t.asm
    // is one.
    const Row rows[] = {
        {{}, "i= org=256 cpu=6 o= in="},
        {{"-i", "t.inc", "--org", "0x7c00", "--cpu", "286", "-o", "out.bin", "src.asm"},
         "i=t.inc org=31744 cpu=2 o=out.bin in=src.asm"},
        {{"--org", "0", "--cpu", "8086", "-e", "nop", "-e", "ret"}, "i= org=0 cpu=0 o= in= e=nop e=ret"},
        {{"--org", "0ffffh"}, "i= org=65535 cpu=6 o= in="},
        {{"-"}, "i= org=256 cpu=6 o= in=-"},
        {{"--help"}, "i= org=256 cpu=6 o= in= help"},
        {{"--version"}, "i= org=256 cpu=6 o= in= version"},
        {{"--org", "10000h"}, "error: bad address `10000h': give 0 to 0FFFFh in hexadecimal, as in 100h"},
        {{"--org", "100"}, "i= org=256 cpu=6 o= in="},
        {{"--org", "ffh"}, "i= org=255 cpu=6 o= in="},
        {{"--org", "1 2"}, "error: bad address `1 2': give 0 to 0FFFFh in hexadecimal, as in 100h"},
        {{"--cpu", "186"}, "i= org=256 cpu=1 o= in="},
        {{"--cpu", "386"}, "i= org=256 cpu=3 o= in="},
        {{"--cpu", "486"}, "i= org=256 cpu=4 o= in="},
        {{"--cpu", "586"}, "i= org=256 cpu=5 o= in="},
        {{"--cpu", "686"}, "i= org=256 cpu=6 o= in="},
        {{"--cpu", "386sx"}, "error: unknown CPU `386sx': give 8086, 186, 286, 386, 486, 586 or 686"},
        {{"--cpu", "786"}, "error: unknown CPU `786': give 8086, 186, 286, 386, 486, 586 or 686"},
        {{"-o"}, "error: option `-o' needs a value"},
        {{"--org=7c00", "--cpu=386", "-ot.bin", "-l", "t.lst", "--", "-t.asm"}, "i= org=31744 cpu=3 o=t.bin in=-t.asm l=t.lst"},
        {{"-o", "-", "-l", "-"}, "error: -o - and -l - would both write to standard output"},
        {{"-l", ""}, "error: option `-l' needs a file name"},
        {{"--cpu=", "386"}, "error: unknown CPU `': give 8086, 186, 286, 386, 486, 586 or 686"},
        {{"-o", ""}, "error: option `-o' needs a file name"},
        {{"-x"}, "error: unknown option `-x'"},
        {{"a.asm", "b.asm"}, "error: more than one input file"},
        {{"-e", "nop", "a.asm"}, "error: -e and an input file exclude each other"},
    };
    // On a failure gtest prints both strings; the count of arguments only helps to find the row.
    for (const auto& row : rows) EXPECT_EQ(parse_result(row.args), row.expected) << row.args.size();
}

// The listing of a small program: each row the address, the bytes padded to
// fourteen columns (seven bytes, the rest on a continuation line) and the line;
// refused, empty and comment lines give no row,
// and a refused line takes no address.
TEST(AsmProgram, ListsEachInstructionAtItsAddress) {
    // An origin other than the default shows that the addresses come from the options.
    AsmOptions options;
    options.org = 0x7C00;
    // Blanks around a line and the carriage return of a DOS text file must not reach the listing.
    // The refused lines stand first and ninth, so the first tests that cli still gets 7C00 and the
    // ninth that empty and comment lines are counted in the numbers of the messages.
    const std::vector<std::string> lines = {
        "start: nop",
        "  cli ",
        "",
        "; set up the stack",
        "mov ax,[bx+si+12h]\r",
        "mov eax,[ebx+12345678h]",
        "lock inc word ptr es:[di]",
        "jmp 7c01h",
        "inc [bx]",
        "mov ax,0ffffh",
    };
    // The listing made here keeps the text as typed: no `word ptr' is added to the memory operand,
    // unlike in the program's own output tested further down.
    AsmRun run = assemble_lines(shipped_tables(), lines, "boot.asm", options);
    // The instruction at 7C04 has eight bytes, so its last one, 12, goes to the continuation line
    // and the next address is 7C04 + 8 = 7C0C. The jump ends at 7C12, and its byte EF is -17,
    // which leads back to 7C01.
    EXPECT_EQ(run.listing,
              "7C00 FA             cli\n"
              "7C01 8B4012         mov ax,[bx+si+12h]\n"
              "7C04 67668B83785634 mov eax,[ebx+12345678h]\n"
              "    -12\n"
              "7C0C F026FF05       lock inc word ptr es:[di]\n"
              "7C10 EBEF           jmp 7c01h\n"
              "7C12 B8FFFF         mov ax,0ffffh\n");
    EXPECT_EQ(run.errors,
              "boot.asm:1: `start:' is a label, and this assembler has none: write addresses as numbers\n"
              "boot.asm:9: the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory "
              "operand\n");
    EXPECT_EQ(run.refused, 2);
    // The rows add up to 1 + 3 + 8 + 4 + 2 + 3 = 21 bytes, 15h; the two refused lines add none.
    EXPECT_EQ(run.bytes.size(), 0x15u);
}

// Both programs list alike and start where a .COM program does: lines typed as
// the disassembler prints them give, with the defaults, the disassembler's own
// listing of the bytes, down to the address and the columns.
TEST(AsmProgram, ListsAsTheDisassemblerDoes) {
    // The jump is stored as a distance, so it reads back as 100h only if both sides start at the
    // same address.
    const std::vector<std::string> lines = {
        "movzx ax,byte ptr [bx]",
        "mov eax,dword ptr [ebx+12345678h]",
        "lock add word ptr es:[bx+si+12h],ax",
        "jmp 100h",
    };
    AsmRun run = assemble_lines(shipped_tables(), lines, "-e", AsmOptions{});
    // A refused line would be absent from the bytes and make the comparison below meaningless, so
    // the test ends here with the messages.
    ASSERT_EQ(run.refused, 0) << run.errors;
    std::string disassembled;
    append_listing(disassembled, shipped_tables(), run.bytes.data(), run.bytes.size(), LISTING_DEFAULT_ORIGIN);
    EXPECT_EQ(run.listing, disassembled);
    // The equality above would also hold if both listings went wrong alike, so the first row is
    // pinned by its text. Searching backwards from position 0 can match only at the start.
    EXPECT_EQ(run.listing.rfind("0100 0FB607         movzx ax,byte ptr [bx]\n", 0), 0u);
}

// With neither an input name nor -e the program reads standard input, and without -o or -l the
// listing goes to standard output.
TEST(AsmProgram, AssemblesStandardInputAsNasmDoes) {
    TempDir dir;
    dir.write("in.asm", "mov ax,[bx+si+12h]\n");
    auto result = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' <in.asm");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, "0100 8B4012         mov ax,word ptr [bx+si+12h]\n");
    EXPECT_EQ(result.err, "");
}

// The program's listing shows each instruction as its bytes read back, and the typed
// line beside it where the two differ in more than case, blanks and size words: a
// number typed without its h is decimal (int 21 is int 15h). Data lines and a line
// of prefixes alone stay as typed; long ones carry their bytes on continuation
// lines. Reviewed by hand.
TEST(AsmProgram, ListsWhatTheBytesMean) {
    TempDir dir;
    // The numbers are chosen to show the base: 100 is 64h, 21 is 15h and 0x10 is 10h, whatever the
    // remark beside it says. The size words and capitals in the third line are differences that
    // must not bring the typed line back.
    dir.write("in.asm",
              "jmp 100\n"
              "int 21\n"
              "MOV AX, [BX+SI+12h]\n"
              "mov ax,0x10 ; ten\n"
              "mov dword ptr [1234h],12345678h\n"
              "fwait\n"
              "lock\n"
              "db 'Hello, world',0\n"
              "dw 1234h\n");
    auto result = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' in.asm");
    EXPECT_EQ(result.status, 0) << result.err;
    // The first jump ends at 0103, and 0103 + FF61 wraps in sixteen bits to 0064. The string and
    // its zero are thirteen bytes, seven on the row and six on the next, so the data word lands at
    // 0116 + 0Dh = 0123.
    EXPECT_EQ(result.out,
              "0100 E961FF         jmp 64h                 ; jmp 100\n"
              "0103 CD15           int 15h                 ; int 21\n"
              "0105 8B4012         mov ax,word ptr [bx+si+12h]\n"
              "0108 B81000         mov ax,10h              ; mov ax,0x10 ; ten\n"
              "010B 66C70634127856 mov dword ptr [1234h],12345678h\n"
              "    -3412\n"
              "0114 9B             wait                    ; fwait\n"
              "0115 F0             lock\n"
              "0116 48656C6C6F2C20 db 'Hello, world',0\n"
              "    -776F726C6400\n"
              "0123 3412           dw 1234h\n");
    // The listing of -l is the same, and -o's bytes are those of the rows.
    auto files = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' -l out.lst -o out.bin in.asm");
    EXPECT_EQ(files.status, 0) << files.err;
    EXPECT_EQ(dir.read("out.lst"), result.out);
    std::string bytes = dir.read("out.bin");
    // The last row starts at 0123 and holds two bytes, so the program ends at 0125, 25h past the
    // origin.
    EXPECT_EQ(bytes.size(), 0x25u);
    EXPECT_EQ(bytes.substr(0, 5), "\xE9\x61\xFF\xCD\x15");
}

// Both runs name the same output: the first creates it, and the second must leave those bytes
// alone although its own first line assembles.
TEST(AsmProgram, WritesBytesOnlyWhenEveryLineAssembles) {
    TempDir dir;
    dir.write("good.asm", "mov ax,1234h\nint 21h\n");
    // The two bad lines fail for different reasons: one lacks an operand size, the other has a
    // form that the selected 8086 does not know.
    dir.write("bad.asm", "mov ax,1234h\nmov [bx],5\npush 5\n");
    auto good = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' -o out.bin good.asm");
    EXPECT_EQ(good.status, 0);
    EXPECT_EQ(good.out, "");
    EXPECT_EQ(dir.read("out.bin"), std::string("\xB8\x34\x12\xCD\x21", 5));

    auto bad = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' -o out.bin --cpu 8086 bad.asm");
    EXPECT_EQ(bad.status, 1);
    // Each refused line gets its own message, so the first does not end the run; the closing line
    // names the output and the count.
    EXPECT_EQ(bad.err,
              "bad.asm:2: the operand size is unknown: write byte ptr, word ptr or dword ptr before the memory "
              "operand\n"
              "bad.asm:3: this form needs a 186 or newer; the 8086 is selected\n"
              "opforge-asm: out.bin not written: 2 line(s) refused\n");
    EXPECT_EQ(dir.read("out.bin"), std::string("\xB8\x34\x12\xCD\x21", 5));
    EXPECT_EQ(dir.read("out.bin.tmp"), "<missing>");
}

// A line longer than the assembler's bound is refused by its number, and the lines
// after it are assembled; a message shows a long word by its first 40 characters.
TEST(AsmProgram, RefusesALineLongerThanItsBound) {
    TempDir dir;
    // This line is exactly as long as the bound allows. One more blank, as on the second line of
    // the input, is already too much, even though it is only padding.
    const std::string longest = "nop" + std::string(ASM_LINE_BOUND - 3, ' ');
    // The last line is a megabyte of zero bytes without a newline, so the bound must also hold
    // where the input ends before the line does.
    dir.write("in.asm", longest + "\n" + longest + " \nint 21h\n" + std::string(1 << 20, '\0'));
    auto run = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' in.asm");
    EXPECT_EQ(run.status, 1);
    // The refused second line takes no address: nop is one byte at 0100 and int 21h follows at
    // 0101.
    EXPECT_EQ(run.out, "0100 90             " + longest.substr(0, 3) + "\n0101 CD21           int 21h\n");
    EXPECT_EQ(run.err, "in.asm:2: the line is longer than 4096 bytes\nin.asm:4: the line is longer than 4096 bytes\n");
    const std::string word(1000, 'q');
    dir.write("word.asm", word + "\nmov ax,'" + word + "'\n");
    auto words = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' word.asm");
    EXPECT_EQ(words.err, "word.asm:1: unknown mnemonic `" + word.substr(0, 40) +
                             "...'\nword.asm:2: a character constant holds four characters at most: '" +
                             word.substr(0, 40) + "...'\n");
}

// A listing that cannot be written fails the run with the reason, in both programs.
TEST(ConsumerPrograms, FailWhenTheListingCannotBeWritten) {
    OPFORGE_SKIP_ON_WINDOWS("the broken standard outputs are made with a POSIX shell and a full device");
#ifndef _WIN32
    TempDir dir;
    // Making the device can fail, for want of rights for example; then only the rows that write to
    // it are left out.
    const bool have_full = opforge::testing::make_device(dir.path / "full", "full");
    // Two ways to break the output: a device that is always full, and `>&-', which starts the
    // program with standard output closed.
    const struct {
        const char* program;
        const char* args;
        const char* redirect;
        const char* err;
    } cases[] = {
        {OPFORGE_ASM_BINARY, "-e nop", ">full", "opforge-asm: standard output: No space left on device\n"},
        {OPFORGE_ASM_BINARY, "-e nop", ">&-", "opforge-asm: standard output: Bad file descriptor\n"},
        {OPFORGE_DISASM_BINARY, "-x 90", ">full", "opforge-disasm: standard output: No space left on device\n"},
        {OPFORGE_DISASM_BINARY, "-x 90", ">&-", "opforge-disasm: standard output: Bad file descriptor\n"},
    };
    // The error file lies beside the temporary directory, not in it, so it has to be removed by
    // hand below.
    const std::string err = dir.path.string() + ".err";
    for (const auto& c : cases) {
        // Compared as a std::string, since two char pointers would compare addresses.
        if (c.redirect == std::string(">full") && !have_full) continue;
        std::string command = "cd '" + dir.path.string() + "' && '" + c.program + "' -i '" + SHIPPED_INCLUDE + "' " +
                              c.args + " " + c.redirect + " 2>'" + err + "'";
        int raw = std::system(command.c_str());
        // Only a normal exit with 1 passes. A program killed under the shell shows as 128 plus the
        // signal number, and a shell that was itself killed as -1.
        EXPECT_EQ(WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, 1) << command;
        EXPECT_EQ(opforge::testing::read_file(err), c.err) << command;
    }
    std::filesystem::remove(err);
    // The skip comes last, so the rows with a closed output have been checked and the error file
    // is gone by then.
    if (!have_full) GTEST_SKIP() << "the full disk: " << opforge::testing::NO_DEVICE_OF_OUR_OWN;
#endif
}

// A reader that goes away stops a long listing at once, with the reason, and the run
// fails instead of being killed without a word.
TEST(ConsumerPrograms, DisasmStopsWhenTheReaderGoesAway) {
    OPFORGE_SKIP_ON_WINDOWS("the pipe that closes early is made with a POSIX shell");
#ifndef _WIN32
    TempDir dir;
    // The listing of a megabyte is far longer than a pipe holds, so the program is still writing
    // when head has taken its one byte and left.
    dir.write("zeros.bin", std::string(1 << 20, '\0'));
    // A pipeline's status is that of its last command, here head, so the program's own status is
    // saved to a file inside the braces.
    std::string command = "cd '" + dir.path.string() + "' && { '" OPFORGE_DISASM_BINARY "' -i '" + SHIPPED_INCLUDE +
                          "' zeros.bin 2>err; echo $? >status; } | head -c 1 >/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    // A program killed by SIGPIPE would leave 141 here, 128 + 13.
    EXPECT_EQ(dir.read("status"), "1\n");
    EXPECT_EQ(dir.read("err"), "opforge-disasm: standard output: Broken pipe\n");
#endif
}

// The bytes to a file or to standard output (-o -), the listing to a file (-l) beside
// them, and the hint for a hexadecimal number written without its h.
TEST(AsmProgram, WritesBytesAndListingWhereTold) {
    TempDir dir;
    // The runs below give no -i, so the include is put under its own name into the directory they
    // run in.
    dir.write("quorvane.inc", opforge::testing::read_file(SHIPPED_INCLUDE));
    dir.write("boot.asm", "cli\nmov dl,0ah\njmp 7c00h\n");
    const std::string listing =
        "7C00 FA             cli\n7C01 B20A           mov dl,0ah\n7C03 EBFB           jmp 7c00h\n";
    const std::string bytes = "\xFA\xB2\x0A\xEB\xFB";
    // Each row gives the arguments and what must then be on standard output and in the two files.
    // Once -o is given, the listing appears only where -l sends it, so bytes and listing never mix
    // in one stream.
    const struct {
        const char* args;
        std::string out, bin, lst;
    } rows[] = {
        {"--org=7c00 -o - boot.asm", bytes, "<missing>", "<missing>"},
        {"--org 7c00 -o boot.bin -l boot.lst boot.asm", "", bytes, listing},
        {"--org 7c00 -l - -o boot.bin - < boot.asm", listing, bytes, "<missing>"},
        {"--org 7c00 -l boot.lst -o - boot.asm", bytes, "<missing>", listing},
    };
    for (const auto& row : rows) {
        // Both files are removed before each row; otherwise one left by an earlier row would hide
        // that this row wrote nothing, or wrote where it should not.
        std::filesystem::remove(dir.path / "boot.bin");
        std::filesystem::remove(dir.path / "boot.lst");
        auto r = run_binary(OPFORGE_ASM_BINARY, dir.path, row.args);
        EXPECT_EQ(r.status, 0) << row.args << ": " << r.err;
        EXPECT_EQ(r.out, row.out) << row.args;
        EXPECT_EQ(dir.read("boot.bin"), row.bin) << row.args;
        EXPECT_EQ(dir.read("boot.lst"), row.lst) << row.args;
    }
    // A refused line: no bytes are written, the listing file shows the lines that assembled.
    auto refused = run_binary(OPFORGE_ASM_BINARY, dir.path, "-l boot.lst -o - -e nop -e 'jmp 7c00'");
    EXPECT_EQ(refused.status, 1);
    // The nop did assemble, yet its byte is held back too: the output is all or nothing.
    EXPECT_EQ(refused.out, "");
    EXPECT_EQ(refused.err,
              "-e:2: bad number `7c00' (a hexadecimal number ends with h and starts with a digit: 7c00h, 0ffh)\n"
              "opforge-asm: standard output not written: 1 line(s) refused\n");
    // The last row of the table left a three-line listing under this name, so this also shows that
    // the file is replaced after a refusal.
    EXPECT_EQ(dir.read("boot.lst"), "0100 90             nop\n");
}

TEST(AsmProgram, TellsUsageAndFailures) {
    TempDir dir;
    auto help = run_binary(OPFORGE_ASM_BINARY, dir.path, "--help");
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(help.out, asm_usage());
    // Comparing with asm_usage() proves only that its text is printed; these searches prove that
    // the text names the options, each at the start of a line.
    for (const char* option : {"\n  -e LINE ", "\n  -i FILE ", "\n  --org=ADDR ", "\n  --cpu=CPU ", "\n  -o FILE ",
                               "\n  -l FILE ", "\n  -v, --verbose "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    auto version = run_binary(OPFORGE_ASM_BINARY, dir.path, "--version");
    EXPECT_EQ(version.status, 0);
    // Only the beginning is pinned; what follows the name of the license may change freely.
    EXPECT_EQ(version.out.rfind("opforge-asm " OPFORGE_VERSION "\nCopyright (c) 2026 the opforge developers\nLicense: MIT ",
                                0),
              0u);
    auto option = run_binary(OPFORGE_ASM_BINARY, dir.path, "--bogus");
    EXPECT_EQ(option.status, 1);
    EXPECT_EQ(option.err, "opforge-asm: unknown option `--bogus'\nTry `opforge-asm --help'.\n");
    // The line given with -e is good, so the absent include alone must fail the run.
    auto include = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i gone.inc -e nop");
    EXPECT_EQ(include.status, 1);
    EXPECT_EQ(include.err, in_system_words("opforge-asm: gone.inc: No such file or directory\n"));
    auto input = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' missing.asm");
    EXPECT_EQ(input.status, 1);
    EXPECT_EQ(input.err, in_system_words("opforge-asm: missing.asm: No such file or directory\n"));
    // A named pipe given as the file is read as its lines come, as standard input is.
    if (std::system(("mkfifo '" + (dir.path / "pipe.asm").string() + "' 2>/dev/null").c_str()) == 0) {
        // The writer must run in the background: opening a named pipe for writing waits for a
        // reader, and that reader is the program started on the next line.
        std::system(("printf 'int 21h\\nnop\\n' >'" + (dir.path / "pipe.asm").string() + "' &").c_str());
        auto pipe = run_binary(OPFORGE_ASM_BINARY, dir.path, "-i '" + SHIPPED_INCLUDE + "' pipe.asm", "", 10);
        EXPECT_EQ(pipe.status, 0) << pipe.err;
        EXPECT_EQ(pipe.out, "0100 CD21           int 21h\n0102 90             nop\n");
    }
}

}  // namespace
}  // namespace opforge::consumer
