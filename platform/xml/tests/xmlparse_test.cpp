#include "xml/xmlparse.h"
#include "xml_testing/xml_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using sc::XmlDocument;
using sc::XmlNodeKind;

// Every document of the shared table: the single pass takes a text only when the strict parse
// parses it, and then builds the very same document.
TEST(XmlParse, TheSinglePassTakesOnlyWhatTheStrictParseBuildsAlike) {
    for (const sc::testing::XmlDocumentCase &c : sc::testing::XmlDocumentCases()) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        XmlDocument fast, strict;
        const bool taken = sc::ParseXmlWide(c.text, fast);
        const sc::XmlLoadResult r = sc::ParseXmlStrict(c.text, strict);
        if (r.status != sc::XmlLoadResult::Parsed) {
            EXPECT_FALSE(taken);
            EXPECT_TRUE(fast.Empty());
            EXPECT_TRUE(strict.Empty());
            continue;
        }
        if (taken)
            EXPECT_TRUE(fast.SameAs(strict));
    }
}

// Faults met after the single pass has learnt an element's attributes are still handed over.
TEST(XmlParse, FaultsAfterALearntElementAreHandedOver) {
    const std::wstring cases[] = {
        L"<s><e a='1' b='2'/><e a='1' a='2'/></s>",
        L"<s><e a='1' b='2'/><e b='1' b='2'/></s>",
        L"<s><e a='1'/><e a='&bad;'/></s>",
        L"<s><e a='1'/><e a\x01='1'/></s>",
        L"<s><e a='1'/><e a/></s>",
        L"<s><e a='1'/><e a='1'b='2'/></s>",
        sc::testing::ManyAttributes(40, 7),
        sc::testing::ManyAttributes(40, 40),
        L"<s><e a='1' b='2'/><e b='1' c='2'/><e c='1' a='2' c='3'/></s>",
    };
    for (const std::wstring &text : cases) {
        SCOPED_TRACE(testing::PrintToString(text));
        XmlDocument fast, strict;
        EXPECT_FALSE(sc::ParseXmlWide(text, fast));
        EXPECT_EQ(sc::ParseXmlStrict(text, strict).status, sc::XmlLoadResult::Failed);
    }
}

// A node in a readable form: kind, name, value and attributes, children in brackets.
std::wstring Dump(const XmlDocument &d, uint32_t index = 0) {
    const XmlDocument::Node &n = d.Nodes()[index];
    std::wstring out = std::to_wstring(static_cast<int>(n.kind)) + L":" + std::wstring(d.NameOf(n));
    if (n.valueLength)
        out += L"=\"" + std::wstring(d.ValueOf(n)) + L"\"";
    for (uint32_t a = n.firstAttribute; a < n.firstAttribute + n.attributeCount; ++a) {
        const XmlDocument::Attribute &at = d.Attributes()[a];
        out += L" " + std::wstring(d.NameOf(at)) + L"=\"" + std::wstring(d.ValueOf(at)) + L"\"";
    }
    if (n.firstChild != XmlDocument::kNone) {
        out += L"[";
        for (uint32_t c = n.firstChild; c != XmlDocument::kNone; c = d.Nodes()[c].nextSibling)
            out += Dump(d, c) + (d.Nodes()[c].nextSibling != XmlDocument::kNone ? L"," : L"");
        out += L"]";
    }
    return out;
}

