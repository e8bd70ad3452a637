/*
 * Binds a pugixml tree to handle objects and runs XSLT on its nodes through libxslt. A handle is a
 * shared document plus a node of it, so handles to the same node see each other's writes and its
 * read-only mark. The collection finds its items by walking the root's children anew, and an item
 * reads and writes its own child elements. A transform turns nodes into libxml documents, runs the
 * sheet, and either writes the result out or copies it back as pugixml nodes. Look-ups by key use
 * one process-wide current document, empty until a caller assigns it.
 */
#include "reports/rpt_categories.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxslt/security.h>
#include <libxslt/transform.h>
#include <libxslt/xsltInternals.h>
#include <libxslt/xsltutils.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>
#include <mutex>
#include <sstream>
#include <string_view>

#include "platform/text.h"

namespace {

constexpr const char* kCategoryTag = "Category";

// The part before the first colon: "a:item" gives "a", and "item" gives an empty prefix, which
// stands for the default namespace in DeclarationName.
std::string PrefixOf(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos ? std::string() : name.substr(0, colon);
}

std::string LocalNameOf(const std::string& name) {
  const size_t colon = name.find(':');
  return colon == std::string::npos ? name : name.substr(colon + 1);
}

std::string DeclarationName(const std::string& prefix) { return prefix.empty() ? "xmlns" : "xmlns:" + prefix; }

bool IsTextKind(pugi::xml_node n) { return n.type() == pugi::node_pcdata || n.type() == pugi::node_cdata; }

// ---- XSLT through libxslt -------------------------------------------------------------------

struct FreeDoc {
  // libxml and libxslt objects have release functions of their own; these deleters free them also
  // when Fail throws halfway through a transform.
  void operator()(xmlDocPtr d) const { xmlFreeDoc(d); }
};
struct FreeStylesheet {
  void operator()(xsltStylesheetPtr s) const { xsltFreeStylesheet(s); }
};
struct FreeContext {
  void operator()(xsltTransformContextPtr c) const { xsltFreeTransformContext(c); }
};
using DocPtr = std::unique_ptr<xmlDoc, FreeDoc>;

// What one transform heard from the parser and the processor: at most kMaxTransformMessages
// bytes of it, so that a style sheet that says a great deal (an xsl:message in a loop) cannot
// grow it without bound.
constexpr size_t kMaxTransformMessages = 8 * 1024;
struct TransformMessages {
  std::string text;
  // Set once the limit is reached; from then on Collect adds nothing, so the cut mark stays the
  // last thing in the text.
  bool cut = false;
};

// The transform running on this thread, where the messages that name none go.
thread_local TransformMessages* tTransformMessages = nullptr;

// `sink`: the transform that was named with the function, or none.
void Collect(void* sink, const char* format, ...) {
  // The transform context passes its own sink; the process-wide and parser hooks pass null and are
  // routed by thread. With neither, the message is dropped.
  TransformMessages* messages = sink ? static_cast<TransformMessages*>(sink) : tTransformMessages;
  if (!messages || messages->cut) return;
  char buffer[1024];
  va_list args;
  va_start(args, format);
  // Cuts a single message to 1023 bytes and a terminator; the limit on the whole text is applied
  // afterwards.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  const std::string_view piece(buffer);
  // With 8000 bytes held and a piece of 500, the sum 8500 exceeds 8192: the first 192 bytes are
  // added, then the mark. The text can therefore end slightly above the limit, by the length of
  // the mark.
  if (messages->text.size() + piece.size() <= kMaxTransformMessages) {
    messages->text += piece;
    return;
  }
  messages->text += piece.substr(0, kMaxTransformMessages - messages->text.size());
  messages->text += " [...]";
  messages->cut = true;
}

// The parser's and the processor's messages go to `messages` while in scope, on this thread
// only. The processor has one sink for the whole process: it is pointed once, for good, at the
// transform of the thread that hears the message, so that transforms on two threads never
// write into each other's messages. The parser keeps its sink per thread.
class CollectMessages {
 public:
  // The previous target is saved before the body replaces it, so that scopes can nest on one
  // thread and the outer one gets its messages back.
  explicit CollectMessages(TransformMessages& messages) : previous_(tTransformMessages) {
    static std::once_flag routed;
    // This hook is a process-wide variable, so it is written once rather than by each transform.
    // The null sink is what makes Collect look up the thread's own target.
    std::call_once(routed, [] { xsltSetGenericErrorFunc(nullptr, Collect); });
    tTransformMessages = &messages;
    xmlSetGenericErrorFunc(nullptr, Collect);
  }
  ~CollectMessages() {
    tTransformMessages = previous_;
    // Only the outermost scope gives the parser its default output back; an inner one leaves the
    // hook in place for the scope around it.
    if (!previous_) xmlSetGenericErrorFunc(nullptr, nullptr);
  }
  CollectMessages(const CollectMessages&) = delete;
  CollectMessages& operator=(const CollectMessages&) = delete;

