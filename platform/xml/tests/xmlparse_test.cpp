#include "xml/xmlparse.h"
#include "xml_testing/xml_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>
#include <thread>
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
        if (taken) {
            EXPECT_TRUE(fast.SameAs(strict));
        }
    }
}

// Values read in place: every document of the shared table comes out the same, and a value lies
// in the text exactly when it stands there as it reads, the store holding only the others.
TEST(XmlParse, ValuesReadInPlaceMakeTheSameDocument) {
    for (const sc::testing::XmlDocumentCase &c : sc::testing::XmlDocumentCases()) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        XmlDocument copied, inPlace;
        const bool taken = sc::ParseXmlWide(c.text, copied);
        EXPECT_EQ(sc::ParseXmlWide(c.text, inPlace, sc::XmlValues::InText), taken);
        if (taken) {
            EXPECT_TRUE(inPlace.SameAs(copied));
        }
    }
    // Each element twice: the second reads its values as the first one's lengths suggest.
    const std::wstring one = L"<e p='12' amp='a&amp;b' tab='x\ty' none='' crlf='a\r\nb' "
                             L"long='a value of more than sixteen characters' gt='>' wide='\u00e9\u4e2d'/>";
    const std::wstring text = L"<s>" + one + one + L"<f q=\"'\"/></s>";
    const std::wstring inText[] = {L"p", L"none", L"long", L"gt", L"wide", L"q"};
    XmlDocument copied, inPlace;
    ASSERT_TRUE(sc::ParseXmlWide(text, copied));
    ASSERT_TRUE(sc::ParseXmlWide(text, inPlace, sc::XmlValues::InText));
    EXPECT_TRUE(inPlace.SameAs(copied));
    size_t moved = 0; // the characters the store holds no more, with their NULs
    int found = 0;
    for (const XmlDocument::Attribute &a : inPlace.Attributes()) {
        const std::wstring name(inPlace.NameOf(a));
        SCOPED_TRACE(testing::PrintToString(name));
        const bool expected = std::find(std::begin(inText), std::end(inText), name) != std::end(inText);
        const std::wstring_view value = inPlace.ValueOf(a);
        const bool lies = value.data() >= text.data() && value.data() <= text.data() + text.size();
        EXPECT_EQ(lies, expected);
        EXPECT_EQ((a.value & XmlDocument::kInText) != 0, expected);
        if (lies) {
            EXPECT_EQ(text.substr(static_cast<size_t>(value.data() - text.data()), value.size() + 1),
                      std::wstring(value) + (name == L"q" ? L'"' : L'\''));
            moved += value.size() + 1;
            ++found;
        }
    }
    EXPECT_EQ(found, 11);
    EXPECT_EQ(copied.CharCount() - inPlace.CharCount(), moved);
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

// Both parses of `text`: the single pass takes it exactly when `parses`, and then builds what
// the strict parse builds; `dump`, when given, is that document.
void ExpectBothRead(const std::wstring &text, bool parses, const std::wstring &dump = L"") {
    SCOPED_TRACE(testing::PrintToString(text.size() > 120 ? text.substr(0, 120) + L"..." : text));
    XmlDocument fast, strict;
    const bool taken = sc::ParseXmlWide(text, fast);
    const sc::XmlLoadResult r = sc::ParseXmlStrict(text, strict);
    EXPECT_EQ(taken, parses);
    EXPECT_EQ(r.status == sc::XmlLoadResult::Parsed, parses);
    if (!taken) {
        EXPECT_TRUE(fast.Empty());
    } else if (r.status == sc::XmlLoadResult::Parsed) {
        EXPECT_TRUE(fast.SameAs(strict));
        if (!dump.empty()) {
            EXPECT_EQ(Dump(fast), dump);
        }
    }
}

