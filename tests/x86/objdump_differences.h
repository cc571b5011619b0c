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

// Opcode positions that objdump decodes as an instruction but the tables leave
// free on purpose. A position label lies in an entry when it is between from and
// to, or begins with to (so "0F AE" takes in the members "0F AE /0".."0F AE /7").
struct Omission {
    const char* from;
    const char* to;
    const char* why;
};

constexpr Omission OMISSIONS[] = {
    {"82", "82", "undocumented alias of 80h"},
    {"C0 /6", "C0 /6", "undocumented alias of SHL (/4)"},
    {"C1 /6", "C1 /6", "undocumented alias of SHL (/4)"},
    {"D0 /6", "D0 /6", "undocumented alias of SHL (/4)"},
    {"D1 /6", "D1 /6", "undocumented alias of SHL (/4)"},
    {"D2 /6", "D2 /6", "undocumented alias of SHL (/4)"},
    {"D3 /6", "D3 /6", "undocumented alias of SHL (/4)"},
    {"F6 /1", "F6 /1", "undocumented alias of TEST (/0)"},
    {"F7 /1", "F7 /1", "undocumented alias of TEST (/0)"},
    {"F1", "F1", "INT1 (ICEBP): undocumented"},
    {"0F 05", "0F 05", "SYSCALL: AMD, after the Pentium Pro (LOADALL of the 286 is undocumented)"},
    {"0F 07", "0F 07", "SYSRET: AMD, after the Pentium Pro (LOADALL of the 386 is undocumented)"},
    {"0F 0D", "0F 0F", "3DNow! (AMD)"},
    {"0F 10", "0F 17", "SSE"},
    {"0F 18", "0F 1F", "prefetch hints and hint NOPs: SSE era; NOP r/m was documented later"},
    {"0F 28", "0F 2F", "SSE"},
    {"0F 34", "0F 35", "SYSENTER/SYSEXIT: Pentium II"},
    {"0F 37", "0F 38", "GETSEC and the three-byte escape: later extensions"},
    {"0F 50", "0F 7F", "MMX and SSE (with VMREAD/VMWRITE at 78h/79h)"},
    {"0F A6", "0F A7",
     "XBTS/IBTS of early 386 and CMPXCHG of early 486 steppings, both withdrawn; VIA PadLock in objdump"},
    {"0F AE", "0F AE", "FXSAVE group: Pentium II and SSE"},
    {"0F B9", "0F B9", "UD1: documented only much later"},
    {"0F C2", "0F C6", "SSE and SSE2"},
    {"0F C7 /3", "0F C7 /7", "XSAVE and VMX: later extensions"},
    {"0F D0", "0F FE", "MMX and SSE"},
    {"0F FF", "0F FF", "UD0: documented only much later"},
    {"DB /1", "DB /1", "FISTTP: SSE3"},
    {"DD /1", "DD /1", "FISTTP: SSE3"},
    {"DF /1", "DF /1", "FISTTP: SSE3"},
    {"DB E5", "DB E5", "FRSTPM: 80287XL only, undocumented"},
    {"DF C0", "DF C7", "FFREEP: undocumented alias"},
};

inline const Omission* omission_for(const std::string& label) {
    for (const Omission& o : OMISSIONS)
        if (label >= o.from && (label <= o.to || label.rfind(o.to, 0) == 0)) return &o;
    return nullptr;
}

}  // namespace opforge::testing