 private:
  TransformMessages* previous_;
};

// No file or network resource is read or written by a transform, nor by a style sheet's
// imports: the transforms' rights, also the processor's default ones.
xsltSecurityPrefsPtr NothingOutside() {
  // Built on first use and kept for the life of the process, because the library's default rights
  // go on pointing to it.
  static const xsltSecurityPrefsPtr prefs = [] {
    xsltSecurityPrefsPtr p = xsltNewSecurityPrefs();
    for (xsltSecurityOption o : {XSLT_SECPREF_READ_FILE, XSLT_SECPREF_WRITE_FILE, XSLT_SECPREF_CREATE_DIRECTORY,
                                 XSLT_SECPREF_READ_NETWORK, XSLT_SECPREF_WRITE_NETWORK})
      xsltSetSecurityPrefs(p, o, xsltSecurityForbid);
    xsltSetDefaultSecurityPrefs(p);
    return p;
  }();
  return prefs;
}

// An element as a document of its own, with the namespaces declared above it; a document whole.
std::string StandaloneXml(pugi::xml_node node) {
  pugi::xml_document copy;
  if (node.type() == pugi::node_element) {
    // The copy carries the element's own attributes, but not the declarations of its ancestors,
    // which the loop below adds; without them a prefix declared higher up would be unbound when
    // the text is parsed.
    pugi::xml_node root = copy.append_copy(node);
    // The nearest declaration of a prefix is the one in force.
    for (pugi::xml_node above = node.parent(); above; above = above.parent())
      for (pugi::xml_attribute a : above.attributes()) {
        const std::string name = a.name();
        // Walking upwards, the first declaration met wins, as later ones find the attribute
        // already there. If the parent binds "xmlns:a" to one namespace and the grandparent to
        // another, the parent's is kept; one on the element itself beats both.
        if ((name == "xmlns" || name.rfind("xmlns:", 0) == 0) && !root.attribute(name.c_str())) root.append_copy(a);
      }
    node = copy;
  }
  std::ostringstream out;
  node.print(out, "", pugi::format_raw);
  return out.str();
}

// The node as the processor's document: an element or a document parsed from its text, any other
// node the one child of an empty document. Null when the text does not parse.
xmlDocPtr AsProcessorDocument(pugi::xml_node node) {
  if (node.type() == pugi::node_element || node.type() == pugi::node_document) {
    const std::string xml = StandaloneXml(node);
    // The encoding is given because pugixml prints UTF-8 here. XML_PARSE_NOCDATA turns
    // character-data sections into plain text nodes.
    return xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, "UTF-8",
                         XML_PARSE_NONET | XML_PARSE_NOCDATA);
  }
  // A lone text or comment is not a well-formed document that could be parsed, so its node is
  // built directly. Kinds not listed, such as a doctype, leave the document empty.
  xmlDocPtr doc = xmlNewDoc(BAD_CAST "1.0");
  const auto* value = reinterpret_cast<const xmlChar*>(node.value());
  xmlNodePtr only = nullptr;
  switch (node.type()) {
    case pugi::node_pcdata: only = xmlNewDocText(doc, value); break;
    case pugi::node_cdata: only = xmlNewCDataBlock(doc, value, static_cast<int>(std::strlen(node.value()))); break;
    case pugi::node_comment: only = xmlNewDocComment(doc, value); break;
    case pugi::node_pi: only = xmlNewDocPI(doc, reinterpret_cast<const xmlChar*>(node.name()), value); break;
    default: break;
  }
  // The document owns the node from here on and frees it with itself.
  if (only) xmlAddChild(reinterpret_cast<xmlNodePtr>(doc), only);
  return doc;
}

