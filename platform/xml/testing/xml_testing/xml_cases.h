// Documents, valid and malformed, with the answer and text every reader of the system must give
// for them: the engine's and the editor's readers run this same table.
#pragma once

#include <string>
#include <vector>

namespace sc::testing {

struct XmlDocumentCase {
    std::wstring text;
    bool loads;           // the reader's answer: success (also for an empty text) or failure
    std::wstring message; // the whole message the reader gives
    // For a document that loads: the value of attribute "v" of the first element "a", read
    // with a selection ("" when there is none).
    std::wstring value;
};

// Elements nested `levels` deep, each on its own line: <e><e>...</e></e>.
inline std::wstring NestedDocument(int levels) {
    std::wstring text;
    for (int i = 0; i < levels; ++i)
        text += L"<e>\n";
    for (int i = 0; i < levels; ++i)
        text += L"</e>";
    return text;
}

// An element with attributes a1 ... a<count>, then a<repeat> once more when repeat is not 0.
inline std::wstring ManyAttributes(int count, int repeat) {
    std::wstring text = L"<a";
    for (int i = 1; i <= count; ++i)
        text += L" a" + std::to_wstring(i) + L"=''";
    if (repeat)
        text += L" a" + std::to_wstring(repeat) + L"=''";
    return text + L"/>";
}

inline const std::vector<XmlDocumentCase> &XmlDocumentCases() {
    using namespace std::string_literals;
    static const std::vector<XmlDocumentCase> cases = {
        {L"", true, L"EMPTY DOCUMENT!", L""},
        {L"<a v='1'/>", true, L"SUCCESS!", L"1"},
        {L"<?xml version='1.0'?>\r\n<!-- c -->\r\n<s><a v='x'></a></s>\r\n", true, L"SUCCESS!", L"x"},
        {L"<s><a v='x &amp; y &lt;z&gt; &apos;q&apos; &quot;w&quot; &#65;&#x42;'/></s>", true, L"SUCCESS!",
         L"x & y <z> 'q' \"w\" AB"},
        // Whitespace in a value reads as blanks; a character reference keeps its character.
        {L"<a v='1\t2\n3&#10;4'/>", true, L"SUCCESS!", L"1 2 3\n4"},
        {L"<a v='&amp;amp;'>text &amp; &#x4e2d; <![CDATA[&raw;]]></a>", true, L"SUCCESS!", L"&amp;"},
        {L"<s><b v='1'/><a/></s>", true, L"SUCCESS!", L""},
        // Not well-formed.
        {L"<s>", false, L"[Lines:1, Cols:3]  Start-end tags mismatch", L""},
        {L"not xml at all", false, L"[Lines:1, Cols:1]  Invalid at the top level of the document.", L""},
        {L"   ", false, L"[Lines:1, Cols:4]  XML document must have a top level element.", L""},
        {L"<s>\n  <a></b>\n</s>", false, L"[Lines:2, Cols:8]  Start-end tags mismatch", L""},
        // Two roots, text beside the root.
        {L"<a/><b/>", false, L"[Lines:1, Cols:5]  Only one top level element is allowed.", L""},
        {L"<a/>tail", false, L"[Lines:1, Cols:5]  Invalid at the top level of the document.", L""},
        {L"text<a/>", false, L"[Lines:1, Cols:1]  Invalid at the top level of the document.", L""},
        // Undefined entities and malformed references, in values and in text.
        {L"<a v='&nbsp;'/>", false, L"[Lines:1, Cols:7]  Reference to undefined entity 'nbsp'.", L""},
        {L"<s>\n<a>x &copy; y</a></s>", false, L"[Lines:2, Cols:6]  Reference to undefined entity 'copy'.",
         L""},
        {L"<a v='a & b'/>", false,
         L"[Lines:1, Cols:9]  A reference must be a name or a character number closed by ';'.", L""},
        {L"<a v='&#0;'/>", false, L"[Lines:1, Cols:7]  Invalid character number in a character reference.",
         L""},
        {L"<a v='&#x110000;'/>", false,
         L"[Lines:1, Cols:7]  Invalid character number in a character reference.", L""},
        // An entity declared in a document type is not expanded: it stays undefined.
        {L"<!DOCTYPE a [<!ENTITY e 'x'>]><a v='&e;'/>", false,
         L"[Lines:1, Cols:37]  Reference to undefined entity 'e'.", L""},
        // Duplicate attributes, among few and among many.
        {L"<s>\n<a v='1' w='2' v='3'/></s>", false, L"[Lines:2, Cols:16]  Duplicate attribute.", L""},
        {L"<a a1='' a2='' a3='' a4='' a5='' a6='' a7='' a8='' a9='' a2=''/>", false,
         L"[Lines:1, Cols:58]  Duplicate attribute.", L""},
        {L"<a v='<'/>", false, L"[Lines:1, Cols:7]  The character '<' cannot be used in an attribute value.",
         L""},
        // Characters XML forbids: a NUL would otherwise end the text early and load half of it.
        {L"<s><a/>\0<b/></s>"s, false, L"[Lines:1, Cols:8]  An invalid character was found in text content.",
         L""},
        {L"<a v='\x01'/>", false, L"[Lines:1, Cols:7]  An invalid character was found in text content.", L""},
        // The first fault in the text is named, also when the parser fails later.
        {L"<a v='&x;'><b>", false, L"[Lines:1, Cols:7]  Reference to undefined entity 'x'.", L""},
        // Columns count characters, not bytes.
        {L"<a\u00e9\u00e9 x=>", false, L"[Lines:1, Cols:8]  Error parsing element attribute", L""},
        // Long runs of plain text around other characters: a non-ASCII value far into the text,
        // and the column of a control character behind it (columns count characters).
        {L"<a v='" + std::wstring(70, L'x') + L"\u00e9\u4e2d" + std::wstring(70, L'y') + L"'/>", true,
         L"SUCCESS!", std::wstring(70, L'x') + L"\u00e9\u4e2d" + std::wstring(70, L'y')},
        {L"<a v='" + std::wstring(70, L'x') + L"\u00e9" + std::wstring(60, L'y') + L"\x01" +
             std::wstring(70, L'z') + L"'/>",
         false, L"[Lines:1, Cols:138]  An invalid character was found in text content.", L""},
        {L"<a v='" + std::wstring(200, L'x') + L"\xfffe'/>", false,
         L"[Lines:1, Cols:207]  An invalid character was found in text content.", L""},
        // A repeat among many attributes, and many without one.
        {ManyAttributes(40, 7), false,
         L"[Lines:1, Cols:" + std::to_wstring(ManyAttributes(40, 0).size()) + L"]  Duplicate attribute.",
         L""},
        {ManyAttributes(40, 0), true, L"SUCCESS!", L""},
        // Nesting: as deep as allowed loads, one level more is refused where it begins.
        {NestedDocument(256), true, L"SUCCESS!", L""},
        {NestedDocument(257), false, L"[Lines:257, Cols:1]  Elements are nested deeper than 256 levels.",
         L""},
        {NestedDocument(100000), false, L"[Lines:257, Cols:1]  Elements are nested deeper than 256 levels.",
         L""},
    };
    return cases;
}

} // namespace sc::testing
