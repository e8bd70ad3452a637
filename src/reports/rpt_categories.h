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
#include <unordered_set>
#include <utility>
#include <vector>

#include <pugixml.hpp>

// A file that cannot be read or parsed, or a category value that is missing, empty or (for
// "Order") not an integer.
class RptCategoriesError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parsed file and the nodes marked read-only in it.
struct XMLCategoriesDocument {
  pugi::xml_document Dom;
  std::unordered_set<const void*> ReadOnlyNodes;
};

// The kinds of node of the document object model.
enum class TNodeType {
  ntReserved, ntElement, ntAttribute, ntText, ntCData, ntEntityRef, ntEntity, ntProcessingInstr,
  ntComment, ntDocument, ntDocType, ntDocFragment, ntNotation
};

class TXMLRptCategoriesType;

// One node of a category document: what the binding's classes share of the document object
// model. Keeps its document alive. A write to a node marked read-only throws RptCategoriesError.
class TXMLNode {
 public:
  TXMLNode(std::shared_ptr<XMLCategoriesDocument> doc, pugi::xml_node node) : Doc(std::move(doc)), Node(node) {}

  // Reading.
  bool HasAttribute(const std::string& name) const;
  bool HasAttribute(const std::string& name, const std::string& namespaceURI) const;
  // The attribute's value; empty when absent.
  std::string GetAttribute(const std::string& name) const;
  std::string GetAttributeNS(const std::string& name, const std::string& namespaceURI) const;
  // Name and value of every attribute, in document order.
  std::vector<std::pair<std::string, std::string>> GetAttributeNodes() const;
  std::vector<TXMLNode> GetChildNodes() const;
  // The text of the first child element of that name; empty when absent.
  std::string GetChildValue(const std::string& name) const;
  pugi::xml_node GetDOMNode() const { return Node; }
  bool GetHasChildNodes() const;
  // An element whose only child is one text or character-data node.
  bool GetIsTextElement() const;
  std::string GetNodeName() const;
  std::string GetLocalName() const;
  std::string GetPrefix() const;
  // The namespace the node's prefix stands for where it is used; empty for none.
  std::string GetNamespaceURI() const;
  TNodeType GetNodeType() const;
  // A text element's text, or the value of a text, comment or other non-element node. Throws
  // RptCategoriesError for an element that holds more than one text.
  std::string GetNodeValue() const;
  const pugi::xml_document& GetOwnerDocument() const { return Doc->Dom; }
  std::optional<TXMLNode> GetParentNode() const;
  bool GetReadOnly() const;
  // The element's text: empty without children; throws RptCategoriesError when it holds more
  // than one text.
  std::string GetText() const;
  // The node written as XML.
  std::string GetXML() const;
  std::optional<TXMLNode> NextSibling() const;
  std::optional<TXMLNode> PreviousSibling() const;
  // The namespace a prefix (or the prefix of a "prefix:name" tag) stands for, looking up from
  // this node; empty when none is declared.
  std::string FindNamespaceURI(const std::string& tagOrPrefix) const;
  // The declaring attribute ("xmlns" or "xmlns:prefix") of the nearest declaration of the
  // namespace, looking up from this node; none when it is not declared.
  std::optional<std::pair<std::string, std::string>> FindNamespaceDecl(const std::string& namespaceURI) const;

  // Writing (in memory only).
  void SetAttribute(const std::string& name, const std::string& value);
  void SetAttributeNS(const std::string& name, const std::string& namespaceURI, const std::string& value);
  void SetChildValue(const std::string& name, const std::string& value);
  void SetNodeValue(const std::string& value);
  void SetReadOnly(bool readOnly);
  void SetText(const std::string& value);
  TXMLNode AddChild(const std::string& tagName);
  // A child in that namespace, under the prefix declared for it, or declaring it on the child.
  TXMLNode AddChild(const std::string& tagName, const std::string& namespaceURI);
  // Declares a namespace on this element ("xmlns" for an empty prefix).
  void DeclareNamespace(const std::string& prefix, const std::string& uri);
  // A copy of the node (with its descendants when `deep`) in a document of its own.
  TXMLNode CloneNode(bool deep) const;
  // Joins neighbouring texts and drops empty ones, in the whole subtree.
  void Normalize();
  // The nodes are the document's own: there is nothing kept apart to read again.
  void Resync() {}

  // Runs the XSLT style sheet `stylesheet` (a style-sheet document, its "xsl:stylesheet" element,
  // or a literal result element) on this node: the node and its descendants are the source
  // document, with the namespaces declared above the node. The first form gives the result as
  // the style sheet's xsl:output writes it; the second puts the result tree in `output` in place
  // of what it held. A transform reads no file or network resource and writes none. Throws
  // RptCategoriesError with the processor's message when the style sheet does not compile or the
  // transform fails.
  void TransformNode(const TXMLNode& stylesheet, std::string& output) const;
  void TransformNode(const TXMLNode& stylesheet, XMLCategoriesDocument& output) const;

 protected:
  void CheckWritable() const;
  std::shared_ptr<XMLCategoriesDocument> Doc;
  pugi::xml_node Node;
};

// One "Category" element.
class TXMLCategoryType : public TXMLNode {
 public:
  using TXMLNode::TXMLNode;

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

  // The collection this category is an item of; none when it is not in one.
  std::shared_ptr<TXMLRptCategoriesType> GetCollection() const;
  bool operator==(const TXMLCategoryType& other) const { return Node == other.Node; }

 private:
  friend class TXMLRptCategoriesType;
  std::string Value(const char* name) const;
  void SetValue(const char* name, const std::string& value);
};

// The root "RptCategories" and its "Category" items in document order. A document whose root
// has another name holds no items.
class TXMLRptCategoriesType : public TXMLNode {
 public:
  explicit TXMLRptCategoriesType(std::shared_ptr<XMLCategoriesDocument> doc);

  int GetCount() const;
  TXMLCategoryType Category(int index) const;  // throws std::out_of_range
  TXMLNode GetNode(int index) const { return Category(index); }
  TXMLCategoryType Add();
  TXMLCategoryType Insert(int index);
  void Clear();
  void Delete(int index);
  // Takes the item out of the collection; its former index, -1 when it is not an item of it.
  int Remove(const TXMLCategoryType& item);

 private:
  pugi::xml_node ItemNode(int index) const;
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