// Documents as the writers and authors make them: the single pass takes each, and both parses
// build the document shown (kinds: 1 element, 2 text, 3 CDATA, 4 comment).
TEST(XmlParse, CommonDocumentsAreTakenByTheSinglePass) {
    const struct {
        std::wstring text;
        std::wstring dump;
    } cases[] = {
        {L"<a/>", L"0:[1:a]"},
        {L"<a x='1' y=\"2\"></a>", L"0:[1:a x=\"1\" y=\"2\"]"},
        {L"\r\n<s>\r\n  <a v='1'/>\r\n  <b/>\r\n</s>\r\n", L"0:[1:s[1:a v=\"1\",1:b]]"},
        {L"<a v = '&lt;&gt;&amp;&apos;&quot;&#65;&#x42;&#x4e2d;' w='\"' q=\"'\"/>",
         L"0:[1:a v=\"<>&'\"AB\u4e2d\" w=\"\"\" q=\"'\"]"},
        // Whitespace in a value reads as blanks (a two-character line end as one); a reference
        // keeps its character.
        {L"<a v='1\t2\n3\r\n4\r5&#10;6&#13;7&#9;8'/>", L"0:[1:a v=\"1 2 3 4 5\n6\r7\t8\"]"},
        // Text keeps its blanks; its line ends read as '\n'; whitespace-only text is dropped.
        {L"<a> x &amp; y\r\nz\rw </a>", L"0:[1:a[2:=\" x & y\nz\nw \"]]"},
        {L"<a>  <b>t</b>\t<c/> </a>", L"0:[1:a[1:b[2:=\"t\"],1:c]]"},
        {L"<!-- head --><a><!--in\r\nside--><![CDATA[<raw> &x;\r\n]]></a><!---->",
         L"0:[4:=\" head \",1:a[4:=\"in\nside\",3:=\"<raw> &x;\n\"],4:]"},
        {L"<a:b c.d='' e-f='x' _g='y'>\u00e9\u4e2d\U0001F600</a:b >",
         L"0:[1:a:b c.d=\"\" e-f=\"x\" _g=\"y\"[2:=\"\u00e9\u4e2d\U0001F600\"]]"},
        {L"<\u00e9l \u00fc='1'/>", L"0:[1:\u00e9l \u00fc=\"1\"]"},
        {L"<a v='x>y'>]]&gt;</a>", L"0:[1:a v=\"x>y\"[2:=\"]]>\"]]"},
        {sc::testing::NestedDocument(256), L""},
        // Values, text and comments that fill nearly the whole text: the store grows under them.
        {L"<a v='" + std::wstring(5000, L'x') + L"&amp;'>" + std::wstring(7000, L'y') + L"<!--" +
             std::wstring(9000, L'z') + L"--><![CDATA[" + std::wstring(3000, L'w') + L"]]></a>",
         L"0:[1:a v=\"" + std::wstring(5000, L'x') + L"&\"[2:=\"" + std::wstring(7000, L'y') + L"\",4:=\"" +
             std::wstring(9000, L'z') + L"\",3:=\"" + std::wstring(3000, L'w') + L"\"]]"},
        // Elements of one name with the same attributes, others in their places, names that
        // begin as the one before them did, and more or fewer of them.
        {L"<s><e ab='1' c='2'/><e abc='3' c='4'/><e ab='5' c\u00e9='6' x='7'/><e c='8' ab='9'/><e/>"
         L"<e ab='0'/></s>",
         L"0:[1:s[1:e ab=\"1\" c=\"2\",1:e abc=\"3\" c=\"4\",1:e ab=\"5\" c\u00e9=\"6\" x=\"7\","
         L"1:e c=\"8\" ab=\"9\",1:e,1:e ab=\"0\"]]"},
        // Many attributes on one element.
        {sc::testing::ManyAttributes(40, 0), L""},
        // Nodes and attributes far denser than a script's.
        {L"<a>" +
             [] {
                 std::wstring t;
                 for (int i = 0; i < 3000; ++i)
                     t += L"<b c='' d='1' e='&lt;'/>";
                 return t;
             }() +
             L"</a>",
         L""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        XmlDocument fast, strict;
        ASSERT_TRUE(sc::ParseXmlWide(c.text, fast));
        ASSERT_EQ(sc::ParseXmlStrict(c.text, strict).status, sc::XmlLoadResult::Parsed);
        EXPECT_TRUE(fast.SameAs(strict));
        if (!c.dump.empty()) {
            EXPECT_EQ(Dump(fast), c.dump);
            EXPECT_EQ(Dump(strict), c.dump);
        }
    }
}

// Rare texts that parse are left to the strict parse, which builds them.
TEST(XmlParse, RareDocumentsAreLeftToTheStrictParse) {
    const std::wstring cases[] = {
        L"<?xml version='1.0'?><a/>",
        L"<a><?p x?></a>",
        L"<!DOCTYPE a><a/>",
        L"\ufeff<a/>",
    };
    for (const std::wstring &text : cases) {
        SCOPED_TRACE(testing::PrintToString(text.substr(0, 80)));
        XmlDocument fast, strict;
        EXPECT_FALSE(sc::ParseXmlWide(text, fast));
        EXPECT_TRUE(fast.Empty());
        EXPECT_EQ(sc::ParseXmlStrict(text, strict).status, sc::XmlLoadResult::Parsed);
        EXPECT_FALSE(strict.Empty());
    }
    // The declaration and the instruction are nodes of the document, with their names.
    XmlDocument strict;
    ASSERT_EQ(sc::ParseXmlStrict(L"<?xml version='1.0'?><a><?p x?></a>", strict).status,
              sc::XmlLoadResult::Parsed);
    EXPECT_EQ(Dump(strict), L"0:[6:xml version=\"1.0\",1:a[5:p=\"x\"]]");
}

// The comparison the differential check rests on tells every kind of difference apart.
TEST(XmlParse, SameAsTellsDocumentsApart) {
    const std::wstring base = L"<s a='1' b='2'><t>x</t><!--c--></s>";
    const std::wstring others[] = {
        L"<s b='2' a='1'><t>x</t><!--c--></s>",
        L"<s a='1' b='3'><t>x</t><!--c--></s>",
        L"<s a='1' c='2'><t>x</t><!--c--></s>",
        L"<s a='1' b='2'><t>y</t><!--c--></s>",
        L"<s a='1' b='2'><u>x</u><!--c--></s>",
        L"<s a='1' b='2'><t>x</t><!--d--></s>",
        L"<s a='1' b='2'><t>x</t><![CDATA[c]]></s>",
        L"<s a='1' b='2'><t>x<!--c--></t></s>",
        L"<s a='1' b='2'><t>x</t></s>",
        L"<s a='1'><t>x</t><!--c--></s>",
    };
    XmlDocument a, again;
    ASSERT_TRUE(sc::ParseXmlWide(base, a));
    ASSERT_TRUE(sc::ParseXmlWide(base, again));
    EXPECT_TRUE(a.SameAs(again));
    for (const std::wstring &text : others) {
        SCOPED_TRACE(testing::PrintToString(text));
        XmlDocument b;
        ASSERT_TRUE(sc::ParseXmlWide(text, b));
        EXPECT_FALSE(a.SameAs(b));
        EXPECT_FALSE(b.SameAs(a));
    }
}

// Node handles walk the document and find attributes by whole name.
TEST(XmlParse, NodeHandles) {
    XmlDocument d;
    ASSERT_TRUE(sc::ParseXmlWide(L"<s><a Id='7' Idx='8'/>t<b/></s>", d));
    const sc::XmlNode root(&d, 0);
    const sc::XmlNode s = root.FirstChild();
    ASSERT_TRUE(s.IsElement());
    EXPECT_EQ(s.Name(), L"s");
    EXPECT_EQ(s.Parent(), root);
    const sc::XmlNode a = s.FirstChild();
    size_t length = 0;
    ASSERT_NE(a.Attribute(L"Idx", &length), nullptr);
    EXPECT_EQ(std::wstring(a.Attribute(L"Idx")), L"8");
    EXPECT_EQ(length, 1u);
    EXPECT_EQ(std::wstring(a.Attribute(L"Id")), L"7");
    EXPECT_EQ(a.Attribute(L"I"), nullptr);
    const sc::XmlNode text = a.NextSibling();
    EXPECT_EQ(text.Kind(), XmlNodeKind::Text);
    EXPECT_FALSE(text.IsElement());
    EXPECT_EQ(text.Value(), L"t");
    EXPECT_EQ(text.NextSibling().Name(), L"b");
    EXPECT_FALSE(text.NextSibling().NextSibling());
    EXPECT_FALSE(root.Parent());
    // The null node answers as empty.
    const sc::XmlNode none;
    EXPECT_FALSE(none.IsElement());
    EXPECT_FALSE(none.FirstChild());
    EXPECT_EQ(none.Name(), L"");
    EXPECT_EQ(none.Attribute(L"Id"), nullptr);
}

} // namespace
