/*
 * Reads the document summary of report files and exposes the parameters of a loaded report. Two
 * readers produce the same five "Name=Value" lines: one goes through libgsf for OLE compound
 * files, the other takes an XML part out of a zip archive with libzip and searches its text.
 * SummaryValue then picks a value out of either result. Library failures are turned into
 * ReportFileError with the file name in front, and library handles are held by owning objects so
 * that a throw releases them. The parameter accessors at the end are plain reads through TCrpe.
 */
#include "reports/crpe_utils.h"

// GLib names struct members "signals", which Qt defines as a keyword when a unit of the same
// batch has included Qt first.
#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#include <gsf/gsf.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")
#include <zip.h>

#include <algorithm>
#include <mutex>

#include "platform/text.h"

namespace {

// Same order as kTags in CorePropertiesSummary, which pairs the two arrays by index.
constexpr const char* kSummaryNames[5] = {"Title", "Subject", "Author", "Comments", "KeyWords"};

// Lowers ASCII letters only, byte for byte, so the result keeps the length of the input and a
// position found in it is valid in the original text too.
std::string SummaryLower(std::string s) {
  std::transform(s.begin(), s.end(), s.begin(),
                 [](unsigned char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : static_cast<char>(c); });
  return s;
}

// libgsf has to be initialised before its other calls; call_once makes this happen once even when
// several threads read their first file together.
void InitGsfOnce() {
  static std::once_flag once;
  std::call_once(once, [] { gsf_init(); });
}

// Takes ownership of `error` and frees it, so the caller must not use it afterwards. The fallback
// serves when the library gave no message.
std::string GsfErrorText(GError* error, const std::string& fallback) {
  std::string text = error && error->message ? error->message : fallback;
  if (error) g_error_free(error);
  return text;
}

// The archive closed on every path.
struct ZipArchiveCloser {
  // Discarding closes the archive without writing anything back.
  void operator()(zip_t* z) const { zip_discard(z); }
};
struct ZipEntryCloser {
  void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string ReadCoreProperties(const std::string& fileName) {
  int code = 0;
  std::unique_ptr<zip_t, ZipArchiveCloser> archive(zip_open(fileName.c_str(), ZIP_RDONLY, &code));
  if (!archive) {
    zip_error_t error;
    // When the open fails there is no archive to ask for its error, so the text is built from the
    // returned code.
    zip_error_init_with_code(&error, code);
    const std::string text = zip_error_strerror(&error);
    zip_error_fini(&error);
    throw ReportFileError(fileName + ": " + text);
  }
  const char* part = "docProps/core.xml";
  zip_stat_t stat;
  zip_stat_init(&stat);
  // The size must be known, since the limit below and the buffer both depend on it.
  if (zip_stat(archive.get(), part, 0, &stat) != 0 || !(stat.valid & ZIP_STAT_SIZE))
    throw ReportFileError(fileName + ": " + zip_strerror(archive.get()));
  // Checked before the buffer is allocated, so an oversized part costs no memory.
  if (stat.size > kMaxCorePropertiesBytes)
    throw ReportFileError(fileName + ": docProps/core.xml demasiado grande");
  std::unique_ptr<zip_file_t, ZipEntryCloser> entry(zip_fopen(archive.get(), part, 0));
  if (!entry) throw ReportFileError(fileName + ": " + zip_strerror(archive.get()));
  std::string bytes(static_cast<size_t>(stat.size), '\0');
  size_t done = 0;
  // One zip_fread may deliver less than was asked for, hence the loop. If the data ends early, the
  // resize below drops the unfilled tail.
  while (done < bytes.size()) {
    const zip_int64_t n = zip_fread(entry.get(), bytes.data() + done, bytes.size() - done);
    if (n < 0) throw ReportFileError(fileName + ": " + zip_file_strerror(entry.get()));
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  bytes.resize(done);
  return bytes;
}

}  // namespace

// The first matching line wins. With name "title", the line "Title=Menu" has its '=' at position 5
// and gives "Menu"; requiring '=' right there keeps a name from matching a longer one that begins
// with it. Further '=' signs stay in the value.
std::string SummaryValue(const TSummaryLines& lines, const std::string& name) {
  for (const std::string& line : lines)
    if (line.size() > name.size() && line[name.size()] == '=' &&
        text::SameText(std::string_view(line).substr(0, name.size()), name))
      return line.substr(name.size() + 1);
  return {};
}

TOleSummaryInfo::~TOleSummaryInfo() {
  if (Meta) g_object_unref(Meta);
  if (File) g_object_unref(File);
}

std::string TOleSummaryInfo::Text(const char* name) const {
  // The property and its value still belong to the metadata object: they are not freed here, and
  // the text is copied before returning.
  GsfDocProp* prop = gsf_doc_meta_data_lookup(static_cast<GsfDocMetaData*>(Meta), name);
  if (!prop) return {};
  const GValue* value = gsf_doc_prop_get_val(prop);
  if (!value) return {};
  if (!G_VALUE_HOLDS_STRING(value))
    throw ReportFileError(std::string("La propiedad ") + name + " del resumen no es un texto");
  const gchar* text = g_value_get_string(value);
  return text ? std::string(text) : std::string();
}

std::unique_ptr<TOleSummaryInfo> CRPEGetSummaryInfo(const std::string& fileName) {
  InitGsfOnce();
  GError* error = nullptr;
  GsfInput* input = gsf_input_stdio_new(fileName.c_str(), &error);
  if (!input) throw ReportFileError(fileName + ": " + GsfErrorText(error, "no se puede abrir"));
  GsfInfile* file = gsf_infile_msole_new(input, &error);
  g_object_unref(input);  // the compound file holds its own reference
  if (!file) throw ReportFileError(fileName + ": " + GsfErrorText(error, "no es un documento compuesto"));
  // From here on `info` owns the file, and soon the metadata, so the null return and the throw
  // below release them.
  std::unique_ptr<TOleSummaryInfo> info(new TOleSummaryInfo);
  info->File = file;
  // The stream's name really begins with the byte 5, as OLE property set streams do.
  GsfInput* stream = gsf_infile_child_by_name(file, "\005SummaryInformation");
  if (!stream) return nullptr;
  GsfDocMetaData* meta = gsf_doc_meta_data_new();
  info->Meta = meta;
  error = gsf_doc_meta_data_read_from_msole(meta, stream);
  g_object_unref(stream);
  if (error) throw ReportFileError(fileName + ": " + GsfErrorText(error, "resumen ilegible"));
  return info;
}

void CRPEGetSummary(const std::string& fileName, TSummaryLines& lines) {
  std::unique_ptr<TOleSummaryInfo> info = CRPEGetSummaryInfo(fileName);
  // Cleared only after the file has opened, so that a failed open leaves the caller's lines alone.
  // A property that is no text throws later and leaves the lines added before it.
  lines.clear();
  if (!info) return;
  lines.push_back("Title=" + info->Text(GSF_META_NAME_TITLE));
  lines.push_back("Subject=" + info->Text(GSF_META_NAME_SUBJECT));
  lines.push_back("Author=" + info->Text(GSF_META_NAME_CREATOR));
  lines.push_back("Comments=" + info->Text(GSF_META_NAME_DESCRIPTION));
  lines.push_back("KeyWords=" + info->Text(GSF_META_NAME_KEYWORDS));
}

TSummaryLines CorePropertiesSummary(const std::string& xml) {
  static constexpr const char* kTags[5] = {"dc:title", "dc:subject", "dc:creator", "dc:description",
                                           "cp:keywords"};
  const std::string lower = SummaryLower(xml);
  TSummaryLines lines;
  for (int i = 0; i < 5; ++i) {
    const std::string tag = kTags[i];
    // Positions are found in the lowered copy and used to cut from the original, which keeps the
    // case of the value. In "<dc:title>Menu</dc:title>" the closing tag is at 14 and the opening
    // one, 10 long, at 0, so 4 characters are taken.
    const size_t close = lower.find("</" + tag + ">");
    // Without a closing tag the value runs to the end of the text; without an opening tag before
    // that point it is empty.
    const size_t end = close == std::string::npos ? lower.size() : close;
    const std::string open = "<" + tag + ">";
    const size_t at = lower.substr(0, end).find(open);
    const std::string value = at == std::string::npos ? std::string() : xml.substr(at + open.size(), end - at - open.size());
    lines.push_back(std::string(kSummaryNames[i]) + "=" + value);
  }
  return lines;
}

void Office_GetSummary(const std::string& fileName, TSummaryLines& lines) {
  lines.clear();
  lines = CorePropertiesSummary(ReadCoreProperties(fileName));
}

bool CRPEParamInSubreport(const TCrpe& c, int i) { return !c.ParamField(i).ReportName.empty(); }
int CRPEGetParamType(const TCrpe& c, int i) { return static_cast<int>(c.ParamField(i).ParamType); }
std::string CRPEGetParamName(const TCrpe& c, int i) { return c.ParamField(i).Name; }
std::string CRPEGetParamPrompt(const TCrpe& c, int i) { return c.ParamField(i).Prompt; }
std::string CRPEGetParamPromptValue(const TCrpe& c, int i) { return c.ParamField(i).PromptValue; }
std::string CRPEGetParamCurrentValue(const TCrpe& c, int i) { return c.ParamField(i).CurrentValue; }
bool CRPEGetParamValueLimit(const TCrpe& c, int i) { return c.ParamField(i).ValueLimit; }
std::string CRPEGetParamValueMin(const TCrpe& c, int i) { return c.ParamField(i).ValueMin; }
std::string CRPEGetParamValueMax(const TCrpe& c, int i) { return c.ParamField(i).ValueMax; }
bool CRPEGetParamAllowMultipleValues(const TCrpe& c, int i) { return c.ParamField(i).Info.AllowMultipleValues; }
bool CRPEIsParamRangeType(const TCrpe& c, int i) {
  return c.ParamField(i).Info.ValueType == TCrParamInfoValueType::vtRange;
}
int CRPEGetParamPromptValuesCount(const TCrpe& c, int i) {
  return static_cast<int>(c.ParamField(i).PromptValues.size());
}
std::string CRPEGetParamPromptValuesText(const TCrpe& c, int i, int v) {
  // A negative index becomes a huge size_t, so at() throws for it just as for one past the end.
  return c.ParamField(i).PromptValues.at(static_cast<size_t>(v)).Text;
}
std::string CRPEGetParamPromptValuesDesc(const TCrpe& c, int i, int v) {
  return c.ParamField(i).PromptValues.at(static_cast<size_t>(v)).Description;
}
int CRPEGetParamRangeCount(const TCrpe& c, int i) { return static_cast<int>(c.ParamField(i).Ranges.size()); }
std::string CRPEGetParamRangeStart(const TCrpe& c, int i, int r) {
  return c.ParamField(i).Ranges.at(static_cast<size_t>(r)).RangeStart;
}
std::string CRPEGetParamRangeEnd(const TCrpe& c, int i, int r) {
  return c.ParamField(i).Ranges.at(static_cast<size_t>(r)).RangeEnd;
}
std::string CRPEGetBrowseField(const TCrpe& c, int i) { return c.ParamField(i).BrowseField; }
