#pragma once
// TinyXML reads up to three bytes past the lead byte of a multi-byte character, also when that
// byte is the last of the text: every text from a host or a file is parsed from a copy with zero
// bytes behind it.
#include <cstddef>

#include <tinyxml.h>

namespace k3state
{

void ParseXMLText(TiXmlDocument& doc, const char* text, size_t len, TiXmlEncoding encoding);

} // namespace k3state
