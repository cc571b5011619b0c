// Where the tables and GNU objdump (-M intel) are allowed to differ.
#pragma once

#include <string>

namespace opforge::testing {

// One objdump spelling that stands for a table mnemonic. operands, when not
// empty, must begin objdump's operand text, for the spellings that objdump shares
// between the byte, word and dword forms.
struct MnemonicAlias {
    const char* objdump;
    const char* operands;
    const char* table;
    const char* why;
};

constexpr MnemonicAlias MNEMONIC_ALIASES[] = {
    {"nop", "", "XCHG", "xchg ax,ax assembles to 90h, which objdump shows as nop"},
    {"xchg", "eax,eax", "NOP", "66h 90h is still NOP; objdump shows xchg eax,eax"},
    {"fwait", "", "WAIT", "objdump names WAIT by its coprocessor name"},
    {"shl", "", "SAL", "SAL has the encoding of SHL (/4)"},
    {"sgdtw", "", "SGDT", "objdump adds the operand size to the descriptor-table instructions"},
    {"sidtw", "", "SIDT", ""},
    {"lgdtw", "", "LGDT", ""},
    {"lidtw", "", "LIDT", ""},
    {"int3", "", "INT", "CCh is INT 3; objdump names the one-byte form int3"},
    {"int1", "", "ICEBP", "icebp is the other name of int1 (F1h)"},
    {"movs", "BYTE PTR", "MOVSB", "objdump writes string instructions with operands"},
    {"movs", "WORD PTR", "MOVSW", ""},
    {"movs", "DWORD PTR", "MOVSD", ""},
    {"cmps", "BYTE PTR", "CMPSB", ""},
    {"cmps", "WORD PTR", "CMPSW", ""},
    {"cmps", "DWORD PTR", "CMPSD", ""},
    {"stos", "BYTE PTR", "STOSB", ""},
    {"stos", "WORD PTR", "STOSW", ""},
    {"stos", "DWORD PTR", "STOSD", ""},
    {"lods", "al,", "LODSB", ""},
    {"lods", "ax,", "LODSW", ""},
    {"lods", "eax,", "LODSD", ""},
    {"scas", "al,", "SCASB", ""},
    {"scas", "ax,", "SCASW", ""},
    {"scas", "eax,", "SCASD", ""},
    {"ins", "BYTE PTR", "INSB", ""},
    {"ins", "WORD PTR", "INSW", ""},
    {"ins", "DWORD PTR", "INSD", ""},
    {"outs", "dx,BYTE PTR", "OUTSB", ""},
    {"outs", "dx,WORD PTR", "OUTSW", ""},
    {"outs", "dx,DWORD PTR", "OUTSD", ""},
    {"xlat", "", "XLATB", "objdump writes xlat with its memory operand"},
    {"repz", "", "REP", "objdump names F3h by its condition before CMPS"},
    {"repz", "", "REPE", "REPE and REPZ are one prefix"},
    {"repnz", "", "REPNE", "REPNE and REPNZ are one prefix"},
    {"ret", "", "RETN", "retn names the near return, which objdump writes ret"},
    {"iret", "", "IRETW", "iretw, pushaw, popaw, pushfw and popfw name the 16-bit forms"},
    {"pusha", "", "PUSHAW", ""},
    {"popa", "", "POPAW", ""},
    {"pushf", "", "PUSHFW", ""},
    {"popf", "", "POPFW", ""},
    {"faddp", "st(1),st", "FADD", "the arithmetic without operands pops into st(1)"},
    {"fmulp", "st(1),st", "FMUL", ""},
    {"fsubp", "st(1),st", "FSUB", ""},
    {"fsubrp", "st(1),st", "FSUBR", ""},
    {"fdivp", "st(1),st", "FDIV", ""},
    {"fdivrp", "st(1),st", "FDIVR", ""},
    {"fnsetpm", "", "FSETPM", "objdump names the 287's FSETPM (DBh E4h) fnsetpm, and fsetpm after a WAIT"},
};

// Opcode positions the tables hold that objdump does not know (it shows "(bad)"):
// undocumented forms that the processors run. A row takes in the labels from
// from to to.
struct UnknownToObjdump {
    const char* from;
    const char* to;
    const char* why;
};

constexpr UnknownToObjdump UNKNOWN_TO_OBJDUMP[] = {
    {"D6", "D6", "salc"},
    {"D9 D8", "D9 DF", "the alias of fstp st(i)"},
    {"DC D0", "DC DF", "the aliases of fcom and fcomp st(i)"},
    {"DD C8", "DD CF", "the alias of fxch st(i)"},
    {"DE D0", "DE D7", "the alias of fcomp st(i)"},
    {"DF C8", "DF DF", "the aliases of fxch and fstp st(i)"},
};

// Condition names that the assembler accepts beside objdump's, in the families
// below: JZ is objdump's je, SETNAE its setb, LOOPNZ its loopne.
struct ConditionSynonym {
    const char* table;
    const char* objdump;
};

constexpr ConditionSynonym CONDITION_SYNONYMS[] = {
    {"Z", "e"},   {"NZ", "ne"}, {"C", "b"},   {"NAE", "b"}, {"NC", "ae"}, {"NB", "ae"}, {"NA", "be"},
    {"NBE", "a"}, {"NGE", "l"}, {"NL", "ge"}, {"NG", "le"}, {"NLE", "g"}, {"PE", "p"},  {"PO", "np"},
};
constexpr const char* CONDITION_FAMILIES[] = {"J", "SET", "CMOV", "LOOP"};

// Under 66h objdump adds a d to a mnemonic whose operands do not show the operand
// size (pushd es, enterd, fnsaved); the cross-check takes that for the same
// mnemonic. These spellings are instructions of their own in the Intel manuals,
// so the tables must name them as 66h alternates.
constexpr const char* OWN_32BIT_MNEMONICS[] = {"iretd", "pushad", "popad", "pushfd", "popfd"};

inline bool own_32bit_mnemonic(const std::string& spelling) {
    for (const char* m : OWN_32BIT_MNEMONICS)
        if (spelling == m) return true;
    return false;
}

}  // namespace opforge::testing
