// The handheld devices the service knows: "sessions.dat" lists every device that asked for the
// connection data (read and emptied by the console), and "logins.dat" beside it keeps, for each
// device that logged in successfully, its address and the login it used, so that a device whose
// HTTP session ended can be let back in without its password, and no other can.
//
// Both lists are kept in memory and written through to their files; a file changed by another
// program (the console empties the registry) is read again before the next change. Writes go to
// a temporary file beside the list, flushed to the disk and renamed over it, outside the lock
// that look-ups take, so a login never waits for the disk. Any device may ask for the connection
// data without a login, so both lists are bounded: members are cut to kMaxMemberBytes and at
// most kMaxEntries entries are kept, the one seen longest ago making way for a new one.
#pragma once

#include <cstddef>
#include <string>

#include <rapidjson/document.h>

namespace device_registry {

inline constexpr size_t kMaxEntries = 1000;
inline constexpr size_t kMaxMemberBytes = 128;
// A list file larger than a full list can be is read as the empty list.
inline constexpr size_t kMaxFileBytes = size_t{8} << 20;

// Gets the registry file `file` and "logins.dat" beside it ready: a temporary file left by a
// write that never ended is removed, and the lists are read. The first use of either does the
// same; the service calls it at start. Never throws.
void Open(const std::string& file) noexcept;

// Adds or refreshes the device's entry of the registry file `file` (a JSON array of objects,
// unique by "id", in order of first appearance). `bd` is written when `hasSession`. A device
// without "id" (or with an empty one) changes nothing. Throws std::runtime_error on a failed
// write.
void SaveDevice(const std::string& file, const rapidjson::Value& device, bool hasSession,
                const std::string& bd);

// Records that device `id` at `address` logged in as `login` (file `logins.dat` beside the
// registry). Nothing is recorded for an empty id. Throws std::runtime_error on a failed write.
void RecordLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                 const std::string& login);
// Whether device `id` at `address` logged in successfully as `login` before. Never throws.
bool KnownLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                const std::string& login) noexcept;

}  // namespace device_registry