// Characters met inside a value or a text after runs of plain ones of every length around the
// widths the scans take at once: how each reads in a value and in text, or "" when it is a fault.
TEST(XmlParse, CharactersAfterRunsOfEveryLength) {
    const struct {
        std::wstring raw;
        std::wstring inValue; // "" for a fault
        std::wstring inText;
    } specials[] = {
        {L"&amp;", L"&", L"&"},
        {L"&#x4e2d;", L"\u4e2d", L"\u4e2d"},
        {L"\t", L" ", L"\t"},
        {L"\n", L" ", L"\n"},
        {L"\r\n", L" ", L"\n"},
        {L"\r", L" ", L"\n"},
        {L">", L">", L">"},
        {L"\u00e9", L"\u00e9", L"\u00e9"},
        {L"\u07ff\u0800", L"\u07ff\u0800", L"\u07ff\u0800"},
        {L"\ud7ff", L"\ud7ff", L"\ud7ff"},
        {L"\ue000", L"\ue000", L"\ue000"},
        {L"\ufffd", L"\ufffd", L"\ufffd"},
        {L"\U0001F600", L"\U0001F600", L"\U0001F600"},
        {L"\U0010FFFF", L"\U0010FFFF", L"\U0010FFFF"},
        {L"\x7f", L"\x7f", L"\x7f"},
        {L"\"", L"\"", L"\""},
        {L"<", L"", L""},
        {L"&", L"", L""},
        {L"&bad;", L"", L""},
        {L"\x01", L"", L""},
        {L"\x1f", L"", L""},
        {std::wstring(1, L'\0'), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0xD800)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0xDFFF)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0xFFFE)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0x110000)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(0x7FFFFFFF)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(-1)), L"", L""},
        {std::wstring(1, static_cast<wchar_t>(-0x7FFFFFFF - 1)), L"", L""},
    };
    for (const auto &s : specials)
        for (size_t before = 0; before <= 21; ++before)
            for (size_t after : {size_t{0}, size_t{3}, size_t{17}}) {
                const std::wstring head(before, L'x'), tail(after, L'y');
                const bool valid = !s.inValue.empty();
                // In a value, after elements of the same attributes with plain values as long.
                const std::wstring plain(before + s.raw.size() + after, L'p');
                ExpectBothRead(L"<s><a v='" + plain + L"' w='z'/><a v='" + plain + L"' w='z'/><a v='" + head +
                                   s.raw + tail + L"' w='z'/><a v='" + tail + s.raw + head + L"' w='z'/></s>",
                               valid,
                               valid ? L"0:[1:s[1:a v=\"" + plain + L"\" w=\"z\",1:a v=\"" + plain +
                                           L"\" w=\"z\",1:a v=\"" + head + s.inValue + tail +
                                           L"\" w=\"z\",1:a v=\"" + tail + s.inValue + head + L"\" w=\"z\"]]"
                                     : L"");
                // In text, for the quote too; text of whitespace alone makes no node.
                const bool blank = head.empty() && tail.empty() && s.inValue == L" ";
                ExpectBothRead(L"<a>" + head + s.raw + tail + L"</a>", valid,
                               !valid  ? L""
                               : blank ? L"0:[1:a]"
                                       : L"0:[1:a[2:=\"" + head + s.inText + tail + L"\"]]");
            }
    // Values and text of every length up to past the widths, ended by their quote or '<'; values
    // of the same length as the one before in their place, and of one more or one less.
    for (size_t n = 0; n <= 40; ++n) {
        const std::wstring v(n, L'v');
        ExpectBothRead(L"<a p='" + v + L"' q=\"" + v + L"\">" + v + L"</a>", true,
                       L"0:[1:a p=\"" + v + L"\" q=\"" + v + L"\"" + (n ? L"[2:=\"" + v + L"\"]" : L"") +
                           L"]");
        std::wstring text = L"<s>", dump = L"0:[1:s[";
        for (size_t m : {n, n, n + 1, n + 1, n, n ? n - 1 : 0, n + 2, n}) {
            const std::wstring w(m, L'w');
            text += L"<a p='" + w + L"' q=\"" + w + L"\"/>";
            dump += L"1:a p=\"" + w + L"\" q=\"" + w + L"\",";
        }
        dump.back() = L']';
        ExpectBothRead(text + L"</s>", true, dump + L"]");
    }
}

