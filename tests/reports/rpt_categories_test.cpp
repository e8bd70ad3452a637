#include "reports/rpt_categories.h"

#include <gtest/gtest.h>

#include "report_fixtures.h"
#include "support/leer_fichero.h"

namespace {

using testing_support::LeerFichero;

std::string CategoryXml(const std::string& id, const std::string& description, const std::string& order,
                        const std::string& color = "clRed") {
  return "<Category><ID>" + id + "</ID><Description>" + description + "</Description><Order>" + order +
         "</Order><Icon>" + description + ".png</Icon><Color>" + color + "</Color></Category>";
}

// Loads the document as the catalogue does: it becomes the current one.
IXMLRptCategoriesType LoadCurrentCategories(const report_fixtures::DataFolder& folder, const std::string& body) {
  const std::string path = folder.str() + "/categorias.xml";
  report_fixtures::WriteText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  CurrentRptCategories() = LoadRptCategories(path);
  return CurrentRptCategories();
}

class RptCategories : public ::testing::Test {
 protected:
  void TearDown() override { CurrentRptCategories().reset(); }
  report_fixtures::DataFolder folder;
};

TEST_F(RptCategories, ItemsKeepDocumentOrderAndTheirValues) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories>" + CategoryXml("C", "Compras", "3") + CategoryXml("V", "Ventas", "1", "$000000FF") +
                  CategoryXml("S", "Stock", "2") + "</RptCategories>");
  ASSERT_EQ(doc->GetCount(), 3);
  EXPECT_EQ(doc->Category(0).GetOrder(), 3);
  EXPECT_EQ(doc->Category(1).GetOrder(), 1);
  EXPECT_EQ(doc->Category(2).GetOrder(), 2);
  const TXMLCategoryType v = doc->Category(1);
  EXPECT_EQ(v.GetID(), "V");
  EXPECT_EQ(v.GetDescription(), "Ventas");
  EXPECT_EQ(v.GetIcon(), "Ventas.png");
  EXPECT_EQ(v.GetColor(), "$000000FF");
  EXPECT_THROW(doc->Category(3), std::out_of_range);
}

TEST_F(RptCategories, LookUpIsExactAndTakesTheFirst) {
  LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("Ventas", "Primera", "1") +
                                    CategoryXml("Ventas", "Segunda", "2") + CategoryXml("Caja", "Caja", "3") +
                                    "</RptCategories>");
  struct Case {
    const char* key;
    const char* description;  // null: not found
  };
  const Case cases[] = {
      {"Ventas", "Primera"}, {"VENTAS", nullptr}, {"Ventas ", nullptr}, {"Caja", "Caja"}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = FindCategory(c.key);
    if (c.description) {
      ASSERT_TRUE(found) << c.key;
      EXPECT_EQ(found->GetDescription(), c.description) << c.key;
    } else {
      EXPECT_FALSE(found) << c.key;
    }
  }
}

TEST_F(RptCategories, EmptyOrForeignRootsAndNoDocumentFindNothing) {
  EXPECT_FALSE(FindCategory("Ventas")) << "nothing loaded yet";
  EXPECT_EQ(LoadCurrentCategories(folder, "<RptCategories/>")->GetCount(), 0);
  EXPECT_FALSE(FindCategory("Ventas"));
  EXPECT_EQ(LoadCurrentCategories(folder, "<Otro>" + CategoryXml("Ventas", "V", "1") + "</Otro>")->GetCount(), 0);
  EXPECT_FALSE(FindCategory("Ventas"));
}

TEST_F(RptCategories, BadValuesFailWhenRead) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories>" + CategoryXml("V", "Ventas", "x") +
                  "<Category><ID>E</ID><Description></Description></Category></RptCategories>");
  EXPECT_THROW(doc->Category(0).GetOrder(), RptCategoriesError);
  EXPECT_EQ(doc->Category(0).GetID(), "V");
  EXPECT_THROW(doc->Category(1).GetDescription(), RptCategoriesError) << "empty element";
  EXPECT_THROW(doc->Category(1).GetIcon(), RptCategoriesError) << "missing element";
}

TEST_F(RptCategories, AFileThatDoesNotParseLeavesTheCurrentDocument) {
  IXMLRptCategoriesType before = LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("V", "Ventas", "1") + "</RptCategories>");
  const std::string bad = folder.str() + "/roto.xml";
  report_fixtures::WriteText(bad, "<RptCategories><Category>");
  EXPECT_THROW(LoadRptCategories(bad), RptCategoriesError);
  EXPECT_THROW(LoadRptCategories(folder.str() + "/no-existe.xml"), RptCategoriesError);
  EXPECT_EQ(CurrentRptCategories(), before);
  EXPECT_TRUE(FindCategory("V"));
}

TEST_F(RptCategories, WritesStayInMemory) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("B", "B", "2") + "</RptCategories>");
  TXMLCategoryType added = doc->Add();
  added.SetID("C");
  added.SetOrder(7);
  TXMLCategoryType first = doc->Insert(0);
  first.SetID("A");
  ASSERT_EQ(doc->GetCount(), 3);
  EXPECT_EQ(doc->Category(0).GetID(), "A");
  EXPECT_EQ(doc->Category(2).GetOrder(), 7);
  doc->Delete(0);
  EXPECT_EQ(doc->Category(0).GetID(), "B");
  EXPECT_EQ(LeerFichero(folder.str() + "/categorias.xml").find("<ID>C</ID>"), std::string::npos);
  doc->Clear();
  EXPECT_EQ(doc->GetCount(), 0);
}

}  // namespace
