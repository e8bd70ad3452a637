// Rendering of a report template into receipt text: the job's values become Mustache data, and
// the printer's commands and the printed number and date forms become partials and lambdas.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include <kainjow/mustache.hpp>

#include "platform/date_time.h"
#include "platform/text.h"
#include "platform/report/report_output.h"
#include "platform/variant.h"

namespace report::detail {

namespace mustache = kainjow::mustache;

namespace {

// ESC E n (emphasis) and GS ! n (character size), each switched on and back off.
const std::string kBoldOn("\x1b\x45\x01", 3);
const std::string kBoldOff("\x1b\x45\x00", 3);
const std::string kDoubleOn("\x1d\x21\x11", 3);
const std::string kDoubleOff("\x1d\x21\x00", 3);

// Values reach the paper as text without control characters (line breaks kept), so that no
// value can carry a printer command, whichever tag prints it.
std::string PrintableText(const std::string& text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte == '\n' || (byte >= 0x20 && byte != 0x7f)) out.push_back(c);
  }
  return out;
}

// NULL and empty values are false, so that a section on them is skipped. The text is written in
// the printer's code page.
mustache::data ValueData(const Variant& value, CodePage page) {
  if (value.kind() == Variant::Kind::Boolean) return mustache::data(value.ToBool());
  std::string text = EncodeText(PrintableText(value.ToString()), page);
  if (text.empty()) return mustache::data(false);
  return mustache::data(text);
}

mustache::data RowData(const RowSet& set, const std::vector<Variant>& row, CodePage page) {
  mustache::data object(mustache::data::type::object);
  for (size_t i = 0; i < set.columns.size() && i < row.size(); ++i)
    object.set(set.columns[i], ValueData(row[i], page));
  return object;
}

// A section lambda that renders its content and rewrites the result with `format`.
mustache::data Rewriting(std::string (*format)(const std::string&)) {
  return mustache::data(mustache::lambda2(
      [format](const std::string& text, const mustache::renderer& render) {
        return format(render(text));
      }));
}

mustache::data Wrapping(const std::string& on, const std::string& off) {
  return mustache::data(mustache::lambda2(
      [on, off](const std::string& text, const mustache::renderer& render) {
        return on + render(text) + off;
      }));
}

std::string AmountText(const std::string& text) {
  const std::optional<double> value = text::ParseDecimal(text, text::kSettingNumber);
  return value ? FormatAmount(*value) : text;
}

std::string QuantityText(const std::string& text) {
  const std::optional<double> value = text::ParseDecimal(text, text::kSettingNumber);
  return value ? FormatQuantity(*value) : text;
}

std::string DateText(const std::string& text) {
  const auto moment = TDateTime::Parse(text);
  return moment ? moment->FormatDate() : text;
}

std::string TimeText(const std::string& text) {
  const auto moment = TDateTime::Parse(text);
  return moment ? moment->FormatTime() : text;
}

// A line that holds nothing but one section, inverted-section, closing, comment or partial tag.
bool IsStandaloneTag(std::string_view line) {
  while (!line.empty() && (line.front() == ' ' || line.front() == '\t')) line.remove_prefix(1);
  while (!line.empty() && (line.back() == ' ' || line.back() == '\t' || line.back() == '\r'))
    line.remove_suffix(1);
  return line.size() >= 5 && line.starts_with("{{") && line.ends_with("}}") &&
         std::string_view("#^/!>").find(line[2]) != std::string_view::npos &&
         line.find("{{", 2) == std::string_view::npos && line.find("}}") == line.size() - 2;
}

// Such a tag line prints nothing, whatever the tag's value: the template engine drops it only when
// the section is shown, so the line is joined with the next one before parsing. (A blank line
// right after a shown section's closing tag is then dropped as well.)
std::string JoinStandaloneTagLines(const std::string& text) {
  std::string joined;
  joined.reserve(text.size());
  for (size_t start = 0; start < text.size();) {
    const size_t end = text.find('\n', start);
    const size_t stop = end == std::string::npos ? text.size() : end;
    std::string_view line(text.data() + start, stop - start);
    if (IsStandaloneTag(line)) {
      line.remove_prefix(line.find("{{"));
      line.remove_suffix(line.size() - line.rfind("}}") - 2);
      joined += line;
    } else {
      joined += line;
      if (end != std::string::npos) joined += '\n';
    }
    start = stop + 1;
  }
  return joined;
}

}  // namespace

std::string RenderReceipt(const std::string& templateText, const PrintJob& job, CodePage page) {
  mustache::data root(mustache::data::type::object);

  // The main table's first row, then the parameters over it, then the row sets.
  if (!job.rowSets.empty() && !job.rowSets.front().rows.empty()) {
    const RowSet& main = job.rowSets.front();
    for (size_t i = 0; i < main.columns.size() && i < main.rows.front().size(); ++i)
      root.set(main.columns[i], ValueData(main.rows.front()[i], page));
  }
  for (const auto& [name, value] : job.parameters) root.set(name, ValueData(Variant(value), page));
  for (const RowSet& set : job.rowSets) {
    mustache::data rows(mustache::data::type::list);
    for (const auto& row : set.rows) rows.push_back(RowData(set, row, page));
    root.set(set.name, rows);
  }

  mustache::data jobData(mustache::data::type::object);
  jobData.set("printer", ValueData(Variant(job.printer), page));
  jobData.set("report", ValueData(Variant(job.reportFile), page));
  jobData.set("copies", mustache::data(std::to_string(std::max(job.copies, 1))));
  jobData.set("printed", mustache::data(TDateTime::Now().FormatDateTime()));
  root.set("job", jobData);

  root.set("drawer", mustache::data(job.codes.drawer));
  root.set("cut", mustache::data(job.codes.cut));
  root.set("bold", Wrapping(kBoldOn, kBoldOff));
  root.set("double", Wrapping(kDoubleOn, kDoubleOff));
  root.set("amount", Rewriting(AmountText));
  root.set("quantity", Rewriting(QuantityText));
  root.set("date", Rewriting(DateText));
  root.set("time", Rewriting(TimeText));

  // The report file's own text (its tags are plain ASCII) is written in the code page too; the
  // printer's commands come in through the partials and lambdas above, untouched.
  mustache::mustache tmpl(EncodeText(JoinStandaloneTagLines(templateText), page));
  if (!tmpl.is_valid()) throw ReportFileInvalid(job.reportFile, tmpl.error_message());
  // Receipts are plain text: nothing is escaped (values were cleaned when they became data).
  tmpl.set_custom_escape([](const std::string& text) { return text; });
  std::string text = tmpl.render(root);
  if (!tmpl.is_valid()) throw ReportFileInvalid(job.reportFile, tmpl.error_message());
  return text;
}

}  // namespace report::detail