// A text that ends anywhere, even inside a name, a value or an end tag met before, is refused:
// no scan reads past its end.
TEST(XmlParse, TextsEndingAnywhereAreRefused) {
    const std::wstring whole =
        L"<SpaceInfo Id='1'>\n<Character Id='1' Alias='item &lt;0&gt;' "
        L"XPosition='0.000000' SpaceItem='true'>\n<Attr Id='1' Value='10'></Attr>\n"
        L"</Character>\n<Character Id='2' Alias='item &lt;1&gt;' XPosition='1.000000' "
        L"SpaceItem='true'>\n<Attr Id='1' Value='20'></Attr>\n<Attr Id='2' "
        L"Value='30'/></Character>\n<LongElementNameOver16 LongAttributeNameOver16='1'/>"
        L"<LongElementNameOver16 LongAttributeNameOver16='2'></LongElementNameOver16>"
        L"</SpaceInfo>";
    ExpectBothRead(whole, true);
    for (size_t n = 1; n < whole.size(); ++n) {
        // Each prefix in a text of its own size, so that its end is the end of what is read.
        const std::wstring prefix = whole.substr(0, n);
        ExpectBothRead(prefix, false);
    }
}

// Names met before are tried first against the text; a name that differs from the one tried in
// any character, is longer or shorter, or goes on with a character beyond ASCII is still read
// as what it is, and a closing tag that differs is refused.
TEST(XmlParse, NamesThatDifferFromTheOnesBefore) {
    for (size_t length = 1; length <= 18; ++length) {
        const std::wstring name = [&] {
            std::wstring n;
            for (size_t i = 0; i < length; ++i)
                n += static_cast<wchar_t>(L'a' + i % 26);
            return n;
        }();
        const auto element = [](const std::wstring &e, const std::wstring &a, const std::wstring &value) {
            return L"<" + e + L" " + a + L"='" + value + L"' z=\"" + value + L"\"/>";
        };
        const auto dumped = [](const std::wstring &e, const std::wstring &a, const std::wstring &value) {
            return L"1:" + e + L" " + a + L"=\"" + value + L"\" z=\"" + value + L"\"";
        };
        // The same names again and again: either quote, spaces about the '=', closing tags.
        ExpectBothRead(L"<s><" + name + L" " + name + L"='1' z='2'/><" + name + L" " + name +
                           L"=\"3\" z=\"4\"/><" + name + L" " + name + L"=\"5\" z=\"6\"></" + name + L"><" +
                           name + L" " + name + L" = '7' z='8'></" + name + L" ><" + name + L" " + name +
                           L"='9' z='0'/></s>",
                       true,
                       L"0:[1:s[1:" + name + L" " + name + L"=\"1\" z=\"2\",1:" + name + L" " + name +
                           L"=\"3\" z=\"4\",1:" + name + L" " + name + L"=\"5\" z=\"6\",1:" + name + L" " +
                           name + L"=\"7\" z=\"8\",1:" + name + L" " + name + L"=\"9\" z=\"0\"]]");
        std::vector<std::wstring> others;
        for (size_t at = 0; at < length; ++at) {
            std::wstring other = name;
            other[at] = L'Q';
            others.push_back(other);
            // A closing tag that differs in one character, after the same element closed well.
            ExpectBothRead(L"<s><" + name + L"></" + name + L"><" + name + L"></" + other + L"></s>", false);
            ExpectBothRead(L"<" + name + L"></" + other + L">", false);
        }
        others.push_back(name + L"x");
        others.push_back(name + L"\u00e9");
        others.push_back(name + L"\U0001F600");
        if (length > 1)
            others.push_back(name.substr(0, length - 1));
        for (const std::wstring &other : others) {
            // After the name has been met twice in the same place, so that it is tried first.
            ExpectBothRead(L"<s>" + element(name, name, L"1") + element(name, name, L"2") +
                               element(other, other, L"3") + element(name, other, L"4") +
                               element(other, name, L"5") + L"</s>",
                           true,
                           L"0:[1:s[" + dumped(name, name, L"1") + L"," + dumped(name, name, L"2") + L"," +
                               dumped(other, other, L"3") + L"," + dumped(name, other, L"4") + L"," +
                               dumped(other, name, L"5") + L"]]");
            ExpectBothRead(L"<s><" + name + L"></" + name + L"><" + name + L"></" + other + L"></s>", false);
        }
        ExpectBothRead(L"<s><" + name + L"></" + name + L"><" + name + L"></" + name + L"x></s>", false);
        // A name met before, now without its '=' or value, or repeated.
        ExpectBothRead(L"<s><e " + name + L"='1'/><e " + name + L"='1'/><e " + name + L"/></s>", false);
        ExpectBothRead(L"<s><e " + name + L"='1'/><e " + name + L"='1'/><e " + name + L"='1' " + name +
                           L"='2'/></s>",
                       false);
        ExpectBothRead(L"<s><e " + name + L"='1'/><e " + name + L"='1'/><e " + name + L"=1/></s>", false);
        ExpectBothRead(L"<s><e " + name + L"='1'/><e " + name + L"='1'/><e " + name + L"='1\"/></s>", false);
    }
}

