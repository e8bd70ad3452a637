/*
 * Tests the report category catalogue kept as XML: order and look-up of items, reading and writing
 * of nodes, and XSLT transforms into text or into another document. Tests write a file into the
 * fixture's temporary folder and load it with LoadCurrentCategories, which also makes it the
 * process-wide document that FindCategory searches. Node and category objects are handles on a
 * shared document, so a change made through one shows through another. Bad values, files that do
 * not parse and failed transforms are expected as RptCategoriesError, and an index past the end as
 * std::out_of_range.
 */
#include "reports/rpt_categories.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "report_fixtures.h"
#include "support/leer_fichero.h"

namespace {

using testing_support::LeerFichero;

// Values are inserted without escaping, so they must already be valid XML text. The icon name
// comes from the description: "Ventas" gives "Ventas.png".
std::string CategoryXml(const std::string& id, const std::string& description, const std::string& order,
                        const std::string& color = "clRed") {
  return "<Category><ID>" + id + "</ID><Description>" + description + "</Description><Order>" + order +
         "</Order><Icon>" + description + ".png</Icon><Color>" + color + "</Color></Category>";
}

// Loads the document as the catalogue does: it becomes the current one.
IXMLRptCategoriesType LoadCurrentCategories(const report_fixtures::DataFolder& folder, const std::string& body) {
  const std::string path = folder.str() + "/categorias.xml";
  report_fixtures::WriteText(path, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + body);
  // If loading throws, the assignment is not reached and the earlier document stays current.
  CurrentRptCategories() = LoadRptCategories(path);
  return CurrentRptCategories();
}

class RptCategories : public ::testing::Test {
 protected:
  // The current document outlives a test unless it is reset; left in place, it would break the
  // check below that nothing is found before a load.
  void TearDown() override { CurrentRptCategories().reset(); }
  report_fixtures::DataFolder folder;
};

TEST_F(RptCategories, ItemsKeepDocumentOrderAndTheirValues) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories>" + CategoryXml("C", "Compras", "3") + CategoryXml("V", "Ventas", "1", "$000000FF") +
                  CategoryXml("S", "Stock", "2") + "</RptCategories>");
  ASSERT_EQ(doc->GetCount(), 3);
  // Order is only a stored value: 3, 1, 2 come back as written, so loading does not sort the
  // items.
  EXPECT_EQ(doc->Category(0).GetOrder(), 3);
  EXPECT_EQ(doc->Category(1).GetOrder(), 1);
  EXPECT_EQ(doc->Category(2).GetOrder(), 2);
  const TXMLCategoryType v = doc->Category(1);
  EXPECT_EQ(v.GetID(), "V");
  EXPECT_EQ(v.GetDescription(), "Ventas");
  EXPECT_EQ(v.GetIcon(), "Ventas.png");
  EXPECT_EQ(v.GetColor(), "$000000FF");
  // With three items the valid indexes are 0 to 2, so 3 is the first one outside.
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
  // Two items share the ID "Ventas" and the earlier one wins. A difference in case or a trailing
  // space is enough to miss, and an empty key matches none of these items.
  const Case cases[] = {
      {"Ventas", "Primera"}, {"VENTAS", nullptr}, {"Ventas ", nullptr}, {"Caja", "Caja"}, {"", nullptr},
  };
  for (const Case& c : cases) {
    const auto found = FindCategory(c.key);
    if (c.description) {
      // ASSERT leaves the test here when nothing is found, before the next line dereferences the
      // result.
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
  // A root with another name loads without an error, but the Category inside it is neither counted
  // nor found.
  EXPECT_EQ(LoadCurrentCategories(folder, "<Otro>" + CategoryXml("Ventas", "V", "1") + "</Otro>")->GetCount(), 0);
  EXPECT_FALSE(FindCategory("Ventas"));
}

TEST_F(RptCategories, BadValuesFailWhenRead) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories>" + CategoryXml("V", "Ventas", "x") +
                  "<Category><ID>E</ID><Description></Description></Category></RptCategories>");
  // Values are checked when they are read, not on loading: the Order "x" throws only from
  // GetOrder, and the ID of the same item can still be read.
  EXPECT_THROW(doc->Category(0).GetOrder(), RptCategoriesError);
  EXPECT_EQ(doc->Category(0).GetID(), "V");
  EXPECT_THROW(doc->Category(1).GetDescription(), RptCategoriesError) << "empty element";
  EXPECT_THROW(doc->Category(1).GetIcon(), RptCategoriesError) << "missing element";
}

