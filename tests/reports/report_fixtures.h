// What the report tests build for themselves: temporary folders that point the data folder at
// themselves, and small workbooks and OLE files with a summary. The application and the
// screenshots are the Qt test programs' own (support/qt_pruebas.h).
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "support/qt_pruebas.h"
#include "support/test_database.h"

namespace report_fixtures {

// The one QApplication of the test program, made on first use.
inline QApplication& EnsureApplication() { return testing_support::AplicacionPruebas("reports_tests"); }
// A fixture's first member, so that its widgets find the application made.
struct ApplicationFirst {
  ApplicationFirst() { EnsureApplication(); }
};

// A temporary folder, removed with the object. While it lives, the process-wide data folder
// (common application-data folder + relative folder) is this folder.
class DataFolder {
 public:
  DataFolder();
  ~DataFolder();
  DataFolder(const DataFolder&) = delete;
  DataFolder& operator=(const DataFolder&) = delete;
  const std::filesystem::path& path() const { return folder_.path(); }
  std::string str() const { return folder_.path().string(); }

 private:
  testing_support::TempFolder folder_;
  std::string oldCommon_;
  std::string oldRelative_;
};

// A zip archive with the given entries (name -> bytes).
void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries);
// A workbook whose docProps/core.xml holds exactly `coreXml`.
void WriteWorkbook(const std::string& path, const std::string& coreXml);
// The core-properties part with the given title, subject and comments elements (absent when none).
std::string CoreXml(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                    const std::optional<std::string>& comments = std::nullopt);

// An OLE compound file with a SummaryInformation set of the given properties ("dc:title",
// "dc:subject", "dc:creator", "dc:description", "dc:keywords"); with `withSummary` false it has
// only a data stream.
void WriteOleFile(const std::string& path, const std::map<std::string, std::string>& properties,
                  bool withSummary = true);

void WriteText(const std::string& path, const std::string& text);

}  // namespace report_fixtures
