// What the report tests build for themselves: a Qt application, temporary folders that point the
// data folder at themselves, small workbooks and OLE files with a summary, and screenshots.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>

class QWidget;

namespace report_fixtures {

// The one QApplication of the test program, made on first use.
void EnsureApplication();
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
  const std::filesystem::path& path() const { return path_; }
  std::string str() const { return path_.string(); }

 private:
  std::filesystem::path path_;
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
std::string ReadText(const std::string& path);

// Saves a PNG of the widget under MESAVANT_ARTIFACTS_DIR (or the temporary folder); returns its path.
std::string SaveScreenshot(QWidget& widget, const std::string& name);

}  // namespace report_fixtures
