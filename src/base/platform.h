// The small platform layer: input files read in blocks without blocking, the lock of
// a directory's output phase, links and renames for the rotation, files flushed to
// the disk, and the errors of all of them. Everything system-specific is here. Error
// numbers are the system's own: errno values on POSIX systems, GetLastError codes on
// Windows (platform_windows.cc).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>

namespace opforge {

// Error numbers of this layer beyond the system's own; error_text names them too.
constexpr int NOT_A_FILE = -1;     // a named pipe or a socket: it could block or never end
constexpr int NO_HARD_LINKS = -2;  // the file or its file system cannot have a second name
constexpr int TOO_LARGE = -3;      // more bytes than the reader takes
constexpr int LINK_NOT_FOLLOWED = -4;  // another user's link in a world-writable sticky directory

// The system's description of an error number of a failed call, or of this layer's own.
const char* error_text(int error_number);

// The system's own description of one of its error numbers.
const char* system_description(int error_number);

// The error number of memory that ran out.
extern const int NO_MEMORY_ERROR;

// The bytes of a text file as a DOS text stream delivers them: everything up to the
// first 1Ah byte, with each CR LF pair turned into one LF. A lone CR stays.
std::string dos_text(std::string_view bytes);

// One block of a file's bytes as DOS text, written to out, which may lie in the same
// buffer one byte or more before raw (a held CR is the one byte the text can be
// ahead of the bytes). cr_held carries a CR that
// ended the previous block; at_end is set at a 1Ah byte, and is given as true when
// no bytes follow the block, so that a CR held back is written. Returns the text's size.
size_t dos_text_block(const char* raw, size_t size, char* out, bool& cr_held, bool& at_end);

// An input file open for reading.
struct InputHandle {
    int fd = -1;
};

// Opens a file for reading without ever waiting: a named pipe or a socket gives
// NOT_A_FILE, a directory EISDIR; a device is read as it gives its bytes, and one that
// would make the run wait fails at the read. With pipes, a named pipe is opened too
// and read as its bytes come, and reads wait for them as they do on standard input.
// Returns 0 or an error number.
int open_input_file(const char* path, InputHandle& file, bool pipes = false);

// Reads at most size bytes; got is 0 at the end of the file. Returns 0 or an errno.
int read_input_block(InputHandle file, char* bytes, size_t size, size_t& got);

void close_input_file(InputHandle& file);

// Standard input for read_input_block (on Windows switched to binary mode first); it
// is not closed.
InputHandle standard_input();

// Reads a whole file's bytes, refusing what open_input_file refuses. Returns 0 or an
// error number; TOO_LARGE as soon as a read takes the file past limit bytes, so that
// an endless device is refused at once and bytes never holds more than limit.
int read_file_bytes(const char* path, std::string& bytes, size_t limit = SIZE_MAX);

// Reads standard input to its end as bytes (on Windows it is switched to binary
// mode first). Returns 0 or the error number of the failed call.
int read_standard_input(std::string& bytes);

// Renames from to to, failing with EEXIST when to exists. Returns 0 or an errno.
int rename_noreplace(const char* from, const char* to);

// Renames from to to in one step, replacing a file of that name. Returns 0 or an errno.
int rename_replace(const char* from, const char* to);

// Gives the file (or link) existing a second name, link, which must be free. Returns 0,
// NO_HARD_LINKS, or an errno.
int hard_link(const char* existing, const char* link);

// 0 when there is a directory entry of that name (a link is not followed), else an errno.
int entry_status(const char* path);

// Whether link is a symbolic link that leads, maybe through further links, to target.
bool is_symlink_to(const char* link, const char* target);

// Deletes a file; failures are the caller's to ignore.
void remove_file(const char* path);

// Creates an output file in place of whatever has its name (a file of an earlier
// run, a link), never writing through a link. Returns 0 or an errno.
int create_output(const char* path, std::FILE*& out);

// An output file of a program (-o, -l, --html), written as its bytes come and put
// in place whole at the end, so that a failure or a kill at any step leaves the
// earlier file as it was. A regular file (or none) gets a new file beside it, made
// exclusively and never through a link (unnamed until it is complete, where the
// system has such files), flushed to the disk and renamed over it in one step; the
// replaced file's permission bits stay. A symbolic link (also a chain of them) stays
// and the file it leads to is replaced so; a link that another user put in a
// world-writable sticky directory is not followed (LINK_NOT_FOLLOWED), as the
// system itself would not. A device, a pipe and standard output are written in
// place: their bytes are held until commit, so that nothing reaches them from a
// run that fails. Parallel outputs to one name each leave either the earlier file
// or the complete bytes of one of them.
class OutputFile {
public:
    OutputFile() = default;
    // An output not committed is dropped: the earlier file stays, no temporary is left.
    ~OutputFile();
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Starts the output to the file at path. Returns 0 or an error number.
    int open(const char* path);
    // Starts the output to standard output; binary: on Windows no LF becomes CR LF.
    void open_standard_output(bool binary);
    // Adds bytes to the output. Returns 0 or the error number of the failed write.
    int write(std::string_view bytes);
    // Puts the whole output in place. Returns 0 or the error number of the first
    // failed write, flush, sync or rename, so that a full disk is not taken for success.
    int commit();

private:
    enum class Target { none, replaced, in_place, standard };
    int flush_buffer();
    int deliver_held();
    int open_in_place();
    int write_target(std::string_view bytes);
    int commit_replacement();
    // Closes the new file and deletes it while it has a name; drop also forgets the rest.
    void discard_file();
    void drop();
    // The error number of the last failed call on a C stream.
    static int stream_error();

