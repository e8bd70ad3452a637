// Replacing a whole file so that a reader never sees half of it.
#pragma once

#include <sys/types.h>

#include <stdexcept>
#include <string>
#include <string_view>

namespace files {

// The new file could not be given the owner and group of the one it replaces (a process that
// is neither root nor the file's owner): `file` was left as it was.
class OwnerNotKept : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Writes `bytes` to the temporary file `temp` (created or emptied; a symbolic link there is not
// followed), flushes it to the disk and renames it over `file`. A reader of `file` sees its old
// content or the new one, never a mixture. When `file` exists, the new one keeps its owner, group
// and permission bits, so that a program running as another user (root included) never takes a
// file away from the user it belongs to; a new file gets `newFileMode` (less the process's umask)
// and this process's user, or the folder's user when root makes it. A link or a file with a
// second name at `file` is replaced as a new file is made, never written through and never
// taking the owner or mode of the file it names. `temp` must lie in the same folder as `file`, and two writers at once
// must use different temporary names. Any failure removes `temp`, leaves `file` as it was and
// throws std::runtime_error naming the file: OwnerNotKept when its owner or group could not be
// kept.
void WriteAtomically(const std::string& file, std::string_view bytes, const std::string& temp,
                     mode_t newFileMode = 0600);

// The same through a temporary file of its own beside `file` ("<file>.XXXXXX"), so that
// writers in several processes at once never share one.
void WriteAtomically(const std::string& file, std::string_view bytes, mode_t newFileMode = 0600);

}  // namespace files
