// The plain XML facade: parse rules, record tree, case-blind attribute look-up.
#include <gtest/gtest.h>

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "state/XmlFacade.h"

TEST(XmlFacade, ParseRejectsEmbeddedNulAndUnterminatedText)
{
  // The length 10 reaches past the zero at index 4 into the five spaces, while the buffer's own
  // terminator sits at index 10, so the embedded zero is the only reason this text is refused.
  const char withNul[11] = {'<', 'a', '/', '>', 0, ' ', ' ', ' ', ' ', ' ', 0};
  EXPECT_EQ(XmlFacadeParse(withNul, 10, nullptr), nullptr);
  // The length 4 covers "<a/>", but the byte at index 4 is 'x' rather than a zero, so the parser
  // refuses a text that has no terminator right after its stated length.
  const char unterminated[6] = {'<', 'a', '/', '>', 'x', 'y'};
  EXPECT_EQ(XmlFacadeParse(unterminated, 4, nullptr), nullptr);
  // An element that is opened but never closed makes the parse fail, and a null handle is
  // returned.
  EXPECT_EQ(XmlFacadeParse("<a>", 3, nullptr), nullptr); // parse error
  EXPECT_EQ(XmlFacadeParse(nullptr, 0, nullptr), nullptr);
  EXPECT_EQ(XmlFacadeRoot(nullptr), nullptr);
}

TEST(XmlFacade, TreeAndAttributes)
{
  // Holds a declaration, a comment, text and a child element, so one parse exercises every node
  // kind the test checks: 0 for a comment, 1 for an element and 2 for text.
  const std::string text = "<?xml version=\"1.0\"?><Root Name=\"x\" b=\"2\"><!--c-->hello<Child k=\"v\"/></Root>";
  XmlFacadeHandle* h = XmlFacadeParse(text.c_str(), static_cast<int>(text.size()), "doc");
  ASSERT_NE(h, nullptr);
  XmlFacadeNode* root = XmlFacadeRoot(h);
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->kind, 1);
  EXPECT_STREQ(root->name, "Root");
  // The root handed back is the Root element itself, and the declaration before it does not show
  // up as a sibling.
  EXPECT_EQ(root->nextSibling, nullptr);

  // Children are linked in document order: the comment, then "hello", then Child.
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

  // Attribute names match regardless of case, so "name" and "NAME" both find Name, while an empty
  // name, a null name or a null node find nothing.
  EXPECT_NE(XmlFacadeFindAttribute(root, "name"), nullptr);
  EXPECT_NE(XmlFacadeFindAttribute(root, "NAME"), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(root, ""), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(root, nullptr), nullptr);
  EXPECT_EQ(XmlFacadeFindAttribute(nullptr, "name"), nullptr);
  // The value comes back as a separate copy that the caller owns and must release with
  // XmlFacadeFreeValue.
  char* v = XmlFacadeGetAttributeValue(root, "B");
  ASSERT_NE(v, nullptr);
  EXPECT_STREQ(v, "2");
  XmlFacadeFreeValue(v);
  EXPECT_EQ(XmlFacadeGetAttributeValue(root, "missing"), nullptr);

  // Free clears the handle's document and root fields but leaves the handle readable, so they can
  // be checked here; Destroy then releases the handle itself, and Free also accepts null.
  XmlFacadeFree(h);
  EXPECT_EQ(h->document, nullptr);
  EXPECT_EQ(h->root, nullptr);
  XmlFacadeFree(nullptr);
  XmlFacadeDestroy(h);
}

TEST(XmlFacade, Strndup)
{
  // Copies at most n bytes and always terminates the copy; with n = 10 on the six-byte "abcdef" it
  // stops at the source's zero, and the result is released with std::free.
  char* a = XmlFacadeStrndup("abcdef", 3);
  EXPECT_STREQ(a, "abc");
  std::free(a);
  char* b = XmlFacadeStrndup("abcdef", 10);
  EXPECT_STREQ(b, "abcdef");
  std::free(b);
}

// A text that ends on the lead byte of a four-byte UTF-8 character, placed so that its zero
// byte is the last readable byte before a page the process may not read: the parser must stop
// at the text's end.
TEST(XmlFacade, TruncatedMultiByteCharacterAtTheEndOfTheText)
{
  const long page = sysconf(_SC_PAGESIZE);
  // Two pages are mapped and the second is made unreadable, so any read past the first page ends
  // the process instead of passing silently.
  auto* mem = static_cast<char*>(mmap(nullptr, static_cast<size_t>(2 * page), PROT_READ | PROT_WRITE,
                                      MAP_PRIVATE | MAP_ANONYMOUS, -1, 0));
  ASSERT_NE(mem, MAP_FAILED);
  ASSERT_EQ(mprotect(mem + page, static_cast<size_t>(page), PROT_NONE), 0);
  // Each head leaves the final 0xF0 in a different place: inside an unfinished attribute value, in
  // element content, and after two further high bytes.
  for (const char* head : {"<?xml version=\"1.0\" ?><a b=\"", "<?xml version=\"1.0\" ?><a>", "<a b=\"x\">\xEF\xBB"})
  {
    const std::string text = std::string(head) + "\xF0";
    // The text's bytes and its zero fill the last bytes of the readable page; for the third head,
    // 12 bytes plus the zero start 13 bytes before the boundary, so the zero is the page's last
    // byte.
    char* at = mem + page - static_cast<long>(text.size()) - 1;
    std::memcpy(at, text.c_str(), text.size() + 1);
    XmlFacadeHandle* h = XmlFacadeParse(at, static_cast<int>(text.size()), nullptr);
    EXPECT_EQ(h, nullptr) << head;
    // Free is called even though h is expected to be null, and it accepts null.
    XmlFacadeFree(h);
  }
  munmap(mem, static_cast<size_t>(2 * page));
}
