#include "driver/run.h"

#include <cstdio>
#include <memory>
#include <new>
#include <optional>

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
    if (int err = create_output(TMP_FILE, file)) fatal_system<message::tmp_file_failed>(err);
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
        fatal_system<message::tmp_file_failed>(NO_MEMORY_ERROR);
    }
    if (int err = finish_output(file, text)) fatal_system<message::tmp_file_failed>(err);
}

// quorvane.old becomes a second name of the previous quorvane.inc, which stays in
// place until the new file replaces it in one step. A quorvane.inc that cannot have a
// second name (a directory, a file system without hard links) is moved aside instead.
// Returns whether quorvane.old is such a second name.
bool keep_previous(std::string& err) {
    // A quorvane.inc that is a symbolic link to quorvane.old keeps the previous tables
    // there: deleting quorvane.old would lose them. It stays, so the link fails and
    // says so, as when quorvane.old cannot be deleted.
    if (!is_symlink_to(INC_FILE, OLD_FILE)) remove_file(OLD_FILE);
    int e = hard_link(INC_FILE, OLD_FILE);
    if (e == 0) return true;
    if (e == NO_HARD_LINKS) e = rename_noreplace(INC_FILE, OLD_FILE);
    if (e != 0) err += system_error_message<message::rename_inc_failed>(e);
    return false;
}

// Installs quorvane.tmp as quorvane.inc, keeping the previous one as quorvane.old.
// At no moment is there no quorvane.inc, and the previous one is never lost: the new
// file replaces quorvane.inc only when quorvane.old holds it; otherwise the rename
// never replaces, and a quorvane.inc that could not be kept stays.
bool rotate_output(std::string& err) {
    bool kept = false;
    if (int e = entry_status(INC_FILE)) {
        // Nothing to keep. quorvane.old stays: it may hold the only earlier tables
        // (when a run was killed between the two renames of a moved quorvane.inc).
        err += system_error_message<message::rename_inc_failed>(e);
    } else {
        kept = keep_previous(err);
    }
    if (int e = kept ? rename_replace(TMP_FILE, INC_FILE) : rename_noreplace(TMP_FILE, INC_FILE)) {
        err += system_error_message<message::rename_tmp_failed>(e);
        return false;
    }
    return true;
}

}  // namespace

RunOutcome run_opforge(TellNow tell_now) {
    RunOutcome outcome;
    std::unique_ptr<Generator> gen;
    std::optional<DirectoryLock> lock;
    try {
        gen = std::make_unique<Generator>();
        read_input_files(*gen);
        // Runs in one directory write and rotate one after the other, from freeing the
        // name quorvane.tmp to the last rename.
        lock.emplace([&] {
            std::string text = std::move(gen->notices) + notice<message::waiting_for_other_run>();
            gen->notices.clear();
            if (tell_now) tell_now(text);
            else outcome.err += text;
        });
        write_output(*gen);
    } catch (const FatalError& error) {
        outcome.err += gen->notices + error.message;
        outcome.status = 1;
        return outcome;
    } catch (const std::bad_alloc&) {
        // Memory ran out outside the places that name what they were reading or
        // writing (the tables themselves, a message, a notice). The tables go first,
        // so that the message has room.
        std::string notices = gen ? std::move(gen->notices) : std::string();
        gen.reset();
        outcome.err += notices + system_error_message<message::no_memory>(NO_MEMORY_ERROR);
        outcome.status = 1;
        return outcome;
    }
    outcome.err += gen->notices;
    bool installed = rotate_output(outcome.err);
    lock->sync();
    if (!installed) {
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
