/*
 * Checks the state of a freshly built TReportFilter, that it takes its own copy of the label font,
 * and that its search callback can be set and called.
 */
#include "reports/report_filter.h"

#include <gtest/gtest.h>

#include <memory>

#include "report_fixtures.h"

namespace {

TEST(ReportFilter, DefaultsAndOwnFontCopies) {
  report_fixtures::EnsureApplication();
  TReportFilter filter;
  EXPECT_EQ(filter.TopMargin, 30);
  EXPECT_EQ(filter.LeftMargin, 15);
  EXPECT_EQ(filter.LabelWidth, 150);
  EXPECT_EQ(filter.EditMargin, 10);
  EXPECT_EQ(filter.CRPE, nullptr);
  EXPECT_FALSE(filter.Connection().Connected()) << "its own connection, made closed";
  EXPECT_TRUE(filter.Connection().Params.database.empty()) << "and without settings";

  auto font = std::make_unique<QFont>("DejaVu Sans", 14);
  font->setBold(true);
  filter.SetLabelFont(*font);
  // A filter that kept a reference would now see 20 points, then a destroyed font; a copy still
  // says 14 and bold.
  font->setPointSize(20);
  font.reset();
  EXPECT_EQ(filter.LabelFont().pointSize(), 14);
  EXPECT_TRUE(filter.LabelFont().bold());

  filter.OnSearchParamValue = [](QObject*, const std::string& name) { return Variant(name == "Tienda" ? 3 : 0); };
  EXPECT_EQ(filter.OnSearchParamValue(&filter, "Tienda").ToInt(), 3);
}

}  // namespace