TEST_F(RptCategories, AFileThatDoesNotParseLeavesTheCurrentDocument) {
  IXMLRptCategoriesType before = LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("V", "Ventas", "1") + "</RptCategories>");
  const std::string bad = folder.str() + "/roto.xml";
  report_fixtures::WriteText(bad, "<RptCategories><Category>");
  // Text that does not parse and a file that does not exist are reported with the same exception
  // type.
  EXPECT_THROW(LoadRptCategories(bad), RptCategoriesError);
  EXPECT_THROW(LoadRptCategories(folder.str() + "/no-existe.xml"), RptCategoriesError);
  // This compares the document pointers, so it must be the very same document and not an equal one
  // loaded again.
  EXPECT_EQ(CurrentRptCategories(), before);
  EXPECT_TRUE(FindCategory("V"));
}

TEST_F(RptCategories, WritesStayInMemory) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("B", "B", "2") + "</RptCategories>");
  // Add puts the new item at the end and Insert(0) puts one in front, so B becomes B, C and then
  // A, B, C. That is why index 2 below has the Order 7 given to C.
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
  // C exists in the document in memory, but the file on disk still holds only what was loaded.
  EXPECT_EQ(LeerFichero(folder.str() + "/categorias.xml").find("<ID>C</ID>"), std::string::npos);
  doc->Clear();
  EXPECT_EQ(doc->GetCount(), 0);
}

TEST_F(RptCategories, RemovingAnItemTakesItOutWhereverItIs) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories>" + CategoryXml("A", "A", "1") + CategoryXml("B", "B", "2") + CategoryXml("C", "C", "3") +
                  "</RptCategories>");
  const TXMLCategoryType b = doc->Category(1);
  // Remove returns the index the item had, here 1, and C moves down into its place. The handle can
  // still be passed in afterwards, and then gives -1.
  EXPECT_EQ(doc->Remove(b), 1);
  ASSERT_EQ(doc->GetCount(), 2);
  EXPECT_EQ(doc->Category(1).GetID(), "C");
  EXPECT_EQ(doc->Remove(b), -1) << "an item already taken out";
  EXPECT_FALSE(FindCategory("B"));

  IXMLRptCategoriesType other = LoadCurrentCategories(folder, "<RptCategories>" + CategoryXml("A", "A", "1") + "</RptCategories>");
  // Both documents have an item with ID "A" and the same values, so Remove has to go by the node
  // itself and not by its content. Loading the second document made it current, but doc still
  // holds the first.
  EXPECT_EQ(doc->Remove(other->Category(0)), -1) << "an item of another document";
  EXPECT_EQ(doc->GetCount(), 2);
  EXPECT_EQ(doc->GetNode(0).GetNodeName(), "Category");
  ASSERT_NE(doc->Category(0).GetCollection(), nullptr);
  EXPECT_EQ(doc->Category(0).GetCollection()->GetCount(), 2);
}