std::string Text(const xmlChar* s) { return s ? reinterpret_cast<const char*>(s) : ""; }

// An element in a default namespace has a namespace without a prefix, and keeps its bare name.
std::string QualifiedName(const xmlNs* ns, const xmlChar* name) {
  return ns && ns->prefix ? Text(ns->prefix) + ":" + Text(name) : Text(name);
}

// The processor's nodes below `from` as children of `to`.
void CopyChildren(xmlNodePtr from, pugi::xml_node to) {
  for (xmlNodePtr n = from->children; n; n = n->next) {
    switch (n->type) {
      case XML_ELEMENT_NODE: {
        pugi::xml_node e = to.append_child(QualifiedName(n->ns, n->name).c_str());
        // libxml keeps namespace declarations apart from the attributes, while pugixml holds them
        // as ordinary attributes; hence two loops filling one list.
        for (xmlNsPtr d = n->nsDef; d; d = d->next)
          e.append_attribute(d->prefix ? ("xmlns:" + Text(d->prefix)).c_str() : "xmlns").set_value(Text(d->href).c_str());
        for (xmlAttrPtr a = n->properties; a; a = a->next) {
          // An attribute's value may be spread over several child nodes; this call joins them into
          // a new string, which has to be released with xmlFree.
          xmlChar* value = xmlNodeGetContent(reinterpret_cast<xmlNodePtr>(a));
          e.append_attribute(QualifiedName(a->ns, a->name).c_str()).set_value(Text(value).c_str());
          xmlFree(value);
        }
        CopyChildren(n, e);
        break;
      }
      case XML_TEXT_NODE: to.append_child(pugi::node_pcdata).set_value(Text(n->content).c_str()); break;
      case XML_CDATA_SECTION_NODE: to.append_child(pugi::node_cdata).set_value(Text(n->content).c_str()); break;
      case XML_COMMENT_NODE: to.append_child(pugi::node_comment).set_value(Text(n->content).c_str()); break;
      case XML_PI_NODE: {
        pugi::xml_node pi = to.append_child(pugi::node_pi);
        pi.set_name(Text(n->name).c_str());
        pi.set_value(Text(n->content).c_str());
        break;
      }
      // Other kinds, such as a document type or an entity reference, are left out of the copy
      // together with what is below them.
      default: break;
    }
  }
}

// One run of a style sheet on a node, and its result.
class Transform {
 public:
  // Does the whole run, so an object that exists holds a usable result; a failure at a step throws
  // with the messages gathered so far. The collector comes first in order to hear the parser as
  // well as the compiler.
  Transform(pugi::xml_node source, pugi::xml_node stylesheet) {
    CollectMessages collect(messages_);
    // Has to precede compiling: imports are loaded while the sheet is compiled, when there is no
    // context yet and the default rights are the ones consulted.
    const xsltSecurityPrefsPtr rights = NothingOutside();
    DocPtr sheet(AsProcessorDocument(stylesheet));
    if (!sheet) Fail("La hoja de estilo no es un documento XML");
    // `sheet` stays the owner until compiling has succeeded, so the failure path frees the
    // document through it.
    style_.reset(xsltParseStylesheetDoc(sheet.get()));
    if (!style_) Fail("La hoja de estilo no es válida");
    sheet.release();  // the compiled style sheet owns it now
    const DocPtr input(AsProcessorDocument(source));
    if (!input) Fail("El nodo no es un documento XML");
    // Declared after `input`, and so freed before it: the context refers to that document.
    const std::unique_ptr<xsltTransformContext, FreeContext> context(xsltNewTransformContext(style_.get(), input.get()));
    if (!context) Fail("No se puede preparar la transformación");
    // The rights and the error sink belong to the context and must be set before the sheet is
    // applied to take effect in the run.
    xsltSetCtxtSecurityPrefs(rights, context.get());
    xsltSetTransformErrorFunc(context.get(), &messages_, Collect);
    result_.reset(xsltApplyStylesheetUser(style_.get(), input.get(), nullptr, nullptr, nullptr, context.get()));
    // A result tree alone does not prove success: the processor can return a partial one after an
    // error, or after an xsl:message with terminate="yes" has stopped it. The state tells those
    // cases apart.
    if (!result_ || context->state == XSLT_STATE_ERROR || context->state == XSLT_STATE_STOPPED)
      Fail("La transformación ha fallado");
  }

