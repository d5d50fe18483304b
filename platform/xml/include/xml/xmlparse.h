// The two parses of a text into the compact document: a single pass over the wide text for the
// common case, and the strict parse over pugixml that decides every other text and names its
// fault. The cursor runs the first and hands what it does not take to the second.
#pragma once

#include "xml/xmldocument.h"

#include <string>
#include <string_view>

namespace sc {

// Elements nested deeper than this are refused: no reader needs them, and every walk over the
// document stays bounded.
constexpr int kXmlMaxDepth = 256;

struct XmlLoadResult {
    enum Status { Empty, Parsed, Failed };
    Status status = Empty;
    // Where the text fails (from 1; columns count characters) and the parser's reason.
    int line = 0;
    int column = 0;
    std::wstring reason;
};

// How a document holds its attribute values: each copied into its store, or, for a text that
// its caller keeps unchanged for as long as the document lives, read where the text has them as
// they are (no reference, no line end or tab): a long script then is not held twice over. A value
// read in place ends at its closing quote rather than at a NUL; its length says where.
enum class XmlValues { Copied, InText };

// The single pass. True with the document built; false, with the document cleared, for a text
// it does not take: every text with a fault, and some rare ones without (a declaration, an
// instruction, a document type ...). It takes a text only when
// the strict parse builds the very same document from it.
bool ParseXmlWide(std::wstring_view text, XmlDocument &document, XmlValues values = XmlValues::Copied);

// The strict parse: exactly one top-level element and no text beside it, no undefined entity or
// malformed reference, no duplicate attribute, no '<' in an attribute value, no character XML
// forbids (NUL and other controls), no nesting deeper than kXmlMaxDepth. Parsed with the document
// built, or Failed with the first fault in the text and the document cleared. An empty text is
// Empty.
XmlLoadResult ParseXmlStrict(std::wstring_view text, XmlDocument &document);

} // namespace sc
