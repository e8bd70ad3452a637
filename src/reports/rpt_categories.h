// The report-category file ("categorias.xml" in the report folder): for each category key that
// reports carry as their summary "Subject", the caption, place in the order, icon and colour of
// its button.
//
//   <RptCategories>
//     <Category><ID>VENTAS</ID><Description>Ventas</Description><Order>1</Order>
//               <Icon>ventas.png</Icon><Color>clRed</Color></Category>
//   </RptCategories>
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include <pugixml.hpp>

// A file that cannot be read or parsed, or a category value that is missing, empty or (for
// "Order") not an integer.
class RptCategoriesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// One "Category" element. Keeps its document alive.
class TXMLCategoryType {
 public:
  TXMLCategoryType(std::shared_ptr<pugi::xml_document> doc, pugi::xml_node node)
      : Doc(std::move(doc)), Node(node) {}

  // The text of the first child of that name. Throws RptCategoriesError when it is missing or empty.
  std::string GetID() const { return Value("ID"); }
  std::string GetDescription() const { return Value("Description"); }
  int GetOrder() const;
  std::string GetIcon() const { return Value("Icon"); }
  std::string GetColor() const { return Value("Color"); }

  // Set the element's text, creating the element when absent (in memory only).
  void SetID(const std::string& v) { SetValue("ID", v); }
  void SetDescription(const std::string& v) { SetValue("Description", v); }
  void SetOrder(int v) { SetValue("Order", std::to_string(v)); }
  void SetIcon(const std::string& v) { SetValue("Icon", v); }
  void SetColor(const std::string& v) { SetValue("Color", v); }

 private:
  std::string Value(const char* name) const;
  void SetValue(const char* name, const std::string& value);
  std::shared_ptr<pugi::xml_document> Doc;
  pugi::xml_node Node;
};

// The root "RptCategories" and its "Category" items in document order. A document whose root
// has another name holds no items.
class TXMLRptCategoriesType {
 public:
  explicit TXMLRptCategoriesType(std::shared_ptr<pugi::xml_document> doc);

  int GetCount() const;
  TXMLCategoryType Category(int index) const;  // throws std::out_of_range
  TXMLCategoryType Add();
  TXMLCategoryType Insert(int index);
  void Clear();
  void Delete(int index);

 private:
  pugi::xml_node ItemNode(int index) const;
  std::shared_ptr<pugi::xml_document> Doc;
  pugi::xml_node Root;
};

using IXMLRptCategoriesType = std::shared_ptr<TXMLRptCategoriesType>;

// Reads and parses the file. Throws RptCategoriesError naming the file and the parse error.
IXMLRptCategoriesType LoadRptCategories(const std::string& fileName);

// The category document loaded last by any catalogue (empty at start). Every look-up goes
// through it. User-interface thread only.
IXMLRptCategoriesType& CurrentRptCategories();

// The first category whose "ID" equals the key exactly (case counts, no trimming); none when no
// document is loaded. The "ID" read may throw RptCategoriesError.
std::optional<TXMLCategoryType> FindCategory(const std::string& key);
