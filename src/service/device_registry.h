// The handheld devices the service knows: "sessions.dat" lists every device that asked for the
// connection data (read and emptied by the console), and "logins.dat" beside it keeps, for each
// device that logged in successfully, its address and the login it used, so that a device whose
// HTTP session ended can be let back in without its password, and no other can.
#pragma once

#include <mutex>
#include <string>

#include <rapidjson/document.h>

namespace device_registry {

// Serialises every read-merge-rewrite of the registry files between worker threads.
std::mutex& Mutex();

// Adds or refreshes the device's entry of the registry file `file` (a JSON array of objects,
// unique by "id", in order of first appearance). `bd` is written when `hasSession`. A device
// without "id" (or with an empty one) changes nothing. The file is replaced atomically (a
// temporary file in the same folder, then a rename). Throws std::runtime_error on a failed write.
void SaveDevice(const std::string& file, const rapidjson::Value& device, bool hasSession,
                const std::string& bd);

// Records that device `id` at `address` logged in as `login` (file `logins.dat` beside the
// registry). Nothing is recorded for an empty id. Throws std::runtime_error on a failed write.
void RecordLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                 const std::string& login);
// Whether device `id` at `address` logged in successfully as `login` before. Never throws.
bool KnownLogin(const std::string& registryFile, const std::string& id, const std::string& address,
                const std::string& login) noexcept;

// The text of a member as the devices' members are read: a string as it is, a number in
// decimal, anything else (or a missing member) as the empty text.
std::string MemberText(const rapidjson::Value& object, const char* name);
bool HasMember(const rapidjson::Value& object, const char* name);

}  // namespace device_registry
