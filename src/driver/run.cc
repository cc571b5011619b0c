#include "driver/run.h"

#include <cerrno>
#include <cstdio>
#include <memory>
#include <new>

#include "base/diagnostics.h"
#include "base/platform.h"
#include "driver/pipeline.h"
#include "writer/include_writer.h"

namespace opforge {
namespace {

constexpr const char* TMP_FILE = "quorvane.tmp";
constexpr const char* INC_FILE = "quorvane.inc";
constexpr const char* OLD_FILE = "quorvane.old";

// Writes the include file to quorvane.tmp. A writer error leaves what was written
// before it in the file, as a streamed writer would have.
void write_output(Generator& gen) {
    std::FILE* file = nullptr;
    if (int err = create_output(TMP_FILE, file)) fatal_system(TMP_FILE, err);
    std::string text;
    try {
        write_tables(gen, text);
    } catch (const FatalError&) {
        finish_output(file, text);
        throw;
    } catch (const std::bad_alloc&) {
        // The text cannot be built: what was written stays, and the run ends as
        // when the file cannot be written.
        finish_output(file, text);
        fatal_system(TMP_FILE, ENOMEM);
    }
    if (int err = finish_output(file, text)) fatal_system(TMP_FILE, err);
}

// quorvane.old goes, quorvane.inc becomes quorvane.old, quorvane.tmp becomes
// quorvane.inc. Renames never replace, so the previous file cannot be lost.
bool rotate_output(std::string& err) {
    // A quorvane.inc that is a symbolic link to quorvane.old keeps the previous tables
    // there: deleting quorvane.old would lose them. It stays, so both renames fail and
    // say so, as when quorvane.old cannot be deleted.
    if (!is_symlink_to(INC_FILE, OLD_FILE)) remove_file(OLD_FILE);
    if (int e = rename_noreplace(INC_FILE, OLD_FILE))
        err += system_error_message("rename quorvane.inc -> quorvane.old", e);
    if (int e = rename_noreplace(TMP_FILE, INC_FILE)) {
        err += system_error_message("rename quorvane.tmp -> quorvane.inc", e);
        return false;
    }
    return true;
}

}  // namespace

RunOutcome run_opforge() {
    RunOutcome outcome;
    std::unique_ptr<Generator> gen;
    try {
        gen = std::make_unique<Generator>();
        read_input_files(*gen);
        write_output(*gen);
    } catch (const FatalError& error) {
        outcome.err = gen->notices + error.message;
        outcome.status = 1;
        return outcome;
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the places that name what they were reading or
        // writing (the tables themselves, a message, a notice). The tables go first,
        // so that the message has room.
        std::string notices = gen ? std::move(gen->notices) : std::string();
        gen.reset();
        outcome.err = notices + system_error_message("opforge", ENOMEM);
        outcome.status = 1;
        return outcome;
    }
    outcome.err = gen->notices;
    if (!rotate_output(outcome.err)) {
        outcome.status = 1;
        return outcome;
    }
    outcome.out = "Done.\n";
    return outcome;
}

std::string generate_in_memory(Generator& gen, std::string_view key_text, std::string_view order_text,
                               std::string_view set_text) {
    read_input_texts(gen, {key_text, order_text, set_text});
    std::string text;
    write_tables(gen, text);
    return text;
}

}  // namespace opforge
