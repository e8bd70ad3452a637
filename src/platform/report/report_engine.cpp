#include "platform/report/report_engine.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>

#include "platform/db/dataset.h"
#include "platform/folder_files.h"
#include "platform/report/report_output.h"

namespace fs = std::filesystem;

namespace report {

namespace {

// A template larger than this is no template: it is refused rather than read whole.
constexpr size_t kMaxTemplateBytes = size_t{64} << 20;

// The template a job names, found by its file name alone among the templates of `folder`: the
// last part of the name, whatever its separators (backslash or slash) and a drive letter before
// it, as the till's printer rows may name a layout with its own path
// (C:\Cartova\Formatos\comanda.rpt names comanda.rpt).
// No other part of the name is ever walked, so no name reaches a file outside the folder; a
// template there that is a link to a file elsewhere is refused before anything is read.
fs::path ResolveReportFile(const std::string& folder, const std::string& name) {
  const size_t cut = name.find_last_of("/\\");
  std::string file = cut == std::string::npos ? name : name.substr(cut + 1);
  if (file.size() >= 2 && file[1] == ':' && std::isalpha(static_cast<unsigned char>(file[0]))) file.erase(0, 2);
  if (file.empty() || file == "." || file == ".." || file.find('\0') != std::string::npos)
    throw ReportFileMissing(name);

  std::error_code ec;
  const fs::path base = fs::canonical(folder, ec);
  if (ec) throw ReportFileMissing(name);
  const fs::path real = fs::canonical(base / file, ec);
  if (ec) throw ReportFileMissing(name);
  const auto [inBase, inReal] = std::mismatch(base.begin(), base.end(), real.begin(), real.end());
  if (inBase != base.end()) throw ReportNameRefused(name);
  if (!fs::is_regular_file(real, ec)) throw ReportFileMissing(name);
  return real;
}

// The template opened once, on the very path found and checked above: a folder swapped for a
// link since then is refused, never followed out of the report folder.
std::string ReadTemplate(const fs::path& path, const std::string& name) {
  try {
    return files::ReadResolved(path.string(), kMaxTemplateBytes);
  } catch (const std::runtime_error&) {
    throw ReportFileMissing(name);
  }
}

}  // namespace

RowSet RowSet::FromDataSet(std::string name, db::DataSet& data) {
  RowSet set;
  set.name = std::move(name);
  const int columns = data.FieldCount();
  for (int i = 0; i < columns; ++i) set.columns.push_back(data.Fields(i).name());
  set.rows.reserve(data.RecordCount());
  for (data.First(); !data.Eof(); data.Next()) {
    std::vector<Variant> row;
    row.reserve(columns);
    for (int i = 0; i < columns; ++i) row.push_back(data.VariantAt(i));
    set.rows.push_back(std::move(row));
  }
  return set;
}

std::string ControlCodes::FromByteList(const std::string& list) {
  std::string bytes;
  if (list.empty()) return bytes;
  for (size_t start = 0;;) {
    const size_t comma = list.find(',', start);
    std::string_view item = std::string_view(list).substr(start, comma - start);
    while (!item.empty() && item.front() == ' ') item.remove_prefix(1);
    while (!item.empty() && item.back() == ' ') item.remove_suffix(1);
    int value = -1;
    const auto [end, ec] = std::from_chars(item.data(), item.data() + item.size(), value);
    if (item.empty() || ec != std::errc() || end != item.data() + item.size() || value < 0 ||
        value > 255)
      throw std::invalid_argument("'" + list + "' is not a list of byte values");
    bytes.push_back(static_cast<char>(value));
    if (comma == std::string::npos) return bytes;
    start = comma + 1;
  }
}

TemplateReportEngine::TemplateReportEngine(Settings settings) : settings_(std::move(settings)) {}

std::string TemplateReportEngine::Render(const PrintJob& job) const {
  const fs::path file = ResolveReportFile(settings_.reportFolder, job.reportFile);
  return SelectCodePage(settings_.codePage) +
         detail::RenderReceipt(ReadTemplate(file, job.reportFile), job, settings_.codePage);
}

void TemplateReportEngine::Print(const PrintJob& job) {
  const std::string copy = Render(job);
  if (job.copies > PrintJob::kMaxCopies)
    throw ReportError("Número de copias no válido: " + std::to_string(job.copies));
  const int copies = std::max(job.copies, 1);
  std::string document;
  document.reserve(copy.size() * copies);
  for (int i = 0; i < copies; ++i) document += copy;

  if (settings_.spoolFolder.empty())
    detail::SendToCups(job.printer, job.reportFile, document);
  else
    detail::WriteSpoolFile(settings_.spoolFolder, job.printer, document);
}

PrinterInfo TemplateReportEngine::FindPrinter(const std::string& name) {
  if (settings_.spoolFolder.empty()) return detail::FindCupsPrinter(name);
  if (name.empty()) throw PrinterError(PrinterError::Stage::Open, "no printer name");
  return PrinterInfo{name, settings_.spoolFolder, "spool"};
}

}  // namespace report