TEST_F(RptCategories, NodesReadAndWriteAsTheDocumentModelDoes) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(
      folder, "<RptCategories xmlns:p=\"urn:pelkor\" version=\"2\">" + CategoryXml("A", "Ventas", "1") +
                  "<!-- nota --><p:Extra p:peso=\"5\">x</p:Extra></RptCategories>");
  EXPECT_EQ(doc->GetNodeName(), "RptCategories");
  EXPECT_EQ(doc->GetNodeType(), TNodeType::ntElement);
  EXPECT_TRUE(doc->HasAttribute("version"));
  EXPECT_EQ(doc->GetAttribute("version"), "2");
  // An absent attribute reads as empty text, whereas an absent child element throws in
  // BadValuesFailWhenRead.
  EXPECT_EQ(doc->GetAttribute("missing"), "");
  // The namespace declaration counts as an attribute: xmlns:p and version make two.
  EXPECT_EQ(doc->GetAttributeNodes().size(), 2u);
  const std::vector<TXMLNode> children = doc->GetChildNodes();
  // The category, the comment and p:Extra are all child nodes, though GetCount would count only
  // the category.
  ASSERT_EQ(children.size(), 3u);
  EXPECT_EQ(children[1].GetNodeType(), TNodeType::ntComment);
  EXPECT_EQ(children[1].GetNodeValue(), " nota ");

  const TXMLNode extra = children[2];
  EXPECT_EQ(extra.GetPrefix(), "p");
  EXPECT_EQ(extra.GetLocalName(), "Extra");
  EXPECT_EQ(extra.GetNamespaceURI(), "urn:pelkor");
  // The look-up goes by local name and namespace URI, so the caller need not know that the
  // document uses the prefix p.
  EXPECT_TRUE(extra.HasAttribute("peso", "urn:pelkor"));
  EXPECT_EQ(extra.GetAttributeNS("peso", "urn:pelkor"), "5");
  EXPECT_EQ(extra.FindNamespaceDecl("urn:pelkor")->first, "xmlns:p");
  EXPECT_TRUE(extra.GetIsTextElement());
  EXPECT_EQ(extra.GetText(), "x");
  EXPECT_EQ(extra.PreviousSibling()->GetNodeType(), TNodeType::ntComment);
  EXPECT_FALSE(extra.NextSibling());
  EXPECT_EQ(extra.GetParentNode()->GetNodeName(), "RptCategories");
  EXPECT_EQ(extra.GetXML(), "<p:Extra p:peso=\"5\">x</p:Extra>");

  TXMLCategoryType a = doc->Category(0);
  EXPECT_EQ(a.GetChildValue("Description"), "Ventas");
  EXPECT_THROW(a.GetText(), RptCategoriesError) << "a category holds elements, not one text";
  a.SetChildValue("Description", "Ventas día");
  EXPECT_EQ(a.GetDescription(), "Ventas día");
  a.SetAttribute("activa", "S");
  EXPECT_EQ(a.GetAttribute("activa"), "S");

  // The root already declares this namespace under p, so the prefix in the name fits a declaration
  // in scope.
  TXMLNode added = doc->AddChild("p:Nota", "urn:pelkor");
  EXPECT_EQ(added.GetNodeName(), "p:Nota");
  // No prefix and a namespace not declared above: the element gets an xmlns declaration of its
  // own, seen in the XML below.
  TXMLNode own = doc->AddChild("Otra", "urn:otra");
  EXPECT_EQ(own.GetNamespaceURI(), "urn:otra");
  // The name is given without a prefix; p is taken from the declaration on the root, which makes
  // the attribute p:clave.
  own.SetAttributeNS("clave", "urn:pelkor", "1");
  EXPECT_EQ(own.GetAttribute("p:clave"), "1");
  own.SetText("uno");
  // Adding a child keeps the text already there, so the element ends with mixed content: "uno" and
  // then b.
  own.AddChild("b").SetText("dos");
  EXPECT_EQ(own.GetXML(), "<Otra xmlns=\"urn:otra\" p:clave=\"1\">uno<b>dos</b></Otra>");

  // The clone is made before the ID changes to Z, so it must still say A. With false, only the
  // element is copied, without its children.
  const TXMLNode copy = a.CloneNode(true);
  a.SetChildValue("ID", "Z");
  EXPECT_EQ(copy.GetChildValue("ID"), "A") << "a clone is a copy, not the node";
  EXPECT_FALSE(a.CloneNode(false).GetHasChildNodes());

  a.SetReadOnly(true);
  EXPECT_TRUE(a.GetReadOnly());
  EXPECT_THROW(a.SetID("Q"), RptCategoriesError);
  EXPECT_TRUE(doc->Category(0).GetReadOnly()) << "the mark belongs to the node, not to one handle of it";
  // The mark has to be lifted before the next write, which would otherwise throw as the one above
  // did.
  a.SetReadOnly(false);
  a.SetID("Q");
  EXPECT_EQ(doc->Category(0).GetID(), "Q");
}

