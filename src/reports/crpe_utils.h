// Small helpers around report files: the readers of a report's document summary (its title,
// category key "Subject", author, comments and keywords) and the accessors of a report's
// parameter list.
#pragma once

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

// A summary as "Name=Value" lines, always "Title", "Subject", "Author", "Comments", "KeyWords" in
// that order (empty when the file has no summary at all).
using TSummaryLines = std::vector<std::string>;

// The value of the line `name` (compared without regard to case); empty when absent.
std::string SummaryValue(const TSummaryLines& lines, const std::string& name);

// A report file that cannot be opened or read as the kind of file its reader expects.
class ReportFileError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The SummaryInformation property set of an OLE compound file (".rpt", ".xls") together with the
// open file; both are released with this object.
class TOleSummaryInfo {
 public:
  ~TOleSummaryInfo();
  TOleSummaryInfo(const TOleSummaryInfo&) = delete;
  TOleSummaryInfo& operator=(const TOleSummaryInfo&) = delete;

  // The text of a property ("dc:title", "dc:subject", "dc:creator", "dc:description",
  // "dc:keywords"); empty when absent. Throws ReportFileError when it holds no text.
  std::string Text(const char* name) const;

 private:
  friend std::unique_ptr<TOleSummaryInfo> CRPEGetSummaryInfo(const std::string& fileName);
  TOleSummaryInfo() = default;
  void* File = nullptr;  // GsfInfile
  void* Meta = nullptr;  // GsfDocMetaData
};

// Opens the OLE file read-only; null when it has no SummaryInformation set. Throws
// ReportFileError for a missing file or one that is no compound document.
std::unique_ptr<TOleSummaryInfo> CRPEGetSummaryInfo(const std::string& fileName);

// Fills `lines` from an OLE file's SummaryInformation. On failure to open, `lines` keeps what it
// held and ReportFileError is thrown; a file without summary leaves it empty.
void CRPEGetSummary(const std::string& fileName, TSummaryLines& lines);

// The largest "docProps/core.xml" read; a bigger part is refused as no workbook of ours.
constexpr size_t kMaxCorePropertiesBytes = 1024 * 1024;

// Fills `lines` from the "docProps/core.xml" part of an ".xlsx"/".xlsm" workbook, by a plain
// search for each element's opening and closing tag (case ignored, values as written). Throws
// ReportFileError (with `lines` already emptied) for a file that is no zip archive, one without
// that part, or a part larger than kMaxCorePropertiesBytes.
void Office_GetSummary(const std::string& fileName, TSummaryLines& lines);

// The values of the five summary lines taken from the text of a core-properties part.
TSummaryLines CorePropertiesSummary(const std::string& coreXml);

// ---- Report parameters ----------------------------------------------------------------------

// The kinds of a report parameter, with their ordinals.
enum TCrParamFieldType {
  pfNumber, pfCurrency, pfBoolean, pfDate, pfString, pfDateTime, pfTime, pfInteger, pfColor,
  pfChar, pfLong, pfStringHandle, pfNoValue
};
enum class TCrParamInfoValueType { vtRange, vtDiscrete, vtDiscreteAndRange };

struct TCrParamPromptValue {
  std::string Text;
  std::string Description;
};

struct TCrParamRange {
  std::string RangeStart;
  std::string RangeEnd;
};

// One parameter of a loaded report.
struct TCrParamField {
  std::string ReportName;  // the subreport that owns it; empty for the main report
  TCrParamFieldType ParamType = pfString;
  std::string Name;
  std::string Prompt;
  std::string PromptValue;
  std::string CurrentValue;
  bool ValueLimit = false;
  std::string ValueMin;
  std::string ValueMax;
  struct {
    bool AllowMultipleValues = false;
    TCrParamInfoValueType ValueType = TCrParamInfoValueType::vtDiscrete;
  } Info;
  std::vector<TCrParamPromptValue> PromptValues;
  std::vector<TCrParamRange> Ranges;
  std::string BrowseField;
};

// The report component the accessors read: the parameter list of the report loaded into it.
// An index outside a list throws std::out_of_range.
class TCrpe {
 public:
  virtual ~TCrpe() = default;
  virtual int ParamFieldCount() const = 0;
  virtual const TCrParamField& ParamField(int index) const = 0;
};

bool CRPEParamInSubreport(const TCrpe& crpe, int index);
int CRPEGetParamType(const TCrpe& crpe, int index);
std::string CRPEGetParamName(const TCrpe& crpe, int index);
std::string CRPEGetParamPrompt(const TCrpe& crpe, int index);
std::string CRPEGetParamPromptValue(const TCrpe& crpe, int index);
std::string CRPEGetParamCurrentValue(const TCrpe& crpe, int index);
bool CRPEGetParamValueLimit(const TCrpe& crpe, int index);
std::string CRPEGetParamValueMin(const TCrpe& crpe, int index);
std::string CRPEGetParamValueMax(const TCrpe& crpe, int index);
bool CRPEGetParamAllowMultipleValues(const TCrpe& crpe, int index);
// True only for parameters that take ranges alone.
bool CRPEIsParamRangeType(const TCrpe& crpe, int index);
int CRPEGetParamPromptValuesCount(const TCrpe& crpe, int index);
std::string CRPEGetParamPromptValuesText(const TCrpe& crpe, int index, int valueIndex);
std::string CRPEGetParamPromptValuesDesc(const TCrpe& crpe, int index, int valueIndex);
int CRPEGetParamRangeCount(const TCrpe& crpe, int index);
std::string CRPEGetParamRangeStart(const TCrpe& crpe, int index, int rangeIndex);
std::string CRPEGetParamRangeEnd(const TCrpe& crpe, int index, int rangeIndex);
std::string CRPEGetBrowseField(const TCrpe& crpe, int index);
