// opforge-disasm as a user runs it: in a directory that holds an include file, on
// bytes given as hex or in a file; every mistake gives one message and status 1.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/test_support.h"

namespace opforge::testing {
namespace {

// Runs the built disassembler in temporary directories and compares its exit status, standard
// output and standard error with exact expected text. The shipped include text is read once at
// start-up; a Workdir writes a copy of it, the test adds its own input files, and run() then
// starts the program there and hands back the result. Input files must be written before run(),
// because the command line names them relative to that directory. Many good uses sit in tables
// walked by a loop, while mistakes go through a parameterised suite that makes a new directory for
// each case.
const std::string SHIPPED_INCLUDE = read_file(OPFORGE_SOURCE_DIR "/data/x86/quorvane.inc");

// A directory with the shipped quorvane.inc, the default include file, or without.
struct Workdir : TempDir {
    // With false the directory has no quorvane.inc, so a run can succeed only if it names another
    // include file with -i or needs none at all.
    explicit Workdir(bool with_include = true) {
        if (with_include) write("quorvane.inc", SHIPPED_INCLUDE);
    }
    // The arguments are one command-line string, not a list, so a test can put quotes and input
    // redirection in it.
    ProgramResult run(const std::string& args) const { return run_binary(OPFORGE_DISASM_BINARY, path, args); }
};

// The bytes column is 14 characters wide, room for seven bytes, and one space follows it. 0FB607
// fills 6 of the 14, so 9 spaces stand before the instruction text.
TEST(DisasmProgram, ListsAddressBytesAndInstruction) {
    Workdir dir;
    ProgramResult r = dir.run("-x 0f b6 07");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "0100 0FB607         movzx ax,byte ptr [bx]\n");
    EXPECT_EQ(r.err, "");
}

// Reviewed by hand: a short program at 100h with a string print, a 32-bit move, a
// locked add, a WAIT form, an instruction of more than seven bytes (its further
// bytes on a continuation line, its text in line), a byte that starts no instruction and a jump back to the start.
TEST(DisasmProgram, ListingOfAFileFromAnOrigin) {
    Workdir dir;
    // The count must match the literal, because the constructor copies exactly 32 bytes whatever
    // they hold.
    dir.write("code.bin", std::string("\xB4\x09\xBA\x20\x01\xCD\x21\x66\x0F\xB7\x87\x34\x12\xF0\x01\x07\x9B\xDB"
                                      "\xE3\x66\xC7\x06\x34\x12\x78\x56\x34\x12\x0F\x0F\xEB\xDC",
                                      32));
    ProgramResult r = dir.run("--org 100 code.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    // Each address is the one before plus the length of its instruction: the nine-byte move at
    // 0113 puts the next row at 011C, and its last two bytes go on the continuation line. The jump
    // EB DC ends at 0120h and its displacement DCh is -36, so the target is 0120h - 24h = 0FCh.
    EXPECT_EQ(r.out,
              "0100 B409           mov ah,9\n"
              "0102 BA2001         mov dx,120h\n"
              "0105 CD21           int 21h\n"
              "0107 660FB7873412   movzx eax,word ptr [bx+1234h]\n"
              "010D F00107         lock add word ptr [bx],ax\n"
              "0110 9BDBE3         finit\n"
              "0113 66C70634127856 mov dword ptr [1234h],12345678h\n"
              "    -3412\n"
              "011C 0F             db 0fh\n"
              "011D 0F             db 0fh\n"
              "011E EBDC           jmp 0fch\n");
}

TEST(DisasmProgram, ReadsStandardInputAndAnIncludeNamedWithI) {
    Workdir dir(false);
    // Only other.inc exists here, so a listing proves that -i was followed and the default name
    // was not needed.
    dir.write("other.inc", SHIPPED_INCLUDE);
    dir.write("code.bin", "\x90\xC3");
    // Leaving out the file name and giving a lone dash must both read standard input.
    for (const char* args : {"-i other.inc < code.bin", "-i other.inc - < code.bin"}) {
        ProgramResult r = dir.run(args);
        EXPECT_EQ(r.status, 0) << args << ": " << r.err;
        EXPECT_EQ(r.out, "0100 90             nop\n0101 C3             ret\n") << args;
    }
}

TEST(DisasmProgram, TakesAnAddressIn0xOrHFormAndWrapsAt64K) {
    Workdir dir;
    // An address without prefix or suffix is hexadecimal too, so all three spellings must give the
    // same row.
    for (const char* org : {"--org 0x1234", "--org 1234h", "--org 1234"})
        EXPECT_EQ(dir.run(std::string(org) + " -x 90").out, "1234 90             nop\n") << org;
    // Offsets wrap at 64 KiB as the instruction pointer does, and a jump's target with them.
    EXPECT_EQ(dir.run("--org 0fffeh -x 90 90 90 eb fe").out,
              "FFFE 90             nop\nFFFF 90             nop\n0000 90             nop\n0001 EBFE           jmp 1\n");
}

// Every spelling of the options that GNU tools and the field's disassemblers take.
TEST(DisasmProgram, TakesTheOptionsAsGnuToolsAndDisassemblersDo) {
    Workdir dir;
    dir.write("other.inc", SHIPPED_INCLUDE);
    dir.write("code.bin", "\x90\xB8\x34\x12\x90\xC3");
    // The name starts with a dash, so it reaches the program as a file only after the -- that ends
    // the options.
    dir.write("-code.bin", "\xC3");
    // Hex text for -x - may run over several lines and mix bytes with and without 0x; the two
    // lines here make the one instruction 0F B6 07.
    dir.write("code.hex", "0f b6\n0x07\n");
    // --skip drops bytes but leaves the origin alone, so byte 1 of code.bin is listed at 0100,
    // while --start keeps the addresses and begins the listing later. --stop is the first address
    // at which no instruction may begin: with 102 the move at 0101 is still shown whole, though it
    // runs to 0103. --sync forces an instruction to begin at its address, so with 102 the move is
    // cut to db 0b8h, and 34 12 is decoded afresh as xor al,12h.
    const struct {
        const char* args;
        const char* out;
    } rows[] = {
        {"--org=7c00 -x 90", "7C00 90             nop\n"},
        {"-iother.inc --org 0x10 -x 90", "0010 90             nop\n"},
        {"-x '0f b6 07'", "0100 0FB607         movzx ax,byte ptr [bx]\n"},
        {"-x 0x0f 0xb6 0x07", "0100 0FB607         movzx ax,byte ptr [bx]\n"},
        {"-x 0x0f,0xb6,0x07", "0100 0FB607         movzx ax,byte ptr [bx]\n"},
        {"-x - < code.hex", "0100 0FB607         movzx ax,byte ptr [bx]\n"},
        {"-- -code.bin", "0100 C3             ret\n"},
        {"--skip 1 code.bin", "0100 B83412         mov ax,1234h\n0103 90             nop\n0104 C3             ret\n"},
        {"--skip=0x4 - < code.bin", "0100 90             nop\n0101 C3             ret\n"},
        {"--start=101 --stop 104 code.bin", "0101 B83412         mov ax,1234h\n"},
        {"--stop=102 code.bin", "0100 90             nop\n0101 B83412         mov ax,1234h\n"},
        {"--sync 102 --sync=104 code.bin",
         "0100 90             nop\n0101 B8             db 0b8h\n0102 3412           xor al,12h\n0104 90             nop\n"
         "0105 C3             ret\n"},
        {"--org 7c00 --start 7c04 -x 90 b8 34 12 90 c3", "7C04 90             nop\n7C05 C3             ret\n"},
    };
    for (const auto& row : rows) {
        ProgramResult r = dir.run(row.args);
        EXPECT_EQ(r.status, 0) << row.args << ": " << r.err;
        EXPECT_EQ(r.out, row.out) << row.args;
        // Standard error must stay empty as well, so a spelling that worked but drew a warning
        // would fail its row.
        EXPECT_EQ(r.err, "") << row.args;
    }
}

// The options that change what a row shows: the processor, the data ranges and the
// columns. Reviewed by hand; the 9-byte move (66 C7 06 ...) shows the continuation
// line under each layout.
TEST(DisasmProgram, ListsForAProcessorWithDataRangesAndChosenColumns) {
    Workdir dir;
    // The nine bytes lie at 0100 to 0108: two nops, three bytes of text at 0102, a ret at 0105 and
    // a three-byte move at 0106. A data range at 107 falls inside that move, so B8 becomes a db of
    // its own, and the 12 left at 0108 is too short for an instruction and becomes one too.
    dir.write("data.bin", "\x90\x90Hi!\xC3\xB8\x34\x12");
    // The leading space lets the bytes be appended straight to -x. The operands are little-endian:
    // 8d 06 is the address 68dh and b4 42 eb 15 the value 15eb42b4h.
    const std::string move = " 66 c7 06 8d 06 b4 42 eb 15";
    // An instruction too new for the chosen processor is shown as db with all its bytes, and a
    // remark names the processor that has it. Data rows hold at most seven bytes, so a range of
    // nine gives rows of 7 and 2. A range given as 101,2 covers 0101 and 0102; with --start 102
    // only its second byte is listed. Segments step by 1000h and wrap as well: after F000:FFFF
    // comes 0000:0000.
    const struct {
        // Held as std::string and not as a pointer, because some rows are built by joining move to
        // other text, and a pointer into such a temporary would dangle.
        std::string args;
        const char* out;
    } rows[] = {
        {"--cpu 286 -x 6a 05 0f b6 07 90", "0100 6A05           push 5\n"
                                           "0102 0FB607         db 0fh,0b6h,7 ; 386: movzx ax,byte ptr [bx]\n"
                                           "0105 90             nop\n"},
        {"--cpu=8086 -x 6a 05 66 40", "0100 6A05           db 6ah,5 ; 186: push 5\n"
                                      "0102 6640           db 66h,40h ; 386: inc eax\n"},
        {"--cpu=8086 -x" + move, "0100 66C7068D06B442 db 66h,0c7h,6,8dh,6,0b4h,42h,0ebh,15h ; 386: mov dword ptr "
                                 "[68dh],15eb42b4h\n"
                                 "    -EB15\n"},
        {"--cpu=386 -x" + move, "0100 66C7068D06B442 mov dword ptr [68dh],15eb42b4h\n    -EB15\n"},
        // A move cut short by the data after it; data longer than a row; data
        // past the end of the input and a range within it; data begun before --start.
        {"--data=101,2 -x b8 34 12 90",
         "0100 B8             db 0b8h\n0101 3412           db 34h,12h\n0103 90             nop\n"},
        {"--data 100,9 -x 00 01 02 03 04 05 06 07 08 c3",
         "0100 00010203040506 db 0,1,2,3,4,5,6\n0107 0708           db 7,8\n0109 C3             ret\n"},
        {"--data=0x102,10h --data=102,1 -x 90 90 ff ee", "0100 90             nop\n0101 90             nop\n"
                                                         "0102 FFEE           db 0ffh,0eeh\n"},
        {"--start 102 --stop 104 --data=101,2 -x 90 90 ff ee c3", "0102 FF             db 0ffh\n0103 EE             out dx,al\n"},
        // Data ranges in a file read as it comes, and in standard input.
        {"--data=102,3 --data=107,1 data.bin", "0100 90             nop\n0101 90             nop\n"
                                              "0102 486921         db 48h,69h,21h\n0105 C3             ret\n"
                                              "0106 B8             db 0b8h\n0107 34             db 34h\n"
                                              "0108 12             db 12h\n"},
        {"--data=102,3 - < data.bin", "0100 90             nop\n0101 90             nop\n"
                                     "0102 486921         db 48h,69h,21h\n0105 C3             ret\n"
                                     "0106 B83412         mov ax,1234h\n"},
        {"--no-addresses -x" + move, "66C7068D06B442 mov dword ptr [68dh],15eb42b4h\nEB15\n"},
        {"--no-bytes -x" + move + " 90", "0100 mov dword ptr [68dh],15eb42b4h\n0109 nop\n"},
        {"--no-addresses --no-bytes --data=101,1 -x 90 41 c3", "nop\ndb 41h\nret\n"},
        {"--segment=f000 --org fff0 -x" + move, "F000:FFF0 66C7068D06B442 mov dword ptr [68dh],15eb42b4h\n"
                                                "         -EB15\n"},
        // Past ffff the segment steps, and a jump counts in its own segment.
        {"--segment 1000 --org fffe -x 90 90 eb fe", "1000:FFFE 90             nop\n1000:FFFF 90             nop\n"
                                                    "2000:0000 EBFE           jmp 0\n"},
        {"--segment=f000 --org ffff -x 90 90", "F000:FFFF 90             nop\n0000:0000 90             nop\n"},
    };
    for (const auto& row : rows) {
        ProgramResult r = dir.run(row.args);
        EXPECT_EQ(r.status, 0) << row.args << ": " << r.err;
        EXPECT_EQ(r.out, row.out) << row.args;
        // For the segment rows that pass ffff, the empty standard error also shows that --segment
        // silences the note about wrapping.
        EXPECT_EQ(r.err, "") << row.args;
    }
    // A file read in blocks steps the segment as it goes, and says nothing of a wrap.
    dir.write("big.bin", std::string(0x20010, '\x90'));
    ProgramResult big = dir.run("--segment=1000 --org 0 big.bin");
    EXPECT_EQ(big.status, 0) << big.err;
    EXPECT_EQ(big.err, "");
    // The listing has over 131000 rows, so only the rows on either side of each crossing are
    // looked for.
    EXPECT_NE(big.out.find("1000:FFFF 90             nop\n2000:0000 90             nop\n"), std::string::npos);
    EXPECT_NE(big.out.find("2000:FFFF 90             nop\n3000:0000 90             nop\n"), std::string::npos);
}

// The listing keeps the debugger's 16-bit offsets and says once where they wrapped,
// from a file read in blocks as from the bytes of -x.
TEST(DisasmProgram, SaysOnceWhereTheAddressesWrap) {
    Workdir dir;
    // From ff00h, 30000h bytes pass ffff three times, yet the expected text holds one note. Byte
    // 256 is the first wrapped one, since ff00h + 100h = 10000h; bytes are counted from 0.
    dir.write("big.bin", std::string(0x30000, '\x90'));
    ProgramResult r = dir.run("--org 0ff00h big.bin");
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err,
              "opforge-disasm: note: the addresses pass ffff at byte 256 of the input and go on from 0, as the "
              "debugger's 16-bit offsets do\n");
    EXPECT_NE(r.out.find("FFFF 90             nop\n0000 90             nop\n"), std::string::npos);
    // The byte number counts from the start of the input, skipped bytes included. From fffeh the
    // third listed byte is the first at 0000: that is byte 2 with nothing skipped, and byte 3
    // after --skip 1.
    const struct {
        const char* args;
        const char* byte;
    } rows[] = {{"--org 0fffeh -x 90 90 90", "2"}, {"--org 0fffeh --skip 1 big.bin", "3"}};
    for (const auto& row : rows) {
        ProgramResult small = dir.run(row.args);
        EXPECT_EQ(small.status, 0) << small.err;
        EXPECT_EQ(small.err, "opforge-disasm: note: the addresses pass ffff at byte " + std::string(row.byte) +
                                 " of the input and go on from 0, as the debugger's 16-bit offsets do\n")
            << row.args;
    }
    // Two bytes fill fffe and ffff exactly. Nothing is listed past ffff, so there must be no note.
    EXPECT_EQ(dir.run("--org 0fffeh -x 90 90").err, "");
}

// A wrong use of the program and the whole of what it must print on standard error.
struct ErrorCase {
    const char* what;
    const char* args;
    // Set to false when the case needs a directory without the default include file.
    bool with_include;
    const char* err;
};

class DisasmErrors : public ::testing::TestWithParam<ErrorCase> {};

TEST_P(DisasmErrors, OneMessageAndStatusOne) {
    const ErrorCase& c = GetParam();
    Workdir dir(c.with_include);
    dir.write("broken.inc", "\n;--- This file was written by hand.\n");
    // The last byte has a single digit, which makes 7 the text that the message quotes.
    dir.write("code.hex", "0f b6 7\n");
    ProgramResult r = dir.run(c.args);
    EXPECT_EQ(r.status, 1) << c.what;
    // No listing may appear, not even a part of one before the mistake is met.
    EXPECT_EQ(r.out, "") << c.what;
    // The expected text goes through in_system_words before the comparison, so the table can hold
    // a single wording for every case.
    EXPECT_EQ(r.err, in_system_words(c.err)) << c.what;
}

// Mistakes on the command line end with the hint to try --help; mistakes found in a file or on
// standard input do not. No code.bin is written for these cases, so the clash of FILE and -x must
// be reported ahead of a missing file. The address 100000000h is 2 to the power 32, which would
// look like a valid 0 if it were cut to 32 bits, and 10000 is one past the last address taken.
INSTANTIATE_TEST_SUITE_P(
    Mistakes, DisasmErrors,
    ::testing::Values(
        ErrorCase{"missing include named with -i", "-i gone.inc -x 90", false,
                  "opforge-disasm: gone.inc: No such file or directory\n"},
        ErrorCase{"broken include", "-i broken.inc -x 90", true,
                  "opforge-disasm: broken.inc:2: not an include file written by opforge: it does not start with an "
                  "empty line and the header line `;--- This file was generated by opforge.exe.'\n"},
        ErrorCase{"unreadable input", "nothing.bin", true, "opforge-disasm: nothing.bin: No such file or directory\n"},
        ErrorCase{"directory as input", ".", true, "opforge-disasm: .: Is a directory\n"},
        ErrorCase{"bad hex digit", "-x 0f zz", true,
                  "opforge-disasm: bad hex `zz' (give each byte as two hexadecimal digits, with or "
                  "without 0x)\nTry `opforge-disasm "
                  "--help'.\n"},
        ErrorCase{"odd number of digits", "-x 0fb", true,
                  "opforge-disasm: bad hex `0fb' (give each byte as two hexadecimal digits, with or "
                  "without 0x)\nTry `opforge-disasm "
                  "--help'.\n"},
        ErrorCase{"-x without bytes", "-x", true, "opforge-disasm: -x needs at least one byte\nTry `opforge-disasm "
                                                "--help'.\n"},
        ErrorCase{"file and -x", "code.bin -x 90", true,
                  "opforge-disasm: give either a FILE or -x, not both\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"bad address", "--org 100000000h -x 90", true,
                  "opforge-disasm: bad address `100000000h' (give 0 to ffff in hexadecimal)\nTry `opforge-disasm "
                  "--help'.\n"},
        ErrorCase{"address past the 64 KiB of a code segment", "--org 10000 -x 90", true,
                  "opforge-disasm: bad address `10000' (give 0 to ffff in hexadecimal)\nTry `opforge-disasm "
                  "--help'.\n"},
        ErrorCase{"option without its value", "--org", true,
                  "opforge-disasm: option `--org' needs a value\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"unknown option", "-q", true, "opforge-disasm: unknown option `-q'\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"a value given to a switch", "--help=all", true,
                  "opforge-disasm: option `--help' takes no value\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"bad hex on standard input", "-x - < code.hex", true,
                  "opforge-disasm: standard input: bad hex `7' (give each byte as two hexadecimal digits, with or "
                  "without 0x)\n"},
        ErrorCase{"bad count", "--skip 2k -x 90", true,
                  "opforge-disasm: bad count `2k' (give 0 or more bytes)\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"start before the origin", "--org 7c00 --start=100 -x 90", true,
                  "opforge-disasm: --start 100h is before the origin 7c00h\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"data before the origin", "--org 7c00 --data=100,2 -x 90", true,
                  "opforge-disasm: --data 100h is before the origin 7c00h\nTry `opforge-disasm --help'.\n"},
        ErrorCase{"data without its length", "--data=100 -x 90", true,
                  "opforge-disasm: bad data range `100' (give START,LENGTH: an address in hexadecimal, a count)\n"
                  "Try `opforge-disasm --help'.\n"},
        ErrorCase{"data of a bad length", "--data=100,2k -x 90", true,
                  "opforge-disasm: bad data range `100,2k' (give START,LENGTH: an address in hexadecimal, a count)\n"
                  "Try `opforge-disasm --help'.\n"},
        ErrorCase{"unknown processor", "--cpu 8088 -x 90", true,
                  "opforge-disasm: unknown CPU `8088': give 8086, 186, 286, 386, 486, 586 or 686\n"
                  "Try `opforge-disasm --help'.\n"},
        ErrorCase{"segment past ffff", "--segment=10000 -x 90", true,
                  "opforge-disasm: bad segment `10000' (give 0 to ffff in hexadecimal)\nTry `opforge-disasm "
                  "--help'.\n"}));

TEST(DisasmProgram, WarnsOnceOfAnOperandListItCannotShow) {
    Workdir dir;
    std::string text = SHIPPED_INCLUDE;
    // Must match the shipped text character for character, tabs included; if that list changes,
    // this string has to change with it.
    const std::string list = "\topl OP_RM+OP_ALL,OP_R+OP_ALL\t; idx=1";
    size_t at = text.find(list);
    // Stops the test here, because replace() with npos would throw.
    ASSERT_NE(at, std::string::npos);
    text.replace(at, list.size(), "\topl OP_RM+OP_ALL,OP_Q+OP_ALL\t; idx=1");
    // Written under the default name, so the run needs no -i to read the edited text.
    dir.write("quorvane.inc", text);
    ProgramResult r = dir.run("-x 01 07 90");
    EXPECT_EQ(r.status, 0);
    EXPECT_EQ(r.err,
              "opforge-disasm: warning: quorvane.inc:11: unknown operand kind \"OP_Q\"; instructions with this list "
              "show as db\n");
    // With the shipped include, 01 07 is an add. Its operand list is now unusable, so only the
    // byte 01 becomes db, and decoding goes on at the next byte, where 07 is pop es.
    EXPECT_EQ(r.out, "0100 01             db 1\n0101 07             pop es\n0102 90             nop\n");
}

TEST(DisasmProgram, HelpAndVersion) {
    // Neither option may depend on an include file, so the directory has none.
    Workdir dir(false);
    ProgramResult help = dir.run("--help");
    EXPECT_EQ(help.status, 0);
    // rfind with position 0 can match only at the very start, so this asks whether the help begins
    // with the usage line.
    EXPECT_EQ(help.out.rfind("Usage: opforge-disasm [OPTION]... [FILE | -x HEX...]\n", 0), 0u);
    // The newline and two spaces before each option require it to begin a line of the help; the
    // space after it keeps a longer spelling from matching.
    for (const char* option : {"\n  -i FILE ", "\n  --org=ADDR ", "\n  --skip=N ", "\n  --start=ADDR ", "\n  --stop=ADDR ",
                               "\n  --sync=ADDR ", "\n  --data=START,LENGTH ", "\n  --cpu=CPU ",
                               "\n  --segment=SEG ", "\n  --no-addresses ", "\n  --no-bytes ", "\n  -x HEX... ",
                               "\n  -v, --verbose "})
        EXPECT_NE(help.out.find(option), std::string::npos) << option;
    ProgramResult version = dir.run("--version");
    EXPECT_EQ(version.status, 0);
    // Checked only up to the licence name; what follows on that line is left open.
    EXPECT_EQ(version.out.rfind("opforge-disasm " OPFORGE_VERSION "\nCopyright (c) 2026 the opforge developers\n"
                                "License: MIT ",
                                0),
              0u);
}

}  // namespace
}  // namespace opforge::testing