  // The result as the style sheet's xsl:output writes it.
  std::string Written() {
    CollectMessages collect(messages_);
    xmlChar* written = nullptr;
    int length = 0;
    if (xsltSaveResultToString(&written, &length, result_.get(), style_.get()) != 0)
      Fail("No se puede escribir el resultado");
    // An empty result may come back as a null pointer with success, and gives an empty string. The
    // length is used instead of a terminator, since xsl:output can choose an encoding with zero
    // bytes, such as UTF-16.
    std::string out = written ? std::string(reinterpret_cast<const char*>(written), static_cast<size_t>(length)) : "";
    xmlFree(written);
    return out;
  }

  // The result tree as a document of ours.
  void CopyTo(pugi::xml_document& out) {
    // CopyChildren writes prefixes as plain text, so each prefix in use needs a declaration in the
    // tree; this adds those that are lacking and must run before the copy.
    if (xmlNodePtr root = xmlDocGetRootElement(result_.get())) xmlReconciliateNs(result_.get(), root);
    CopyChildren(reinterpret_cast<xmlNodePtr>(result_.get()), out);
  }

 private:
  [[noreturn]] void Fail(const std::string& what) const {
    // Adds the collected messages, trimmed, after a colon; with none, the text of `what` stands
    // alone.
    const std::string_view said = text::Trim(messages_.text, text::Blanks::Whitespace);
    throw RptCategoriesError(said.empty() ? what : what + ": " + std::string(said));
  }

  TransformMessages messages_;
  std::unique_ptr<xsltStylesheet, FreeStylesheet> style_;
  DocPtr result_;
};

}  // namespace

// ---- TXMLNode -------------------------------------------------------------------------------

void TXMLNode::CheckWritable() const {
  if (GetReadOnly()) throw RptCategoriesError("Intento de modificar un nodo de sólo lectura: " + GetNodeName());
}

// The mark is kept in the document under the node's identity, so it holds for other handles to the
// same node. It does not extend to descendants: the test looks at this node alone.
bool TXMLNode::GetReadOnly() const { return Doc->ReadOnlyNodes.count(Node.internal_object()) > 0; }

void TXMLNode::SetReadOnly(bool readOnly) {
  if (readOnly) Doc->ReadOnlyNodes.insert(Node.internal_object());
  else Doc->ReadOnlyNodes.erase(Node.internal_object());
}

bool TXMLNode::HasAttribute(const std::string& name) const { return static_cast<bool>(Node.attribute(name.c_str())); }

bool TXMLNode::HasAttribute(const std::string& name, const std::string& namespaceURI) const {
  for (pugi::xml_attribute a : Node.attributes()) {
    const std::string full = a.name();
    // An attribute without a prefix is in no namespace, even where a default one is declared. The
    // last condition keeps it from matching through that default.
    if (LocalNameOf(full) == name && FindNamespaceURI(PrefixOf(full)) == namespaceURI && !PrefixOf(full).empty())
      return true;
  }
  return false;
}

// pugixml returns an empty handle for an absent attribute, and the value of that is an empty
// string; the same holds for the absent child in GetChildValue.
std::string TXMLNode::GetAttribute(const std::string& name) const { return Node.attribute(name.c_str()).value(); }

std::string TXMLNode::GetAttributeNS(const std::string& name, const std::string& namespaceURI) const {
  for (pugi::xml_attribute a : Node.attributes()) {
    const std::string full = a.name();
    if (!PrefixOf(full).empty() && LocalNameOf(full) == name && FindNamespaceURI(PrefixOf(full)) == namespaceURI)
      return a.value();
  }
  return {};
}

std::vector<std::pair<std::string, std::string>> TXMLNode::GetAttributeNodes() const {
  std::vector<std::pair<std::string, std::string>> out;
  for (pugi::xml_attribute a : Node.attributes()) out.emplace_back(a.name(), a.value());
  return out;
}

