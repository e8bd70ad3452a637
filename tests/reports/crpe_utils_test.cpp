/*
 * Checks how document summaries become a list of "Key=value" lines, read from the core properties
 * of zipped workbooks and from the summary of OLE compound files, and how accessor functions read
 * a report's parameter list. The file cases write their input into a data folder and pass in a
 * list that already holds a line, so that the result also shows what became of that line. The
 * parameter case needs no report file: a small TCrpe subclass serves its fields from a vector.
 */
#include "reports/crpe_utils.h"

#include <gtest/gtest.h>

#include "report_fixtures.h"

namespace {

using report_fixtures::CoreXml;

// Writes core as the properties part of libro.xlsx and reads it back. The list goes in holding
// "stale", so a reader that appended instead of replacing would show up as an extra line.
TSummaryLines ReadWorkbookSummary(const report_fixtures::DataFolder& folder, const std::string& core) {
  const std::string path = folder.str() + "/libro.xlsx";
  report_fixtures::WriteWorkbook(path, core);
  TSummaryLines lines{"stale"};
  Office_GetSummary(path, lines);
  return lines;
}

TEST(OfficeSummary, FiveLinesInTheFixedOrder) {
  report_fixtures::DataFolder folder;
  EXPECT_EQ(ReadWorkbookSummary(folder, CoreXml("Ventas", std::nullopt)),
            (TSummaryLines{"Title=Ventas", "Subject=", "Author=Pruebas", "Comments=", "KeyWords="}));
}

TEST(ReportSummary, ValuesAreFoundByTheWholeNameCaseIgnored) {
  const TSummaryLines lines{"Title=Ventas", "SUBJECT=Caja=Banco", "Author=", "KeyWordsX=no", "Comments"};
  struct Case {
    const char* name;
    const char* value;
  };
  // The key ends at the first equals sign, so "SUBJECT=Caja=Banco" gives "Caja=Banco". "Auth" and
  // "Titl" are mere prefixes of a key, "KeyWords" is a prefix of "KeyWordsX", and "Comments" has
  // no equals sign; they give an empty string, the same answer as the empty "Author=".
  const Case cases[] = {{"title", "Ventas"}, {"Subject", "Caja=Banco"}, {"Author", ""}, {"Auth", ""},
                        {"KeyWords", ""},    {"Comments", ""},          {"Titl", ""}};
  for (const Case& c : cases) EXPECT_EQ(SummaryValue(lines, c.name), c.value) << c.name;
}

TEST(OfficeSummary, PlainTagSearchCases) {
  report_fixtures::DataFolder folder;
  struct Case {
    const char* what;
    std::string core;
    const char* name;
    std::string value;
  };
  // The tags are found by plain text search, not by an XML parser. Case is ignored, but an opening
  // tag has to match up to its closing bracket, which is why the attribute on dc:title hides the
  // value. Without a closing tag the value runs to the end of the part, here "Caja</x>".
  const Case cases[] = {
      {"tags in capitals", "<DC:TITLE>Ventas</DC:TITLE>", "Title", "Ventas"},
      {"an opening tag with a language attribute", "<dc:title xml:lang=\"es\">Ventas</dc:title>", "Title", ""},
      {"character references stay undecoded", "<dc:title>Caja &amp; banco</dc:title>", "Title", "Caja &amp; banco"},
      {"no closing tag: the rest of the part", "<x><dc:subject>Caja</x>", "Subject", "Caja</x>"},
      {"keywords", "<cp:keywords>iva;caja</cp:keywords>", "KeyWords", "iva;caja"},
      {"empty-element tag", "<dc:subject/>", "Subject", ""},
      {"accented text", "<dc:description>Categoría única</dc:description>", "Comments", "Categoría única"},
  };
  for (const Case& c : cases) {
    const TSummaryLines lines = ReadWorkbookSummary(folder, c.core);
    ASSERT_EQ(lines.size(), 5u) << c.what;
    EXPECT_EQ(SummaryValue(lines, c.name), c.value) << c.what;
  }
}

TEST(OfficeSummary, ArchivesWithoutTheCorePartFail) {
  report_fixtures::DataFolder folder;
  const std::string noCore = folder.str() + "/sin.xlsx";
  report_fixtures::WriteZip(noCore, {{"xl/workbook.xml", "<workbook/>"}});
  const std::string notZip = folder.str() + "/texto.xlsx";
  report_fixtures::WriteText(notZip, "no es un zip");
  const std::string huge = folder.str() + "/grande.xlsx";
  // The title alone fills the cap, so the tags around it push the part over
  // kMaxCorePropertiesBytes.
  report_fixtures::WriteWorkbook(huge, CoreXml(std::string(kMaxCorePropertiesBytes, 'x'), std::nullopt));
  // On failure the list is emptied before the error leaves, so a caller that catches it does not
  // go on with the lines of an earlier file. CRPEGetSummary does the opposite and keeps them.
  for (const std::string& path : {noCore, notZip, huge, folder.str() + "/falta.xlsx"}) {
    TSummaryLines lines{"stale"};
    EXPECT_THROW(Office_GetSummary(path, lines), ReportFileError) << path;
    EXPECT_TRUE(lines.empty()) << path;
  }
}

TEST(OleSummary, ReadsTheSummaryInformation) {
  report_fixtures::DataFolder folder;
  const std::string path = folder.str() + "/ventas.rpt";
  report_fixtures::WriteOleFile(path, {{"dc:title", "Ventas por día"},
                                       {"dc:subject", "VENTAS"},
                                       {"dc:creator", "Ana"},
                                       {"dc:description", "Resumen 'diario'"},
                                       {"dc:keywords", "caja"}});
  TSummaryLines lines{"stale"};
  CRPEGetSummary(path, lines);
  EXPECT_EQ(lines, (TSummaryLines{"Title=Ventas por día", "Subject=VENTAS", "Author=Ana",
                                  "Comments=Resumen 'diario'", "KeyWords=caja"}));
  // The file is released: it can be read again and removed.
  CRPEGetSummary(path, lines);
  EXPECT_EQ(lines.size(), 5u);
  EXPECT_TRUE(std::filesystem::remove(path));
}

TEST(OleSummary, WithoutSummaryTheListIsEmpty) {
  report_fixtures::DataFolder folder;
  const std::string path = folder.str() + "/vacio.xls";
  // The false leaves the file without a summary, which differs from a summary with gaps: here the
  // list is empty and the info null, while the title alone further down gives five lines, four of
  // them without a value.
  report_fixtures::WriteOleFile(path, {}, false);
  TSummaryLines lines{"stale"};
  CRPEGetSummary(path, lines);
  EXPECT_TRUE(lines.empty());
  EXPECT_EQ(CRPEGetSummaryInfo(path), nullptr);

  const std::string partial = folder.str() + "/parcial.rpt";
  report_fixtures::WriteOleFile(partial, {{"dc:title", "Solo titulo"}});
  CRPEGetSummary(partial, lines);
  EXPECT_EQ(lines, (TSummaryLines{"Title=Solo titulo", "Subject=", "Author=", "Comments=", "KeyWords="}));
}

TEST(OleSummary, FilesThatAreNoCompoundDocumentFailAndKeepTheList) {
  report_fixtures::DataFolder folder;
  const std::string zipped = folder.str() + "/nuevo.xls";
  report_fixtures::WriteWorkbook(zipped, CoreXml("x", std::nullopt));
  for (const std::string& path : {zipped, folder.str() + "/falta.rpt"}) {
    TSummaryLines lines{"Title=antes"};
    EXPECT_THROW(CRPEGetSummary(path, lines), ReportFileError) << path;
    EXPECT_EQ(lines, TSummaryLines{"Title=antes"}) << path;
  }
}

// A report's parameter list as a loaded report would hold it.
class ParamListReport : public TCrpe {
 public:
  std::vector<TCrParamField> fields;
  int ParamFieldCount() const override { return static_cast<int>(fields.size()); }
  // at() throws std::out_of_range past the end, and a negative index turns into a huge size_t and
  // throws too. The check with parameter index 2 rests on this.
  const TCrParamField& ParamField(int index) const override { return fields.at(static_cast<size_t>(index)); }
};

TEST(ReportParameters, AccessorsReadTheParameterList) {
  ParamListReport report;
  TCrParamField from;
  from.Name = "Desde";
  from.Prompt = "Fecha inicial";
  from.ParamType = pfDate;
  from.ValueLimit = true;
  from.ValueMin = "01/01/2024";
  from.ValueMax = "31/12/2024";
  from.Info.ValueType = TCrParamInfoValueType::vtRange;
  from.Ranges = {{"01/01/2024", "31/01/2024"}};
  TCrParamField shop;
  shop.ReportName = "Detalle";
  shop.Name = "Tienda";
  shop.ParamType = pfString;
  shop.Info.AllowMultipleValues = true;
  shop.Info.ValueType = TCrParamInfoValueType::vtDiscreteAndRange;
  shop.PromptValues = {{"1", "Centro"}, {"2", "Puerto"}};
  shop.BrowseField = "TIENDAS.CODIGO";
  // Index 0 belongs to the main report and index 1 to a subreport; only the second has a
  // ReportName, which is what tells them apart.
  report.fields = {from, shop};

  EXPECT_FALSE(CRPEParamInSubreport(report, 0));
  EXPECT_TRUE(CRPEParamInSubreport(report, 1));
  // The type comes back as the enumerator's number, so pfDate has to stay 3.
  EXPECT_EQ(CRPEGetParamType(report, 0), 3);
  EXPECT_EQ(CRPEGetParamName(report, 0), "Desde");
  EXPECT_EQ(CRPEGetParamPrompt(report, 0), "Fecha inicial");
  EXPECT_TRUE(CRPEGetParamValueLimit(report, 0));
  EXPECT_EQ(CRPEGetParamValueMax(report, 0), "31/12/2024");
  EXPECT_TRUE(CRPEIsParamRangeType(report, 0));
  EXPECT_FALSE(CRPEIsParamRangeType(report, 1)) << "discrete values and ranges";
  EXPECT_EQ(CRPEGetParamRangeCount(report, 0), 1);
  EXPECT_EQ(CRPEGetParamRangeEnd(report, 0, 0), "31/01/2024");
  EXPECT_TRUE(CRPEGetParamAllowMultipleValues(report, 1));
  EXPECT_EQ(CRPEGetParamPromptValuesCount(report, 1), 2);
  EXPECT_EQ(CRPEGetParamPromptValuesDesc(report, 1, 1), "Puerto");
  EXPECT_EQ(CRPEGetBrowseField(report, 1), "TIENDAS.CODIGO");
  EXPECT_THROW(CRPEGetParamName(report, 2), std::out_of_range);
  // Index 2 is the first past shop's two prompt values, and -1 lies just below from's single
  // range. Both throw rather than return an empty string.
  EXPECT_THROW(CRPEGetParamPromptValuesText(report, 1, 2), std::out_of_range);
  EXPECT_THROW(CRPEGetParamRangeStart(report, 0, -1), std::out_of_range);
}

}  // namespace