    Target target_ = Target::none;
    bool binary_ = false;
    std::string path_;       // the file replaced or written in place, its links resolved
    std::string temporary_;  // the new file's name while it has one ("" when unnamed)
    std::string buffer_;     // bytes not yet written
    std::FILE* held_ = nullptr;  // bytes held for a target written in place, past the buffer
    intptr_t file_ = -1;     // the new file: a descriptor, or a HANDLE on Windows
    int mode_ = -1;          // the permission bits of the replaced file, or -1
};

// Makes bytes the whole content of the file at path, as an OutputFile does. Returns 0
// or an error number.
int replace_file(const char* path, std::string_view bytes);

// Writes bytes to a file from create_output, flushes it to the disk and closes it.
// Returns 0 or the errno of the first failed write, flush, sync or close, so a full
// disk is not taken for success.
int finish_output(std::FILE* out, std::string_view bytes);

// The exclusive lock of the current directory's output files, held from the moment
// the lock is taken until it is destroyed. Runs in one directory take it in turn; it
// is released by the system also when a run is killed.
class DirectoryLock {
public:
    // Waits for the lock; calls on_long_wait once when the wait passes LONG_WAIT_MS.
    // Where the directory cannot be locked (it cannot be opened, its file system has
    // no locks), the run goes on without the lock.
    explicit DirectoryLock(const std::function<void()>& on_long_wait);
    ~DirectoryLock();
    DirectoryLock(const DirectoryLock&) = delete;
    DirectoryLock& operator=(const DirectoryLock&) = delete;

    // Flushes the directory's entries to the disk, so that the last rename survives
    // a power loss.
    void sync() const;

    static constexpr int LONG_WAIT_MS = 2000;

private:
#ifdef _WIN32
    void* mutex_ = nullptr;  // a HANDLE
#else
    int fd_ = -1;
#endif
};

// Writes the text to standard output and flushes it. Returns 0 or the errno of the
// failure (a full disk, a closed descriptor, a reader that went away).
int write_standard_output(std::string_view text);

// The same for bytes that are no text (opforge-asm -o -): on Windows standard output
// is switched to binary mode first, so that no LF becomes CR LF.
int write_standard_output_bytes(std::string_view bytes);

// The full name of the running program's file, with the links that led to it
// resolved, so that files installed beside it can be found; "" where the system
// does not tell it.
std::string executable_path();

}  // namespace opforge