std::vector<TXMLNode> TXMLNode::GetChildNodes() const {
  std::vector<TXMLNode> out;
  for (pugi::xml_node c : Node.children()) out.emplace_back(Doc, c);
  return out;
}

std::string TXMLNode::GetChildValue(const std::string& name) const { return Node.child(name.c_str()).text().get(); }

bool TXMLNode::GetHasChildNodes() const { return static_cast<bool>(Node.first_child()); }

// Comments count as children: an element with a text and a comment is not a text element, and
// GetText throws for it.
bool TXMLNode::GetIsTextElement() const {
  pugi::xml_node first = Node.first_child();
  return Node.type() == pugi::node_element && first && !first.next_sibling() && IsTextKind(first);
}

std::string TXMLNode::GetNodeName() const {
  switch (Node.type()) {
    case pugi::node_pcdata: return "#text";
    case pugi::node_cdata: return "#cdata-section";
    case pugi::node_comment: return "#comment";
    case pugi::node_document: return "#document";
    default: return Node.name();
  }
}

std::string TXMLNode::GetLocalName() const { return LocalNameOf(GetNodeName()); }

std::string TXMLNode::GetPrefix() const {
  return Node.type() == pugi::node_element ? PrefixOf(Node.name()) : std::string();
}

std::string TXMLNode::GetNamespaceURI() const {
  return Node.type() == pugi::node_element ? FindNamespaceURI(GetPrefix()) : std::string();
}

TNodeType TXMLNode::GetNodeType() const {
  switch (Node.type()) {
    case pugi::node_element: return TNodeType::ntElement;
    case pugi::node_pcdata: return TNodeType::ntText;
    case pugi::node_cdata: return TNodeType::ntCData;
    case pugi::node_comment: return TNodeType::ntComment;
    case pugi::node_pi:
    case pugi::node_declaration: return TNodeType::ntProcessingInstr;
    case pugi::node_doctype: return TNodeType::ntDocType;
    case pugi::node_document: return TNodeType::ntDocument;
    default: return TNodeType::ntReserved;
  }
}

std::string TXMLNode::GetText() const {
  if (Node.type() != pugi::node_element) return Node.value();
  if (!Node.first_child()) return {};
  if (!GetIsTextElement()) throw RptCategoriesError("El elemento " + GetNodeName() + " no contiene un único texto");
  return Node.first_child().value();
}

std::string TXMLNode::GetNodeValue() const {
  if (Node.type() == pugi::node_element) return GetText();
  return Node.value();
}

std::string TXMLNode::GetXML() const {
  std::ostringstream out;
  Node.print(out, "", pugi::format_raw);
  return out.str();
}

std::optional<TXMLNode> TXMLNode::GetParentNode() const {
  pugi::xml_node parent = Node.parent();
  if (!parent) return std::nullopt;
  return TXMLNode(Doc, parent);
}

std::optional<TXMLNode> TXMLNode::NextSibling() const {
  pugi::xml_node n = Node.next_sibling();
  if (!n) return std::nullopt;
  return TXMLNode(Doc, n);
}

std::optional<TXMLNode> TXMLNode::PreviousSibling() const {
  pugi::xml_node n = Node.previous_sibling();
  if (!n) return std::nullopt;
  return TXMLNode(Doc, n);
}

// "a:item" looks for "xmlns:a", while "item" is itself taken as a prefix and looks for
// "xmlns:item"; an empty string looks for "xmlns". The nearest declaration ends the search, even
// one with an empty value. A node other than an element starts at its parent, having no attributes
// to declare anything.
std::string TXMLNode::FindNamespaceURI(const std::string& tagOrPrefix) const {
  // A text given with a colon is a tag: its prefix counts. One without is a prefix.
  const std::string prefix = tagOrPrefix.find(':') == std::string::npos ? tagOrPrefix : PrefixOf(tagOrPrefix);
  if (prefix == "xml") return "http://www.w3.org/XML/1998/namespace";
  const std::string declaration = DeclarationName(prefix);
  for (pugi::xml_node n = Node.type() == pugi::node_element ? Node : Node.parent(); n; n = n.parent())
    if (pugi::xml_attribute a = n.attribute(declaration.c_str())) return a.value();
  return {};
}

