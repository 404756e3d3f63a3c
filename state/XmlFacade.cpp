/*
 * Parses length-checked XML text with TinyXML and copies the tree into plain linked records. The
 * records' name, value and text pointers point into the TinyXML document, so they stay usable only
 * while that document lives. XmlFacadeParse checks the length, the terminating NUL and the nesting
 * depth before parsing, then builds records for the first root element and everything below it.
 * The handle holds both the document and the records. XmlFacadeFree deletes only the document,
 * while XmlFacadeDestroy releases the document, the records and the handle.
 */
#include "state/XmlFacade.h"

#include <strings.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "state/PresetXMLTree.h"
#include "state/XMLText.h"

namespace
{

XmlFacadeAttribute* BuildAttributes(const TiXmlAttribute* first)
{
  XmlFacadeAttribute* head = nullptr;
  // tail always points at the link to fill next, so attributes are appended in document order
  // without walking the list again.
  XmlFacadeAttribute** tail = &head;
  for (const TiXmlAttribute* a = first; a; a = a->Next())
  {
    *tail = new XmlFacadeAttribute{a->Name(), a->Value(), nullptr};
    tail = &(*tail)->next;
  }
  return head;
}

// Builds the records of node and its following siblings; children recurse, siblings iterate.
XmlFacadeNode* BuildTree(const TiXmlNode* node)
{
  XmlFacadeNode* head = nullptr;
  XmlFacadeNode** tail = &head;
  for (const TiXmlNode* n = node; n; n = n->NextSibling())
  {
    // Nodes that are neither elements nor text still get a kind-0 record, and their children are
    // built as well.
    auto* rec = new XmlFacadeNode{0, nullptr, nullptr, nullptr, nullptr, nullptr};
    if (const TiXmlElement* e = n->ToElement())
    {
      rec->kind = 1;
      rec->name = e->Value();
      rec->attributes = BuildAttributes(e->FirstAttribute());
    }
    else if (const TiXmlText* t = n->ToText())
    {
      rec->kind = 2;
      rec->text = t->Value();
    }
    // The recursion goes as deep as the XML nesting.
    rec->firstChild = BuildTree(n->FirstChild());
    *tail = rec;
    tail = &rec->nextSibling;
  }
  return head;
}

void DestroyTree(XmlFacadeNode* node)
{
  while (node)
  {
    // The next sibling is read before the node is deleted.
    XmlFacadeNode* next = node->nextSibling;
    for (XmlFacadeAttribute* a = node->attributes; a;)
    {
      XmlFacadeAttribute* na = a->next;
      delete a;
      a = na;
    }
    DestroyTree(node->firstChild);
    delete node;
    node = next;
  }
}

} // namespace

XmlFacadeHandle* XmlFacadeParse(const char* text, int length, const char* documentName)
{
  // text[length] is read, so the buffer must hold length + 1 bytes; for "a\0b" with length 3,
  // strlen gives 1 and the text is refused.
  if (!text || length < 0 || static_cast<size_t>(length) > k3state::kMaxXMLBytes || text[length] != 0 ||
      std::strlen(text) != static_cast<size_t>(length))
    return nullptr;
  if (!k3state::XMLDepthWithin(text, static_cast<size_t>(length), k3state::kMaxXMLDepth))
    return nullptr;
  auto* doc = new TiXmlDocument(documentName ? documentName : "");
  k3state::ParseXMLText(*doc, text, static_cast<size_t>(length), TIXML_DEFAULT_ENCODING);
  if (doc->Error())
  {
    delete doc;
    return nullptr;
  }
  const TiXmlElement* root = doc->FirstChildElement();
  XmlFacadeNode* rootRec = nullptr;
  // A document without any element gives a handle whose root and records are both null.
  if (root)
  {
    // The root element's record; its siblings are not part of the tree.
    rootRec = new XmlFacadeNode{1, root->Value(), nullptr, BuildAttributes(root->FirstAttribute()),
                                BuildTree(root->FirstChild()), nullptr};
  }
  // root and records start as the same pointer; XmlFacadeFree clears root only, so records still
  // reaches the tree for XmlFacadeDestroy.
  return new XmlFacadeHandle{doc, rootRec, rootRec};
}

XmlFacadeNode* XmlFacadeRoot(const XmlFacadeHandle* handle) { return handle ? handle->root : nullptr; }

XmlFacadeAttribute* XmlFacadeFindAttribute(const XmlFacadeNode* node, const char* name)
{
  if (!node || !name || !*name)
    return nullptr;
  for (XmlFacadeAttribute* a = node->attributes; a; a = a->next)
    if (a->name && strcasecmp(a->name, name) == 0)
      return a;
  return nullptr;
}

char* XmlFacadeGetAttributeValue(const XmlFacadeNode* node, const char* name)
{
  const XmlFacadeAttribute* a = XmlFacadeFindAttribute(node, name);
  // strdup allocates with malloc, which is why XmlFacadeFreeValue releases the copy with free.
  return a && a->value ? strdup(a->value) : nullptr;
}

void XmlFacadeFreeValue(char* value) { std::free(value); }

void XmlFacadeFree(XmlFacadeHandle* handle)
{
  if (!handle)
    return;
  delete handle->document;
  handle->document = nullptr;
  handle->root = nullptr;
}

void XmlFacadeDestroy(XmlFacadeHandle* handle)
{
  if (!handle)
    return;
  delete handle->document;
  DestroyTree(handle->records);
  delete handle;
}

char* XmlFacadeStrndup(const char* text, unsigned long n)
{
  if (!text)
    return nullptr;
  // strnlen stops at the first NUL or after n bytes, so no byte past text + n is read.
  const size_t k = strnlen(text, n);
  char* out = static_cast<char*>(std::malloc(k + 1));
  if (!out)
    return nullptr;
  std::memcpy(out, text, k);
  out[k] = 0;
  return out;
}
