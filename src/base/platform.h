// The small platform layer: DOS-style text input, and a rename that never
// replaces an existing file.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace opforge {

// The bytes of a text file as a DOS text stream delivers them: everything up to the
// first 1Ah byte, with each CR LF pair turned into one LF. A lone CR stays.
std::string dos_text(std::string_view bytes);

// Reads a whole file's bytes. Returns 0, or the error number of the failed call
// (a directory fails here, not at open).
int read_file_bytes(const char* path, std::string& bytes);

// Renames from to to, failing with EEXIST when to exists. Returns 0 or an errno.
int rename_noreplace(const char* from, const char* to);

// Whether link is a symbolic link that leads, maybe through further links, to target.
bool is_symlink_to(const char* link, const char* target);

// Deletes a file; failures are the caller's to ignore.
void remove_file(const char* path);

// Creates an output file in place of whatever has its name (a file of an earlier
// run, a link), never writing through a link. Returns 0 or an errno.
int create_output(const char* path, std::FILE*& out);

// Writes bytes to a file from create_output and closes it. Returns 0 or the errno
// of the first failed write, flush or close, so a full disk is not taken for success.
int finish_output(std::FILE* out, std::string_view bytes);

}  // namespace opforge
