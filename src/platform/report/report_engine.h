// Printing of report files on receipt printers. A print job names a report file, the printer,
// the copies, the rows the report shows and its named parameters; the engine renders the report
// file into the printer's own bytes and hands them to the printer's queue.
//
// A report file is a Mustache template of that name inside the report folder. The rows come
// from the caller, who reads them through its own connection: the engine never opens a
// database, stores no login and keeps nothing between jobs, so jobs for different working
// databases never see each other's data.
//
// What a template sees:
//   {{NAME}}                 a parameter, or a column of the first row of the job's first row
//                            set (the report's main table, as its header reads it)
//   {{#lineas}}..{{/lineas}} one pass per row of the row set "lineas", its columns by name
//   {{^lineas}}..{{/lineas}} shown when that row set has no rows
//   {{#COL}}..{{/COL}}       shown when the value is not empty (NULL and "" are empty)
//   {{job.printer}} {{job.report}} {{job.copies}} {{job.printed}}
//                            the job itself; `printed` is the moment of rendering,
//                            dd/mm/yyyy hh:nn:ss
//   {{>drawer}} {{>cut}}     the printer's drawer-kick and paper-cut sequences
//   {{#bold}}..{{/bold}} {{#double}}..{{/double}}
//                            emphasised and double-size print (ESC/POS)
//   {{#amount}}..{{/amount}}     a number as an amount: two decimals, "." for decimals and a
//                                blank between thousands (1234.5 -> 1 234.50)
//   {{#quantity}}..{{/quantity}} a number with at most two decimals, none when whole (2, 1.5)
//   {{#date}}..{{/date}} {{#time}}..{{/time}}
//                            a date-time as dd/mm/yyyy or as hh:nn:ss
// Names match exactly: a query's columns come in upper case. A line that holds nothing but one
// section, closing, comment or partial tag prints nothing. Values are printed as text: whole
// numbers as digits, other numbers in the general format, dates as dd/mm/yyyy (with hh:nn:ss
// when they carry a time). Control characters inside values are dropped and tags inside them
// stay text, so a typed comment can never send a command to the printer.
#pragma once

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "platform/variant.h"

namespace db {
class DataSet;
}

namespace report {

// The character table a receipt printer is told to use and that a job's text is written in.
// A printer left on its own default table prints accented letters of UTF-8 text as pairs of
// wrong signs, so every job starts by selecting its table. Utf8 selects nothing and leaves the
// text as it is, for printers set to read UTF-8.
enum class CodePage { Cp858, Cp850, Cp437, Cp1252, Utf8 };

// The code page of a setting's value: "858", "CP858", "PC858", "850", "437", "1252",
// "WINDOWS-1252", "UTF-8" (case, blanks and dashes ignored); nullopt for anything else.
std::optional<CodePage> CodePageFromName(std::string_view name);
// "CP858", "CP850", "CP437", "CP1252" or "UTF-8".
std::string CodePageName(CodePage page);
// The ESC/POS command that selects the table (ESC t n: 19 for CP858, 2 for CP850, 0 for CP437,
// 16 for CP1252); empty for Utf8.
std::string SelectCodePage(CodePage page);
// UTF-8 `text` written in `page`: each character as its byte of the table; a character the
// table lacks, and a byte that is not well-formed UTF-8, print as "?". Bytes below 0x80 stay.
std::string EncodeText(std::string_view text, CodePage page);

// Rows of named values bound to a job under a name.
struct RowSet {
  std::string name;
  std::vector<std::string> columns;
  // One value per column, in the order of `columns`.
  std::vector<std::vector<Variant>> rows;

  // Copies the columns (their names as the dataset gives them) and every record of `data`,
  // starting at the first record; the cursor is left after the last one.
  static RowSet FromDataSet(std::string name, db::DataSet& data);
};

// The byte sequences that open the cash drawer and cut the paper. The defaults are the ESC/POS
// commands ESC p 48 25 255 (pulse the drawer) and GS V 48 (cut), as a new printer row holds them.
struct ControlCodes {
  std::string drawer = "\x1b\x70\x30\x19\xff";
  std::string cut = "\x1d\x56\x30";

  // Reads a printer row's sequence: decimal byte values separated by commas ("27,112,48,25,255"),
  // blanks allowed around each. Throws std::invalid_argument for anything else.
  static std::string FromByteList(const std::string& list);
};

struct PrintJob {
  static constexpr int kMaxCopies = 99;

  // The report file: a template of the report folder, named by the last part of this name
  // ("comanda.rpt"; a printer row's C:\Cartova\Formatos\comanda.rpt names the same template).
  std::string reportFile;
  // The printer's queue name.
  std::string printer;
  // How many times the document is printed: below 1 prints it once; above kMaxCopies is refused.
  int copies = 1;
  // The first row set is the report's main table.
  std::vector<RowSet> rowSets;
  // Named text parameters, in the order they were set; a later value of a name wins.
  std::vector<std::pair<std::string, std::string>> parameters;
  ControlCodes codes;