// Attributes are set apart by whitespace of any kind and length, and their names start as names
// do; the tag ends after whitespace or straight after a value.
TEST(XmlParse, WhatSetsAttributesApart) {
    const struct {
        std::wstring text;
        std::wstring dump; // "" for a fault
    } cases[] = {
        {L"<a b='1' c='2'/>", L"0:[1:a b=\"1\" c=\"2\"]"},
        {L"<a b='1'\tc='2'\n\r d='3'  e='4' />", L"0:[1:a b=\"1\" c=\"2\" d=\"3\" e=\"4\"]"},
        {L"<a b='1' >x</a >", L"0:[1:a b=\"1\"[2:=\"x\"]]"},
        {L"<a b='1'\n/>", L"0:[1:a b=\"1\"]"},
        {L"<a _b='1' :c='2' \u00e9='3'/>", L"0:[1:a _b=\"1\" :c=\"2\" \u00e9=\"3\"]"},
        {L"<a b='1'c='2'/>", L""},
        {L"<a 1='x'/>", L""},
        {L"<a -b='x'/>", L""},
        {L"<a .b='x'/>", L""},
        {L"<a ='x'/>", L""},
        {L"<a b='1' / >", L""},
        {L"<a b='1' <c='2'/>", L""},
        {L"<s><e b='1' c='2'/><e b='1' 1c='2'/></s>", L""},
        {L"<s><e b='1' c='2'/><e b='1' c='2'd='3'/></s>", L""},
        // After elements of the same attributes set apart by one blank each.
        {L"<s><e b='1' c='2'/><e b='1' c='2'/><e b='1'\tc='2'/><e b='1'  c='2'/><e b='1'\nc='2'/></s>",
         L"0:[1:s[1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e "
         L"b=\"1\" "
         L"c=\"2\"]]"},
        {L"<s><e b='1' c='2'/><e b='1' c='2'/><e b='1'c='2'/><e b='1' c='2'/></s>", L""},
        {L"<s><e b='1' c='2'/><e b='1' c='2'/><e b='1' c='2'c='3'/><e b='1' c='2'/></s>", L""},
        {L"<s><e b='1' c='2'/><e b='1' c='2'/><e  b='1' c='2'/><e\tb='1' c='2'/><e b='1' c='2'/></s>",
         L"0:[1:s[1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e b=\"1\" c=\"2\",1:e "
         L"b=\"1\" "
         L"c=\"2\"]]"},
        {L"<s><e b='1' c='2'/><e b='1' c='2'/><eb='1' c='2'/><e b='1' c='2'/></s>", L""},
    };
    for (const auto &c : cases)
        ExpectBothRead(c.text, !c.dump.empty(), c.dump);
}

// A repeated name is refused among attributes that are all as an element of the same name had
// them before, in any place, also when they come from elements before it of different lengths.
TEST(XmlParse, RepeatsAmongAttributesAsBefore) {
    const std::wstring cases[] = {
        L"<s><e a='1' b='2' c='3'/><e c='1'/><e c='1' b='2' c='3'/></s>",
        L"<s><e a='1' b='2' c='3'/><e a='1' b='2' c='3'/><e a='1' b='2' a='3'/></s>",
        L"<s><e a='1' b='2'/><e b='1'/><e b='1' b='2'/></s>",
        L"<s><e a='1' b='2' c='3' d='4'/><e a='1' d='2'/><e a='1' d='2' c='3' d='4'/></s>",
        L"<s><e a='1'/><e a='1' a='1'/></s>",
    };
    for (const std::wstring &text : cases) {
        ExpectBothRead(text, false);
        // Far from the text's end too, where the attributes are tried sixteen characters at once.
        ExpectBothRead(text.substr(0, text.size() - 4) + L"<padding-to-the-end/></s>", false);
    }
    ExpectBothRead(
        L"<s><e a='1' b='2' c='3'/><e c='1'/><e c='1' b='2' a='3'/><e c='1' b='2' a='3'/></s>", true,
        L"0:[1:s[1:e a=\"1\" b=\"2\" c=\"3\",1:e c=\"1\",1:e c=\"1\" b=\"2\" a=\"3\",1:e c=\"1\" b=\"2\" "
        L"a=\"3\"]]");
}

