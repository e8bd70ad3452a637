/*
 * Makes the surroundings the report tests need: a temporary folder set as the process-wide data
 * folder, and files written through libzip, libgsf or a plain stream. DataFolder changes the
 * shared TVistaPaths singleton, so objects that overlap must end in the reverse order of their
 * making. A workbook is a zip with three fixed parts, of which CoreXml can supply the one with the
 * properties. Qt's signals and slots macros are set aside while the GLib-based header is read.
 */
#include "report_fixtures.h"

#pragma push_macro("signals")
#pragma push_macro("slots")
#undef signals
#undef slots
#include <gsf/gsf.h>
#pragma pop_macro("slots")
#pragma pop_macro("signals")
#include <zip.h>

#include <cstdlib>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "foundation/vista_paths.h"

namespace fs = std::filesystem;

namespace report_fixtures {

DataFolder::DataFolder() {
  TVistaPaths& paths = TVistaPaths::GetInstance();
  oldCommon_ = paths.CommonAppDataPath;
  oldRelative_ = paths.RelativePath;
  // The old values are saved first. With the relative part empty, common plus relative is the
  // temporary folder itself.
  paths.CommonAppDataPath = folder_.path().string();
  paths.RelativePath.clear();
}

DataFolder::~DataFolder() {
  // This body runs before folder_ is destroyed, so the shared paths stop naming the folder before
  // it goes.
  TVistaPaths& paths = TVistaPaths::GetInstance();
  paths.CommonAppDataPath = oldCommon_;
  paths.RelativePath = oldRelative_;
}

void WriteZip(const std::string& path, const std::map<std::string, std::string>& entries) {
  int code = 0;
  zip_t* z = zip_open(path.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code);
  if (!z) throw std::runtime_error("cannot create " + path);
  for (const auto& [name, bytes] : entries) {
    // libzip reads the buffer only at zip_close, so it needs a heap copy, which the last argument
    // below tells it to free. One byte is asked for when the entry is empty, as malloc(0) may
    // return null.
    void* copy = std::malloc(bytes.size() ? bytes.size() : 1);
    std::memcpy(copy, bytes.data(), bytes.size());
    zip_source_t* src = zip_source_buffer(z, copy, bytes.size(), 1);
    if (!src || zip_file_add(z, name.c_str(), src, ZIP_FL_OVERWRITE) < 0) {
      // The archive owns the source only once zip_file_add succeeds; until then it must be freed
      // here.
      if (src) zip_source_free(src);
      zip_discard(z);
      throw std::runtime_error("cannot add " + name);
    }
  }
  if (zip_close(z) != 0) {
    // A failed zip_close leaves the archive open, so it still has to be discarded.
    zip_discard(z);
    throw std::runtime_error("cannot write " + path);
  }
}

void WriteWorkbook(const std::string& path, const std::string& coreXml) {
  WriteZip(path, {{"[Content_Types].xml", "<Types/>"}, {"docProps/core.xml", coreXml}, {"xl/workbook.xml", "<workbook/>"}});
}

std::string CoreXml(const std::optional<std::string>& title, const std::optional<std::string>& subject,
                    const std::optional<std::string>& comments) {
  std::string xml =
      "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
      "<cp:coreProperties xmlns:cp=\"http://schemas.openxmlformats.org/package/2006/metadata/core-properties\" "
      "xmlns:dc=\"http://purl.org/dc/elements/1.1/\">";
  if (title) xml += "<dc:title>" + *title + "</dc:title>";
  if (subject) xml += "<dc:subject>" + *subject + "</dc:subject>";
  xml += "<dc:creator>Pruebas</dc:creator>";
  if (comments) xml += "<dc:description>" + *comments + "</dc:description>";
  xml += "</cp:coreProperties>";
  return xml;
}

void WriteOleFile(const std::string& path, const std::map<std::string, std::string>& properties, bool withSummary) {
  // The static initialiser runs gsf_init once, on the first call.
  static bool ready = (gsf_init(), true);
  (void)ready;
  GError* error = nullptr;
  GsfOutput* out = gsf_output_stdio_new(path.c_str(), &error);
  if (!out) throw std::runtime_error("cannot create " + path);
  GsfOutfile* ole = gsf_outfile_msole_new(out);
  g_object_unref(out);
  if (withSummary) {
    GsfOutput* child = gsf_outfile_new_child(ole, "\005SummaryInformation", FALSE);
    GsfDocMetaData* meta = gsf_doc_meta_data_new();
    for (const auto& [name, value] : properties) {
      // The metadata takes ownership of key and value, hence the separate allocations.
      GValue* v = g_new0(GValue, 1);
      g_value_init(v, G_TYPE_STRING);
      g_value_set_string(v, value.c_str());
      gsf_doc_meta_data_insert(meta, g_strdup(name.c_str()), v);
    }
    gsf_doc_meta_data_write_to_msole(meta, child, FALSE);
    g_object_unref(meta);
    // Each child stream is closed before the container that holds it.
    gsf_output_close(child);
    g_object_unref(child);
  }
  GsfOutput* data = gsf_outfile_new_child(ole, "Contents", FALSE);
  const char bytes[] = "report contents";
  // sizeof counts the ending zero: 15 characters give 16 bytes.
  gsf_output_write(data, sizeof bytes, reinterpret_cast<const guint8*>(bytes));
  gsf_output_close(data);
  g_object_unref(data);
  gsf_output_close(GSF_OUTPUT(ole));
  g_object_unref(ole);
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace report_fixtures