std::optional<std::pair<std::string, std::string>> TXMLNode::FindNamespaceDecl(const std::string& namespaceURI) const {
  for (pugi::xml_node n = Node.type() == pugi::node_element ? Node : Node.parent(); n; n = n.parent())
    for (pugi::xml_attribute a : n.attributes()) {
      const std::string name = a.name();
      if ((name == "xmlns" || name.rfind("xmlns:", 0) == 0) && namespaceURI == a.value())
        return std::make_pair(name, std::string(a.value()));
    }
  return std::nullopt;
}

void TXMLNode::SetAttribute(const std::string& name, const std::string& value) {
  CheckWritable();
  pugi::xml_attribute a = Node.attribute(name.c_str());
  if (!a) a = Node.append_attribute(name.c_str());
  a.set_value(value.c_str());
}

void TXMLNode::SetAttributeNS(const std::string& name, const std::string& namespaceURI, const std::string& value) {
  CheckWritable();
  std::string prefix;
  if (const auto decl = FindNamespaceDecl(namespaceURI); decl && decl->first != "xmlns") {
    // Drops the six characters of "xmlns:", so "xmlns:a" gives "a".
    prefix = decl->first.substr(6);
  } else {
    // An attribute takes a namespace through a prefix only: one is declared here.
    for (int i = 1; prefix.empty(); ++i)
      if (FindNamespaceURI("NS" + std::to_string(i)).empty()) prefix = "NS" + std::to_string(i);
    DeclareNamespace(prefix, namespaceURI);
  }
  SetAttribute(prefix + ":" + name, value);
}

void TXMLNode::SetChildValue(const std::string& name, const std::string& value) {
  CheckWritable();
  pugi::xml_node child = Node.child(name.c_str());
  if (!child) child = Node.append_child(name.c_str());
  // Replaces the child's first text or creates one; other children it has stay, unlike in SetText.
  child.text().set(value.c_str());
}

// For an element, whatever it held, child elements included, gives way to one text node. An empty
// value leaves an empty text node, which GetText reads as an empty string.
void TXMLNode::SetText(const std::string& value) {
  CheckWritable();
  if (Node.type() != pugi::node_element) {
    Node.set_value(value.c_str());
    return;
  }
  while (pugi::xml_node c = Node.first_child()) Node.remove_child(c);
  Node.append_child(pugi::node_pcdata).set_value(value.c_str());
}

void TXMLNode::SetNodeValue(const std::string& value) { SetText(value); }

TXMLNode TXMLNode::AddChild(const std::string& tagName) {
  CheckWritable();
  return TXMLNode(Doc, Node.append_child(tagName.c_str()));
}

TXMLNode TXMLNode::AddChild(const std::string& tagName, const std::string& namespaceURI) {
  CheckWritable();
  // Nothing needs declaring when the tag's own prefix already stands for the namespace at this
  // node.
  if (namespaceURI.empty() || FindNamespaceURI(PrefixOf(tagName)) == namespaceURI) return AddChild(tagName);
  const auto decl = FindNamespaceDecl(namespaceURI);
  // A prefix already bound to the namespace replaces the one given: "b:item" becomes "a:item" when
  // the nearest declaration is "xmlns:a".
  if (decl && decl->first != "xmlns") return TXMLNode(Doc, Node.append_child((decl->first.substr(6) + ":" + LocalNameOf(tagName)).c_str()));
  // Otherwise the tag is kept as given and the child declares the namespace under the tag's
  // prefix, or as its default when there is none.
  TXMLNode child(Doc, Node.append_child(tagName.c_str()));
  child.DeclareNamespace(PrefixOf(tagName), namespaceURI);
  return child;
}

void TXMLNode::DeclareNamespace(const std::string& prefix, const std::string& uri) { SetAttribute(DeclarationName(prefix), uri); }

void TXMLNode::TransformNode(const TXMLNode& stylesheet, std::string& output) const {
  output = Transform(Node, stylesheet.Node).Written();
}

