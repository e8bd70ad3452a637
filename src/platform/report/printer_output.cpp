// Where rendered documents go: a CUPS queue, as raw data the printer reads as it is, or a spool
// folder that holds one file per job.
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <vector>

#include <cups/cups.h>

#include "platform/date_time.h"
#include "platform/folder_files.h"
#include "platform/report/report_output.h"
#include "platform/waits_behind.h"

namespace fs = std::filesystem;

namespace report::detail {

namespace {

constexpr int kMaxSpoolNames = 10000;

std::string CupsFailure(const std::string& printer) {
  const char* text = cupsLastErrorString();
  return "printer '" + printer + "': " + (text && *text ? text : "no answer from CUPS");
}

std::string SystemFailure(const std::string& what, int error) {
  return what + ": " + std::strerror(error);
}

// The printer's name as part of a file name: letters, digits and "-" kept, anything else "_".
std::string FileNamePart(const std::string& printer) {
  std::string part;
  for (const char c : printer.substr(0, 64)) {
    const bool keep = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-';
    part.push_back(keep ? c : '_');
  }
  return part;
}

std::string Stamp() {
  const TDateTime::Parts t = TDateTime::Now().Decode();
  char text[32];
  std::snprintf(text, sizeof text, "%04d%02d%02d-%02d%02d%02d-%03d", t.year, t.month, t.day,
                t.hour, t.minute, t.second, t.millisecond % 1000);
  return text;
}

// Writes `document` into a new hidden file of the open `folder` and returns its name there.
std::string WriteTemporary(const files::Folder& folder, const std::string& folderName, const std::string& namePart,
                           const std::string& document) {
  static constexpr char kLetters[] = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static std::atomic<unsigned> counter{0};
  std::string name;
  int fd = -1;
  for (int attempt = 0; fd < 0 && attempt < 100; ++attempt) {
    unsigned long long seed = static_cast<unsigned long long>(::getpid()) * 1000003ULL + ++counter +
                              static_cast<unsigned long long>(
                                  std::chrono::steady_clock::now().time_since_epoch().count());
    name = "." + namePart + "-";
    for (int i = 0; i < 6; ++i, seed /= 62) name += kLetters[seed % 62];
    fd = folder.Open(name, O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0 && errno != EEXIST) break;
  }
  const std::string path = (fs::path(folderName) / name).string();
  if (fd < 0) throw PrinterError(PrinterError::Stage::Send, SystemFailure(path, errno));
  size_t written = 0;
  while (written < document.size()) {
    const ssize_t n = ::write(fd, document.data() + written, document.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = errno;
      ::close(fd);
      folder.Remove(name);
      throw PrinterError(PrinterError::Stage::Send, SystemFailure(path, error));
    }
    written += static_cast<size_t>(n);
  }
  if (::close(fd) != 0) {
    const int error = errno;
    folder.Remove(name);
    throw PrinterError(PrinterError::Stage::Send, SystemFailure(path, error));
  }
  return name;
}

}  // namespace

void SendToCups(const std::string& printer, const std::string& title, const std::string& document) {
  behind::GoesOn();  // a print sent is not taken back: its call never runs again
  if (printer.empty()) throw PrinterError(PrinterError::Stage::Open, "no printer name");
  cups_dest_t* dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, printer.c_str(), nullptr);
  if (!dest) throw PrinterError(PrinterError::Stage::Open, CupsFailure(printer));
  cupsFreeDests(1, dest);

  cups_option_t* options = nullptr;
  const int optionCount = cupsAddOption("raw", "true", 0, &options);
  const int job = cupsCreateJob(CUPS_HTTP_DEFAULT, printer.c_str(), title.c_str(), optionCount,
                                options);
  cupsFreeOptions(optionCount, options);
  if (job == 0) throw PrinterError(PrinterError::Stage::Send, CupsFailure(printer));

  const bool sent =
      cupsStartDocument(CUPS_HTTP_DEFAULT, printer.c_str(), job, title.c_str(), CUPS_FORMAT_RAW,
                        1) == HTTP_STATUS_CONTINUE &&
      cupsWriteRequestData(CUPS_HTTP_DEFAULT, document.data(), document.size()) ==
          HTTP_STATUS_CONTINUE &&
      cupsFinishDocument(CUPS_HTTP_DEFAULT, printer.c_str()) == IPP_STATUS_OK;
  if (!sent) {
    const std::string failure = CupsFailure(printer);
    cupsCancelJob2(CUPS_HTTP_DEFAULT, printer.c_str(), job, 0);
    throw PrinterError(PrinterError::Stage::Send, failure);
  }
}

PrinterInfo FindCupsPrinter(const std::string& name) {
  cups_dest_t* dest =
      name.empty() ? nullptr : cupsGetNamedDest(CUPS_HTTP_DEFAULT, name.c_str(), nullptr);
  if (!dest) dest = cupsGetNamedDest(CUPS_HTTP_DEFAULT, nullptr, nullptr);
  if (!dest) throw PrinterError(PrinterError::Stage::Open, CupsFailure(name));
  const auto option = [dest](const char* key) {
    const char* value = cupsGetOption(key, dest->num_options, dest->options);
    return std::string(value ? value : "");
  };
  PrinterInfo info{dest->name, option("device-uri"), option("printer-make-and-model")};
  cupsFreeDests(1, dest);
  return info;
}

void WriteSpoolFile(const std::string& folder, const std::string& printer,
                    const std::string& document) {
  behind::GoesOn();  // a print sent is not taken back: its call never runs again
  if (printer.empty()) throw PrinterError(PrinterError::Stage::Open, "no printer name");
  // The spool folder is made and written without following a link at its name or at the
  // files in it, and every step after it is opened names files in that very folder.
  if (!files::MakeFolders(folder, 0755))
    throw PrinterError(PrinterError::Stage::Send, SystemFailure(folder, errno));
  const files::Folder spool(folder);
  if (!spool.opened()) throw PrinterError(PrinterError::Stage::Send, SystemFailure(folder, errno));

  const std::string namePart = FileNamePart(printer);
  const std::string temporary = WriteTemporary(spool, folder, namePart, document);
  // The first free name of this moment and printer; a link never replaces an existing file, so
  // two jobs of the same millisecond take different numbers.
  const std::string stamp = Stamp();
  for (int number = 1; number <= kMaxSpoolNames; ++number) {
    const std::string target = stamp + "_" + namePart + "_" + std::to_string(number) + ".txt";
    if (spool.Link(temporary, target)) {
      spool.Remove(temporary);
      return;
    }
    if (errno != EEXIST) {
      const int error = errno;
      spool.Remove(temporary);
      throw PrinterError(PrinterError::Stage::Send, SystemFailure((fs::path(folder) / target).string(), error));
    }
  }
  spool.Remove(temporary);
  throw PrinterError(PrinterError::Stage::Send, folder + ": no free spool file name");
}

}  // namespace report::detail