TEST_F(RptCategories, NormalizingJoinsTextsAndDropsEmptyOnes) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, "<RptCategories><Nota>a</Nota></RptCategories>");
  TXMLNode nota = doc->GetChildNodes()[0];
  // Goes to the pugixml node directly to make adjacent and empty text nodes, which parsing this
  // file would not give.
  pugi::xml_node dom = nota.GetDOMNode();
  dom.append_child(pugi::node_pcdata).set_value("b");
  dom.append_child(pugi::node_pcdata).set_value("");
  dom.append_child(pugi::node_element).set_name("x");
  dom.append_child(pugi::node_pcdata).set_value("");
  doc->Normalize();
  // The children "a", "b", "", x, "" become two: the text "ab" and the element x.
  ASSERT_EQ(nota.GetChildNodes().size(), 2u);
  EXPECT_EQ(nota.GetChildNodes()[0].GetNodeValue(), "ab");
}

}  // namespace

namespace {

// A style sheet held in a document of its own: its root element.
TXMLNode StyleSheet(const std::string& xml) {
  auto doc = std::make_shared<XMLCategoriesDocument>();
  // EXPECT and not ASSERT, since ASSERT returns without a value and this function must return one.
  // The returned node is given the shared pointer, as the local one ends here.
  EXPECT_TRUE(doc->Dom.load_string(xml.c_str())) << xml;
  return TXMLNode(doc, doc->Dom.document_element());
}

// The body goes in as markup, so quotes and signs such as > must already be escaped where XML
// needs it. An empty output leaves the output method to the XSLT defaults.
std::string Xsl(const std::string& body, const std::string& output = "<xsl:output method=\"text\"/>") {
  return "<xsl:stylesheet version=\"1.0\" xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\">" + output + body +
         "</xsl:stylesheet>";
}

// Document order is A, B, C with Orders 3, 1, 2, so a sort by Order gives B, C, A and cannot be
// confused with no sort at all.
const std::string kThreeCategories =
    "<RptCategories>" + CategoryXml("A", "Ventas", "3") + CategoryXml("B", "Caja", "1") +
    CategoryXml("C", "Cocina", "2") + "</RptCategories>";

// The category buttons in their order, as a text.
const std::string kButtons = Xsl(
    "<xsl:template match=\"/RptCategories\"><xsl:for-each select=\"Category\">"
    "<xsl:sort select=\"Order\" data-type=\"number\"/><xsl:value-of select=\"concat(ID, '=', Description, ';')\"/>"
    "</xsl:for-each></xsl:template>"
    "<xsl:template match=\"/Category\"><xsl:value-of select=\"concat('sola:', ID)\"/></xsl:template>");

}  // namespace

TEST_F(RptCategories, ANodeTransformsToText) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, kThreeCategories);
  std::string text;
  doc->TransformNode(StyleSheet(kButtons), text);
  EXPECT_EQ(text, "B=Caja;C=Cocina;A=Ventas;");
  // A node is the source on its own: one category is the root of what the style sheet sees.
  doc->Category(1).TransformNode(StyleSheet(kButtons), text);
  // The template for /Category matches only because the item is the root here; inside the whole
  // document it would be below RptCategories. The earlier text is replaced, not added to.
  EXPECT_EQ(text, "sola:B");

  // The style sheet may be an element of a larger document, its namespace declared above it.
  auto holder = std::make_shared<XMLCategoriesDocument>();
  ASSERT_TRUE(holder->Dom.load_string(
      "<Informes xmlns:xsl=\"http://www.w3.org/1999/XSL/Transform\"><Otro/><xsl:stylesheet version=\"1.0\">"
      "<xsl:output method=\"text\"/><xsl:template match=\"/\"><xsl:value-of select=\"count(//Category)\"/>"
      "</xsl:template></xsl:stylesheet></Informes>"));
  // last_child is the style sheet, which comes after Otro. The xsl prefix is declared only on
  // Informes, so the transform has to take that declaration along with the element.
  doc->TransformNode(TXMLNode(holder, holder->Dom.document_element().last_child()), text);
  EXPECT_EQ(text, "3");

  // XML as the style sheet's output says, the text as it was.
  doc->Category(2).TransformNode(
      StyleSheet(Xsl("<xsl:template match=\"/\"><Boton texto=\"{Category/Description} año\"/></xsl:template>",
                     "<xsl:output method=\"xml\" encoding=\"UTF-8\"/>")),
      text);
  // Index 2 is Cocina. The ñ stays a plain UTF-8 character, not a numeric reference, and the XML
  // declaration and final line break are part of the text.
  EXPECT_EQ(text, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Boton texto=\"Cocina año\"/>\n");
}

