// The plain XML facade: parse rules, record tree, case-blind attribute look-up.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "state/XmlFacade.h"

TEST(XmlFacade, ParseRejectsEmbeddedNulAndUnterminatedText)
{
  const char withNul[11] = {'<', 'a', '/', '>', 0, ' ', ' ', ' ', ' ', ' ', 0};
  EXPECT_EQ(XmlFacadeParse(withNul, 10, nullptr), nullptr);
  const char unterminated[6] = {'<', 'a', '/', '>', 'x', 'y'};
  EXPECT_EQ(XmlFacadeParse(unterminated, 4, nullptr), nullptr);
  EXPECT_EQ(XmlFacadeParse("<a>", 3, nullptr), nullptr); // parse error
  EXPECT_EQ(XmlFacadeParse(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(XmlFacadeRoot(nullptr), nullptr);
}

TEST(XmlFacade, TreeAndAttributes)
{
  const std::string text = "<?xml version=\"1.0\"?><Root Name=\"x\" b=\"2\"><!--c-->hello<Child k=\"v\"/></Root>";
  XmlFacadeHandle* h = XmlFacadeParse(text.c_str(), static_cast<int>(text.size()), "doc");
  ASSERT_NE(h, nullptr);
  XmlFacadeNode* root = XmlFacadeRoot(h);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, 1);
  EXPECT_STREQ(root->name, "Root");
  EXPECT_EQ(root->nextSibling, nullptr);

  const XmlFacadeNode* comment = root->firstChild;
  ASSERT_NE(comment, nullptr);
  EXPECT_EQ(comment->kind, 0);
  const XmlFacadeNode* textNode = comment->nextSibling;
  ASSERT_NE(textNode, nullptr);
  EXPECT_EQ(textNode->kind, 2);
  EXPECT_STREQ(textNode->text, "hello");
  const XmlFacadeNode* child = textNode->nextSibling;
  ASSERT_NE(child, nullptr);
  EXPECT_STREQ(child->name, "Child");

  EXPECT_NE(XmlFacadeFindAttribute(root, "name"), nullptr);
  EXPECT_NE(XmlFacadeFindAttribute(root, "NAME"), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(root, ""), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(root, nullptr), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(nullptr, "name"), nullptr);
  char* v = XmlFacadeGetAttributeValue(root, "B");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "2");
  XmlFacadeFreeValue(v);
  EXPECT_EQ(XmlFacadeGetAttributeValue(root, "missing"), nullptr);

  XmlFacadeFree(h);
  EXPECT_EQ(h->document, nullptr);
  EXPECT_EQ(h->root, nullptr);
  XmlFacadeFree(nullptr);
  XmlFacadeDestroy(h);
}

TEST(XmlFacade, Strndup)
{
  char* a = XmlFacadeStrndup("abcdef", 3);
  EXPECT_STREQ(a, "abc");
  std::free(a);
  char* b = XmlFacadeStrndup("abcdef", 10);
  EXPECT_STREQ(b, "abcdef");
  std::free(b);
}
