// Replacing a whole file so that a reader never sees half of it.
#pragma once

#include <string>
#include <string_view>

namespace files {

// Writes `bytes` to the temporary file `temp` (created or emptied, readable by this user only),
// flushes it to the disk and renames it over `file`. A reader of `file` sees its old content or
// the new one, never a mixture. `temp` must lie in the same folder as `file`, and two writers at
// once must use different temporary names. Any failure removes `temp`, leaves `file` as it was
// and throws std::runtime_error naming the file.
void WriteAtomically(const std::string& file, std::string_view bytes, const std::string& temp);

}  // namespace files