TEST_F(RptCategories, ANodeTransformsToADocument) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, kThreeCategories);
  const std::string before = doc->GetXML();
  auto sorted = std::make_shared<XMLCategoriesDocument>();
  ASSERT_TRUE(sorted->Dom.load_string("<Viejo/>"));
  // Read-only marks are kept by node address. One left over from the old root could fall on a new
  // node placed at the same address, so the result is checked below to be writable.
  sorted->ReadOnlyNodes.insert(sorted->Dom.document_element().internal_object());
  doc->TransformNode(
      StyleSheet(Xsl("<xsl:template match=\"/RptCategories\"><RptCategories><xsl:comment>ordenadas</xsl:comment>"
                     "<xsl:for-each select=\"Category\"><xsl:sort select=\"Order\" data-type=\"number\"/>"
                     "<xsl:copy-of select=\".\"/></xsl:for-each></RptCategories></xsl:template>",
                     "")),
      *sorted);
  // What the document held before is gone; the result reads as a category file.
  TXMLRptCategoriesType result(sorted);
  // The result also holds a comment as its first child, which GetChildNodes shows but GetCount
  // leaves out. Sorted by Order, the items are B (1), C (2) and A (3).
  ASSERT_EQ(result.GetCount(), 3);
  EXPECT_EQ(result.Category(0).GetID(), "B");
  EXPECT_EQ(result.Category(1).GetDescription(), "Cocina");
  EXPECT_EQ(result.Category(2).GetOrder(), 3);
  EXPECT_EQ(result.GetChildNodes()[0].GetNodeType(), TNodeType::ntComment);
  EXPECT_FALSE(result.GetReadOnly());
  EXPECT_EQ(doc->GetXML(), before) << "the source stays as it was";

  // Elements in a namespace keep it.
  auto named = std::make_shared<XMLCategoriesDocument>();
  doc->Category(0).TransformNode(
      StyleSheet(Xsl("<xsl:template match=\"/\"><p:Lista xmlns:p=\"urn:pelkor\"><p:Boton p:id=\"{Category/ID}\"/>"
                     "</p:Lista></xsl:template>",
                     "")),
      *named);
  // This document started empty, so its root and the namespace declaration come wholly from the
  // transform.
  const TXMLNode lista(named, named->Dom.document_element());
  EXPECT_EQ(lista.GetNodeName(), "p:Lista");
  EXPECT_EQ(lista.GetNamespaceURI(), "urn:pelkor");
  EXPECT_EQ(lista.GetChildNodes()[0].GetAttributeNS("id", "urn:pelkor"), "A");
}

// What the processor says is kept per transform and bounded: a style sheet that talks in a loop
// cannot grow it, and transforms on two threads never hear each other.
TEST_F(RptCategories, TransformMessagesAreBoundedAndKeptApartOnTwoThreads) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, kThreeCategories);
  // The template calls itself with n counting down from 5000, sending 23 characters each time.
  // Even 500 of those messages would be 11,500 characters, more than the limit checked below. The
  // terminating message makes a run that gets to the end fail too, so the kept text arrives in the
  // exception.
  const std::string talker = Xsl(
      "<xsl:template match=\"/\"><xsl:call-template name=\"habla\"><xsl:with-param name=\"n\" select=\"5000\"/>"
      "</xsl:call-template><xsl:message terminate=\"yes\">fin</xsl:message></xsl:template>"
      "<xsl:template name=\"habla\"><xsl:param name=\"n\"/><xsl:if test=\"$n &gt; 0\">"
      "<xsl:message>ruido ruido ruido ruido</xsl:message><xsl:call-template name=\"habla\">"
      "<xsl:with-param name=\"n\" select=\"$n - 1\"/></xsl:call-template></xsl:if></xsl:template>");
  std::string text;
  try {
    doc->TransformNode(StyleSheet(talker), text);
    ADD_FAILURE() << "no error";
  } catch (const RptCategoriesError& e) {
    const std::string said = e.what();
    EXPECT_NE(said.find("ruido"), std::string::npos) << said.substr(0, 200);
    EXPECT_LT(said.size(), 10'000u);
  }

  // Each thread uses its own word in a broken pattern, and the error should name that word. An
  // error without it counts as missing, and one with the other thread's word counts as foreign.
  // The counters are atomic because both threads add to them.
  auto run = [&](const std::string& word, std::atomic<int>& foreign, std::atomic<int>& missing) {
    // A pattern that does not compile: the compiler names it through its one sink.
    const std::string sheet = Xsl("<xsl:template match=\"" + word + "[\"/>");
    for (int i = 0; i < 3000; ++i) {
      std::string out;
      try {
        doc->TransformNode(StyleSheet(sheet), out);
      } catch (const RptCategoriesError& e) {
        const std::string said = e.what();
        if (said.find(word) == std::string::npos) ++missing;
        if (said.find(word == "primera" ? "segunda" : "primera") != std::string::npos) ++foreign;
      }
    }
  };
  std::atomic<int> foreign{0}, missing{0};
  std::thread one([&] { run("primera", foreign, missing); });
  std::thread two([&] { run("segunda", foreign, missing); });
  // Both threads hold references to doc and the counters, so they must end before the totals are
  // read and before this scope is left.
  one.join();
  two.join();
  EXPECT_EQ(foreign.load(), 0);
  EXPECT_EQ(missing.load(), 0);
}

