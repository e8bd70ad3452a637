// The two halves of a print job behind TemplateReportEngine: rendering a report template into
// the printer's bytes, and handing those bytes to a CUPS queue or to a spool folder.
#pragma once

#include <string>

#include "platform/report/report_engine.h"

namespace report::detail {

// Renders one copy of `job` from the template text of its report file, its text written in
// `page` (the selection of the table is not included). Throws ReportFileInvalid.
std::string RenderReceipt(const std::string& templateText, const PrintJob& job, CodePage page);

// Sends `document` as raw data to the CUPS queue `printer`, as one job titled `title`.
// Throws PrinterError.
void SendToCups(const std::string& printer, const std::string& title, const std::string& document);
// The CUPS queue `name`, or the default queue when there is none. Throws PrinterError.
PrinterInfo FindCupsPrinter(const std::string& name);

// Writes `document` as one new file of `folder` for `printer`. Throws PrinterError.
void WriteSpoolFile(const std::string& folder, const std::string& printer,
                    const std::string& document);

}  // namespace report::detail