// The result is built apart and moved over at the end, so a transform that throws leaves `output`
// as it was, and `output` may be the document that holds the source or the style sheet. Handles to
// its former nodes are invalid afterwards.
void TXMLNode::TransformNode(const TXMLNode& stylesheet, XMLCategoriesDocument& output) const {
  pugi::xml_document result;
  Transform(Node, stylesheet.Node).CopyTo(result);
  output.Dom.reset(result);
  // The marks are keyed by nodes that the reset has just destroyed.
  output.ReadOnlyNodes.clear();
}

// The returned handle shares ownership of the new document and so keeps it alive. Read-only marks
// are not carried over, nor are namespace declarations made above the node.
TXMLNode TXMLNode::CloneNode(bool deep) const {
  auto copy = std::make_shared<XMLCategoriesDocument>();
  pugi::xml_node node;
  if (deep) {
    node = copy->Dom.append_copy(Node);
  } else {
    // append_copy would bring the descendants too, so a shallow copy is put together from type,
    // name, value and attributes.
    node = copy->Dom.append_child(Node.type());
    node.set_name(Node.name());
    node.set_value(Node.value());
    for (pugi::xml_attribute a : Node.attributes()) node.append_copy(a);
  }
  return TXMLNode(copy, node);
}

void TXMLNode::Normalize() {
  CheckWritable();
  for (pugi::xml_node c = Node.first_child(); c;) {
    // Fetched before the node can be removed, since a removed node has no sibling to go on from.
    pugi::xml_node next = c.next_sibling();
    if (c.type() == pugi::node_pcdata) {
      std::string joined = c.value();
      // Neighbouring texts "a", "" and "b" end up as "ab" in the first node. A character-data
      // section or a comment between two texts keeps them apart.
      while (next && next.type() == pugi::node_pcdata) {
        joined += next.value();
        pugi::xml_node after = next.next_sibling();
        Node.remove_child(next);
        next = after;
      }
      if (joined.empty()) Node.remove_child(c);
      else c.set_value(joined.c_str());
    } else if (c.type() == pugi::node_element) {
      // The recursion checks the child's own mark, so a read-only element deeper down throws after
      // earlier siblings have already been joined.
      TXMLNode(Doc, c).Normalize();
    }
    c = next;
  }
}

// ---- TXMLCategoryType -----------------------------------------------------------------------

std::string TXMLCategoryType::Value(const char* name) const {
  // Reads the first text even if a comment stands beside it, where GetText would throw. A missing
  // element and an empty one look the same here and share one error.
  const std::string value = Node.child(name).text().as_string();
  if (value.empty()) throw RptCategoriesError(std::string("Valor vacío en el elemento ") + name + " de la categoría");
  return value;
}

void TXMLCategoryType::SetValue(const char* name, const std::string& value) { SetChildValue(name, value); }

int TXMLCategoryType::GetOrder() const {
  const std::string value = Value("Order");
  const auto order = text::ParseInteger<int>(value, text::NumberRules{text::Blanks::Space, true});
  if (!order) throw RptCategoriesError("'" + value + "' no es un valor entero válido");
  return *order;
}

std::shared_ptr<TXMLRptCategoriesType> TXMLCategoryType::GetCollection() const {
  pugi::xml_node parent = Node.parent();
  // An item is a "Category" directly below the root; one nested deeper has no collection. The
  // constructor used below then checks the root's name and leaves the node empty when it differs.
  if (!parent || parent != Doc->Dom.document_element() || std::string(Node.name()) != kCategoryTag) return nullptr;
  auto collection = std::make_shared<TXMLRptCategoriesType>(Doc);
  return collection->GetDOMNode() ? collection : nullptr;
}

// ---- TXMLRptCategoriesType ------------------------------------------------------------------

TXMLRptCategoriesType::TXMLRptCategoriesType(std::shared_ptr<XMLCategoriesDocument> doc)
    : TXMLNode(std::move(doc), pugi::xml_node()) {
  // With another root name the node stays empty. pugixml allows reads on an empty node, so the
  // count is 0 and Clear does nothing, while Add and Insert test for it and throw.
  pugi::xml_node root = Doc->Dom.document_element();
  if (std::string(root.name()) == "RptCategories") Node = root;
}