TEST_F(RptCategories, ATransformThatFailsSaysWhyAndNoTransformReachesAFile) {
  IXMLRptCategoriesType doc = LoadCurrentCategories(folder, kThreeCategories);
  // Serves as the target of every failing case in turn, so its old content must outlast all of
  // them.
  auto untouched = std::make_shared<XMLCategoriesDocument>();
  ASSERT_TRUE(untouched->Dom.load_string("<Viejo/>"));
  struct Case {
    const char* what;
    std::string sheet;
    const char* message;
  } cases[] = {
      {"an XPath that does not compile",
       Xsl("<xsl:template match=\"/\"><xsl:value-of select=\"Category[\"/></xsl:template>"),
       "La hoja de estilo no es válida: "},
      {"no style sheet", "<Nada/>", "La hoja de estilo no es válida: "},
      {"a transform that stops itself",
       Xsl("<xsl:template match=\"/\"><xsl:message terminate=\"yes\">sin categorías</xsl:message></xsl:template>"),
       "La transformación ha fallado: "},
  };
  for (const Case& c : cases) {
    // The text starts with a known value to show that a failed transform leaves its output alone
    // and does not empty it.
    std::string text = "antes";
    try {
      doc->TransformNode(StyleSheet(c.sheet), text);
      ADD_FAILURE() << c.what << ": no error";
    } catch (const RptCategoriesError& e) {
      // rfind with position 0 tests only the start of the message. The first two cases fail while
      // the style sheet is compiled and the third while it runs, and each stage has its own
      // prefix.
      EXPECT_EQ(std::string(e.what()).rfind(c.message, 0), 0u) << c.what << ": " << e.what();
    }
    EXPECT_EQ(text, "antes") << c.what;
    EXPECT_THROW(doc->TransformNode(StyleSheet(c.sheet), *untouched), RptCategoriesError) << c.what;
    EXPECT_EQ(TXMLNode(untouched, untouched->Dom.document_element()).GetXML(), "<Viejo/>") << c.what;
  }

  // Neither a file to read nor one to write is within a style sheet's reach.
  const std::string secret = folder.str() + "/secreto.xml";
  report_fixtures::WriteText(secret, "<s>clave</s>");
  const std::string written = folder.str() + "/escrito.txt";
  const std::string reach = Xsl("<xsl:template match=\"/\"><xsl:value-of select=\"document('file://" + secret +
                                "')/s\"/><xsl:document href=\"" + written +
                                "\" method=\"text\">fuera</xsl:document></xsl:template>");
  std::string text;
  try {
    doc->TransformNode(StyleSheet(reach), text);
  } catch (const RptCategoriesError&) {
    // Refused reads and writes end the transform with an error.
  }
  // These checks hold whether or not the transform threw: the content of the file must not appear
  // in the result, and the output file must not have been created.
  EXPECT_EQ(text.find("clave"), std::string::npos);
  EXPECT_FALSE(std::filesystem::exists(written));
}
