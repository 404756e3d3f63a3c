#pragma once
// A small read-only facade over TinyXML: a parsed tree as plain linked records, and attribute
// look-ups by name without regard to case.

class TiXmlDocument;

struct XmlFacadeAttribute
{
  const char* name;
  const char* value;
  XmlFacadeAttribute* next;
};

struct XmlFacadeNode
{
  int kind; // 1 element, 2 text, 0 anything else
  const char* name;
  const char* text;
  XmlFacadeAttribute* attributes;
  XmlFacadeNode* firstChild;
  XmlFacadeNode* nextSibling;
};

struct XmlFacadeHandle
{
  TiXmlDocument* document;
  XmlFacadeNode* root;
  XmlFacadeNode* records; // owned record tree, released by XmlFacadeDestroy
};

// Null for a text with a NUL before length, a text not NUL-terminated at length, or a parse error.
XmlFacadeHandle* XmlFacadeParse(const char* text, int length, const char* documentName);
XmlFacadeNode* XmlFacadeRoot(const XmlFacadeHandle* handle);
XmlFacadeAttribute* XmlFacadeFindAttribute(const XmlFacadeNode* node, const char* name);
// A copy of the value (release it with XmlFacadeFreeValue), or null.
char* XmlFacadeGetAttributeValue(const XmlFacadeNode* node, const char* name);
void XmlFacadeFreeValue(char* value);
// Deletes the document only; the records stay allocated and their strings become invalid.
void XmlFacadeFree(XmlFacadeHandle* handle);
// Releases the handle and every record (after XmlFacadeFree or instead of it).
void XmlFacadeDestroy(XmlFacadeHandle* handle);
// strndup: at most n characters and a NUL.
char* XmlFacadeStrndup(const char* text, unsigned long n);
