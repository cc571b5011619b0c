/*
 * Runs the readers in the order of INPUT_PHASES, on files or on texts in memory, all filling the
 * same Generator. The order is binding: order rules look up keys that the key reader has indexed.
 */
#include "driver/pipeline.h"

#include "compiler/instr_parser.h"
#include "driver/key_file.h"
#include "driver/order_rules.h"

namespace opforge {

const std::array<InputPhase, INPUT_COUNT> INPUT_PHASES = {{
    {"instr.key", read_key_file},
    {"instr.ord", read_order_file},
    {"instr.set", read_instr_set},
}};

void read_input_files(Generator& gen) {
    for (const InputPhase& phase : INPUT_PHASES) {
        InputFile in = open_input(gen.line, phase.file);
        phase.read(gen, in);
    }
}

void read_input_text(Generator& gen, InputIndex which, std::string_view text) {
    const InputPhase& phase = INPUT_PHASES[which];
    InputFile in = input_from_bytes(gen.line, phase.file, text);
    phase.read(gen, in);
}

// A count of 1 reads the keys alone; it must not exceed INPUT_COUNT.
void read_input_texts(Generator& gen, const InputTexts& texts, size_t count) {
    for (size_t i = 0; i < count; ++i) read_input_text(gen, static_cast<InputIndex>(i), texts[i]);
}

}  // namespace opforge