  PrintJob& SetParameter(std::string name, std::string value) {
    parameters.emplace_back(std::move(name), std::move(value));
    return *this;
  }
  // A whole number as its decimal text.
  PrintJob& SetParameter(std::string name, int64_t value) {
    return SetParameter(std::move(name), std::to_string(value));
  }
  PrintJob& SetParameter(std::string name, int value) {
    return SetParameter(std::move(name), std::to_string(value));
  }
};

// Every failure of a print job. what() is the text the caller hands to its own caller and log.
class ReportError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// No report file of that name in the report folder (an empty name included):
// "No se encuentra el fichero de formato " + the name as the job gave it.
class ReportFileMissing : public ReportError {
 public:
  explicit ReportFileMissing(const std::string& name)
      : ReportError("No se encuentra el fichero de formato " + name) {}
};

// A template of the report folder that is a link to a file outside it:
// "Fichero de formato fuera de la carpeta de formatos: " + the name.
class ReportNameRefused : public ReportError {
 public:
  explicit ReportNameRefused(const std::string& name)
      : ReportError("Fichero de formato fuera de la carpeta de formatos: " + name) {}
};

// A report file that is not a valid template, or that fails while rendering:
// "Error en el fichero de formato " + name + ": " + what the template engine says.
class ReportFileInvalid : public ReportError {
 public:
  ReportFileInvalid(const std::string& name, const std::string& reason)
      : ReportError("Error en el fichero de formato " + name + ": " + reason) {}
};

// The printer could not take the job. what() is a fixed text, free of any queue system's
// wording; detail() says which printer and what the queue system (or the file system, for a
// spool folder) answered, for the log.
class PrinterError : public ReportError {
 public:
  enum class Stage {
    Open,  // no queue of that name, an empty name, or no queue system to ask
    Send,  // the queue or the spool folder refused the document
  };
  PrinterError(Stage stage, std::string detail)
      : ReportError(stage == Stage::Open ? "Error en manejador impresora!"
                                         : "Error enviando el documento a la impresora"),
        stage_(stage),
        detail_(std::move(detail)) {}

  Stage stage() const { return stage_; }
  const std::string& detail() const { return detail_; }

 private:
  Stage stage_;
  std::string detail_;
};

// What the queue system tells about a printer.
struct PrinterInfo {
  std::string name;    // the queue's name
  std::string port;    // where it prints (its device address; the folder for a spool folder)
  std::string driver;  // its make and model ("spool" for a spool folder)
};

class ReportEngine {
 public:
  virtual ~ReportEngine() = default;

  // Renders the job's report file with its rows and parameters and sends the document, once
  // per copy, to the job's printer as one job. Returns when the printer's queue (or the spool
  // folder) holds the whole job; nothing of a failed job is left behind.
  // Throws ReportNameRefused, ReportFileMissing, ReportFileInvalid, ReportError (copies above
  // the limit) and PrinterError, checked in that order. Safe to call from several threads.
  virtual void Print(const PrintJob& job) = 0;

  // The printer of that name or, when there is none, the default printer. Throws PrinterError
  // (Stage::Open) when neither exists.
  virtual PrinterInfo FindPrinter(const std::string& name) = 0;

  // One copy of the document that Print would send, sent nowhere: whether the report file can
  // be read and rendered with the job's data. Throws as Print does, less PrinterError.
  virtual std::string Render(const PrintJob& job) const = 0;
};

// The engine over report templates: CUPS queues, or a spool folder that stands for every
// printer (tests and the demo). Holds nothing but its settings.
class TemplateReportEngine : public ReportEngine {
 public:
  struct Settings {
    // Where report files are looked up. REQUIRES: an existing folder.
    std::string reportFolder;
    // Empty: jobs go to CUPS, as raw data on the queue named as the printer. Otherwise every job
    // becomes one file in this folder (created when missing), named after the moment, the
    // printer and a sequence number, and written under a temporary name first, so that a
    // reader never sees half a job and no job ever replaces another. A spool file holds exactly
    // the bytes a printer would get.
    std::string spoolFolder;
    // Each copy of a document starts by selecting this table, and its text (the report file's
    // and the values') is written in it; the printer's own commands pass as they are.
    CodePage codePage = CodePage::Utf8;
  };

  explicit TemplateReportEngine(Settings settings);

  void Print(const PrintJob& job) override;
  PrinterInfo FindPrinter(const std::string& name) override;

  std::string Render(const PrintJob& job) const override;

  const Settings& settings() const { return settings_; }

 private:
  Settings settings_;
};

}  // namespace report