// Values that reach the end of the room made for them, at every place, in a fresh document and
// in one that keeps the room of the text before.
TEST(XmlParse, ValuesThatReachTheEndOfTheirRoom) {
    XmlDocument kept;
    for (size_t n = 0; n <= 300; ++n) {
        const std::wstring x(n, L'x'), y(n + 1, L'y');
        const std::wstring text =
            L"<s><a v='" + x + L"'/><a v='" + y + L"'>" + x + L"&amp;" + y + L"</a></s>";
        ExpectBothRead(text, true,
                       L"0:[1:s[1:a v=\"" + x + L"\",1:a v=\"" + y + L"\"[2:=\"" + x + L"&" + y + L"\"]]]");
        XmlDocument strict;
        ASSERT_TRUE(sc::ParseXmlWide(text, kept));
        ASSERT_EQ(sc::ParseXmlStrict(text, strict).status, sc::XmlLoadResult::Parsed);
        EXPECT_TRUE(kept.SameAs(strict));
    }
    // Many short values alike, denser than the room first made for them: the store fills up
    // in the middle of one, at every place.
    for (size_t n = 0; n <= 16; ++n) {
        std::wstring text = L"<s" + std::wstring(n, L's') + L">",
                     dump = L"0:[1:s" + std::wstring(n, L's') + L"[";
        for (int i = 0; i < 200; ++i) {
            text += L"<a v='12345678' w='x'/>";
            dump += L"1:a v=\"12345678\" w=\"x\",";
        }
        dump.back() = L']';
        ExpectBothRead(text + L"</s" + std::wstring(n, L's') + L">", true, dump + L"]");
    }
}

// The single pass keeps its tables from one text to the next on a thread: every text reads as it
// does first, whatever came before it (the same element names with other attributes, more
// names or element names than the kept tables hold, a refused text), also on a new thread.
TEST(XmlParse, ATextReadsAsItDoesFirstWhateverCameBefore) {
    std::wstring manyNames = L"<s", manyElements = L"<s>";
    for (int i = 0; i < 3000; ++i)
        manyNames += L" n" + std::to_wstring(i) + L"='" + std::to_wstring(i) + L"'";
    manyNames += L"/>";
    for (int i = 0; i < 400; ++i)
        manyElements += L"<e" + std::to_wstring(i) + L" a='1'><e" + std::to_wstring(i + 1) + L"/></e" +
                        std::to_wstring(i) + L">";
    manyElements += L"</s>";
    const std::vector<std::wstring> texts = {
        L"<FireEvent><Event ID='2' SubID='1' SourceType='App' Animation='-1'></Event></FireEvent>",
        L"<FireEvent><Event Animation='3' ID='5' SourceSpecies='Orc'/></FireEvent>",
        L"<Event><FireEvent x='1'><Event ID='1'/></FireEvent><Event/></Event>",
        manyNames,
        L"<FireEvent><Event ID='2' SubID='1' SourceType='App' Animation='-1'></Event></FireEvent>",
        L"<a b='1' b='2'/>", // refused
        manyElements,
        L"<s><a v='1' w='2'/><a w='2' v='1'/><b><a/></b></s>",
        L"<FireEvent><Event ID='2' SubID='1' SourceType='App' Animation='-1'></Event></FireEvent>",
    };
    auto readAll = [&texts] {
        for (const std::wstring &text : texts) {
            SCOPED_TRACE(testing::PrintToString(text.substr(0, 60)));
            XmlDocument fast, strict;
            const bool taken = sc::ParseXmlWide(text, fast);
            const bool parsed = sc::ParseXmlStrict(text, strict).status == sc::XmlLoadResult::Parsed;
            EXPECT_EQ(taken, parsed);
            if (taken && parsed) {
                EXPECT_TRUE(fast.SameAs(strict));
            }
        }
    };
    readAll();
    readAll();
    std::thread other(readAll);
    other.join();
}