int TXMLRptCategoriesType::GetCount() const {
  int count = 0;
  // Steps by name, so comments and other elements between the categories do not count towards an
  // index.
  for (pugi::xml_node n = Node.child(kCategoryTag); n; n = n.next_sibling(kCategoryTag)) ++count;
  return count;
}

pugi::xml_node TXMLRptCategoriesType::ItemNode(int index) const {
  int i = 0;
  for (pugi::xml_node n = Node.child(kCategoryTag); n; n = n.next_sibling(kCategoryTag), ++i)
    if (i == index) return n;
  // Reached for an index equal to or above the count, and for a negative one, which no position
  // equals.
  throw std::out_of_range("Índice de categoría fuera de rango: " + std::to_string(index));
}

TXMLCategoryType TXMLRptCategoriesType::Category(int index) const { return {Doc, ItemNode(index)}; }

TXMLCategoryType TXMLRptCategoriesType::Add() {
  // Without this test the append to an empty node would yield an empty item, and values set on it
  // would be lost.
  if (!Node) throw RptCategoriesError("El fichero de categorías no tiene raíz RptCategories");
  CheckWritable();
  return {Doc, Node.append_child(kCategoryTag)};
}

TXMLCategoryType TXMLRptCategoriesType::Insert(int index) {
  if (!Node) throw RptCategoriesError("El fichero de categorías no tiene raíz RptCategories");
  CheckWritable();
  // With two categories, Insert(0) goes before the first and Insert(5) appends; Insert(-1) passes
  // this test and throws in ItemNode.
  if (index >= GetCount()) return Add();
  return {Doc, Node.insert_child_before(kCategoryTag, ItemNode(index))};
}

// Takes out the categories only; comments and other elements under the root stay.
void TXMLRptCategoriesType::Clear() {
  CheckWritable();
  while (pugi::xml_node n = Node.child(kCategoryTag)) Node.remove_child(n);
}

void TXMLRptCategoriesType::Delete(int index) {
  CheckWritable();
  Node.remove_child(ItemNode(index));
}

// Compares node identity, not content: a category with equal values in another document gives -1.
// The read-only test comes after a match, so a foreign item gives -1 also on a read-only
// collection. Removal destroys the node, so `item` must not be used afterwards.
int TXMLRptCategoriesType::Remove(const TXMLCategoryType& item) {
  int i = 0;
  for (pugi::xml_node n = Node.child(kCategoryTag); n; n = n.next_sibling(kCategoryTag), ++i)
    if (n == item.Node) {
      CheckWritable();
      Node.remove_child(n);
      return i;
    }
  return -1;
}

IXMLRptCategoriesType LoadRptCategories(const std::string& fileName) {
  auto doc = std::make_shared<XMLCategoriesDocument>();
  // Comments are kept besides the default content; the defaults drop the XML declaration,
  // processing instructions, the doctype and whitespace-only text, so indentation makes no nodes.
  const pugi::xml_parse_result result = doc->Dom.load_file(fileName.c_str(), pugi::parse_default | pugi::parse_comments);
  if (!result)
    throw RptCategoriesError(fileName + ": " + result.description() + " (posición " +
                             std::to_string(result.offset) + ")");
  // A well-formed file with another root is not an error here and gives a collection without
  // items. The current document is left alone; setting it is up to the caller.
  return std::make_shared<TXMLRptCategoriesType>(std::move(doc));
}

// Returns the slot itself, so that a caller replaces the current document by assigning to the
// result.
IXMLRptCategoriesType& CurrentRptCategories() {
  static IXMLRptCategoriesType current;
  return current;
}

std::optional<TXMLCategoryType> FindCategory(const std::string& key) {
  const IXMLRptCategoriesType& doc = CurrentRptCategories();
  if (!doc) return std::nullopt;
  const int count = doc->GetCount();
  // Reading stops at the first match, so a category without an ID throws only for keys not found
  // before it. Category(i) walks from the first item again: a miss among 100 categories takes 5050
  // steps.
  for (int i = 0; i < count; ++i) {
    TXMLCategoryType category = doc->Category(i);
    // The item holds its own share of the document and stays valid when another one becomes
    // current.
    if (category.GetID() == key) return category;
  }
  return std::nullopt;
}
