// The folders in which the system keeps its data: the user's and the common application-data
// folders, the documents folders, and the system's own folder below the application-data ones.
//   common application data: $MESAVANT_DATA_ROOT, else /var/lib
//   user application data:   $XDG_DATA_HOME, else ~/.local/share
//   documents:               $XDG_DOCUMENTS_DIR, else ~/Documents (also for the common documents)
// Each is created when missing; one that cannot be had stays empty.
#pragma once

#include <string>

class TVistaPaths {
 public:
  // The one process-wide instance, made on first use (during start-up).
  static TVistaPaths& GetInstance();

  // Reads the folders from the environment. Public so that tests can build their own.
  TVistaPaths();

  // Each asks for its folder (creating it when missing) and stores it without a trailing
  // separator; when the folder cannot be had the fallback is stored instead.
  void SetUserAppDataPath(const std::string& fallback);
  void SetCommonAppDataPath(const std::string& fallback);
  void SetPersonalPath(const std::string& fallback);
  void SetCommonDocumentsPath(const std::string& fallback);

  std::string GetCommonAppDataPath() const { return CommonAppDataPath; }

  // Stores the system's folder relative to the application-data folders (for example
  // "\Pelkor\Cartova"; backslashes become "/") and creates it below both of them.
  void SetRelativePath(const std::string& path);

  // Create UserAppDataPath + RelativePath (or CommonAppDataPath + RelativePath) with its missing
  // parents. True only when the folder was missing and is now made; false when it existed or
  // could not be made.
  bool ForceUserFolder();
  bool ForceCommonFolder();

  std::string RelativePath;
  std::string ExtraPath;  // never set here
  std::string UserAppDataPath;
  std::string CommonAppDataPath;
  std::string PersonalPath;
  std::string CommonDocumentsPath;
};
