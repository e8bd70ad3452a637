#include "reports/rpt_categories.h"

#include "platform/text.h"

namespace {
constexpr const char* kCategoryTag = "Category";
}

std::string TXMLCategoryType::Value(const char* name) const {
  const std::string value = Node.child(name).text().as_string();
  if (value.empty()) throw RptCategoriesError(std::string("Valor vacío en el elemento ") + name + " de la categoría");
  return value;
}

void TXMLCategoryType::SetValue(const char* name, const std::string& value) {
  pugi::xml_node child = Node.child(name);
  if (!child) child = Node.append_child(name);
  child.text().set(value.c_str());
}

int TXMLCategoryType::GetOrder() const {
  const std::string value = Value("Order");
  const auto order = text::ParseInteger<int>(value, text::NumberRules{text::Blanks::Space, true});
  if (!order) throw RptCategoriesError("'" + value + "' no es un valor entero válido");
  return *order;
}

TXMLRptCategoriesType::TXMLRptCategoriesType(std::shared_ptr<pugi::xml_document> doc) : Doc(std::move(doc)) {
  pugi::xml_node root = Doc->document_element();
  if (std::string(root.name()) == "RptCategories") Root = root;
}

int TXMLRptCategoriesType::GetCount() const {
  int count = 0;
  for (pugi::xml_node n = Root.child(kCategoryTag); n; n = n.next_sibling(kCategoryTag)) ++count;
  return count;
}

pugi::xml_node TXMLRptCategoriesType::ItemNode(int index) const {
  int i = 0;
  for (pugi::xml_node n = Root.child(kCategoryTag); n; n = n.next_sibling(kCategoryTag), ++i)
    if (i == index) return n;
  throw std::out_of_range("Índice de categoría fuera de rango: " + std::to_string(index));
}

TXMLCategoryType TXMLRptCategoriesType::Category(int index) const { return {Doc, ItemNode(index)}; }

TXMLCategoryType TXMLRptCategoriesType::Add() {
  if (!Root) throw RptCategoriesError("El fichero de categorías no tiene raíz RptCategories");
  return {Doc, Root.append_child(kCategoryTag)};
}

TXMLCategoryType TXMLRptCategoriesType::Insert(int index) {
  if (!Root) throw RptCategoriesError("El fichero de categorías no tiene raíz RptCategories");
  if (index >= GetCount()) return Add();
  return {Doc, Root.insert_child_before(kCategoryTag, ItemNode(index))};
}

void TXMLRptCategoriesType::Clear() {
  while (pugi::xml_node n = Root.child(kCategoryTag)) Root.remove_child(n);
}

void TXMLRptCategoriesType::Delete(int index) { Root.remove_child(ItemNode(index)); }

IXMLRptCategoriesType LoadRptCategories(const std::string& fileName) {
  auto doc = std::make_shared<pugi::xml_document>();
  const pugi::xml_parse_result result = doc->load_file(fileName.c_str());
  if (!result)
    throw RptCategoriesError(fileName + ": " + result.description() + " (posición " +
                             std::to_string(result.offset) + ")");
  return std::make_shared<TXMLRptCategoriesType>(std::move(doc));
}

IXMLRptCategoriesType& CurrentRptCategories() {
  static IXMLRptCategoriesType current;
  return current;
}

std::optional<TXMLCategoryType> FindCategory(const std::string& key) {
  const IXMLRptCategoriesType& doc = CurrentRptCategories();
  if (!doc) return std::nullopt;
  const int count = doc->GetCount();
  for (int i = 0; i < count; ++i) {
    TXMLCategoryType category = doc->Category(i);
    if (category.GetID() == key) return category;
  }
  return std::nullopt;
}
