#include "xml/xmlcursor.h"
#include "xml/xmlescape.h"
#include "xml_testing/xml_cases.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cwchar>
#include <string>
#include <vector>

namespace {

std::wstring Message(const sc::XmlLoadResult &r) {
    if (r.status == sc::XmlLoadResult::Empty)
        return L"EMPTY DOCUMENT!";
    if (r.status == sc::XmlLoadResult::Parsed)
        return L"SUCCESS!";
    wchar_t head[64];
    std::swprintf(head, 64, L"[Lines:%d, Cols:%d]  ", r.line, r.column);
    return head + r.reason;
}

TEST(XmlCursor, DocumentTable) {
    for (const sc::testing::XmlDocumentCase &c : sc::testing::XmlDocumentCases()) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        sc::XmlCursor cursor;
        const sc::XmlLoadResult r = cursor.Load(c.text);
        EXPECT_EQ(r.status != sc::XmlLoadResult::Failed, c.loads);
        EXPECT_EQ(Message(r), c.message);
        // Only a parsed document can be read.
        EXPECT_EQ(cursor.HasDocument(), r.status == sc::XmlLoadResult::Parsed);
        sc::XmlList list = cursor.SelectElements(L"a");
        EXPECT_EQ(list != nullptr, r.status == sc::XmlLoadResult::Parsed);
        EXPECT_EQ(cursor.Attribute(L"v"), c.value);
    }
}

TEST(XmlCursor, AFailedLoadDropsThePreviousDocument) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<s><a v='1'/></s>").status, sc::XmlLoadResult::Parsed);
    ASSERT_NE(cursor.SelectElements(L"a"), nullptr);
    EXPECT_EQ(cursor.Attribute(L"v"), L"1");
    EXPECT_EQ(cursor.Load(L"<s><a v='&u;'/></s>").status, sc::XmlLoadResult::Failed);
    EXPECT_EQ(cursor.SelectElements(L"a"), nullptr);
    EXPECT_EQ(cursor.Attribute(L"v"), L"");
    EXPECT_FALSE(cursor.MoveNext());
    EXPECT_EQ(cursor.NodeName(), L"");
}

TEST(XmlCursor, WalksDeepDocumentsWithoutRecursion) {
    // Far deeper than any stack would hold with one frame a level: refused, not crashed.
    sc::XmlCursor cursor;
    const sc::XmlLoadResult r = cursor.Load(sc::testing::NestedDocument(1000000));
    EXPECT_EQ(r.status, sc::XmlLoadResult::Failed);
    EXPECT_EQ(r.line, sc::kXmlMaxDepth + 1);
    // Long flat documents are not limited.
    std::wstring flat = L"<s>";
    for (int i = 0; i < 100000; ++i)
        flat += L"<a v='" + std::to_wstring(i) + L"'/>";
    flat += L"</s>";
    ASSERT_EQ(cursor.Load(flat).status, sc::XmlLoadResult::Parsed);
    ASSERT_EQ(cursor.SelectElements(L"a")->Length(), 100000);
    ASSERT_EQ(cursor.SelectElements(L"*")->Length(), 100001);
}

TEST(XmlCursor, SelectionIndexAndSiblingWalk) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<s><y><a v='1'/></y><a v='2'/><b/></s>").status, sc::XmlLoadResult::Parsed);
    // No current node before the first read.
    EXPECT_EQ(cursor.EnterChildren(), nullptr);
    EXPECT_FALSE(cursor.MoveNext());
    EXPECT_FALSE(cursor.LeaveToParent());
    sc::XmlList list = cursor.SelectElements(L"a");
    ASSERT_EQ(list->Length(), 2);
    EXPECT_EQ(cursor.Attribute(L"v"), L"1");
    // The first item is the last child of its parent: the walk ends with one more in the list.
    EXPECT_FALSE(cursor.MoveNext());
    EXPECT_EQ(cursor.SelectElements(L"none")->Length(), 0);
    EXPECT_EQ(cursor.Attribute(L"v"), L"");
    EXPECT_FALSE(cursor.HasAttribute(L"v"));

    ASSERT_EQ(cursor.SelectElements(L"s")->Length(), 1);
    EXPECT_EQ(cursor.NodeName(), L"s");
    sc::XmlList children = cursor.EnterChildren();
    ASSERT_NE(children, nullptr);
    ASSERT_EQ(children->Length(), 3);
    EXPECT_EQ(cursor.NodeName(), L"y");
    EXPECT_TRUE(cursor.MoveNext());
    EXPECT_EQ(cursor.Attribute(L"v"), L"2");
    EXPECT_TRUE(cursor.MoveNext());
    EXPECT_EQ(cursor.NodeName(), L"b");
    // A leaf: no children, the list stays.
    EXPECT_EQ(cursor.EnterChildren(), nullptr);
    EXPECT_EQ(cursor.List(), children);
    EXPECT_TRUE(cursor.LeaveToParent());
    EXPECT_EQ(cursor.Index(), 0);
    EXPECT_EQ(cursor.Node().Name(), L"s");
}

TEST(XmlCursor, NamesOfNodesThatAreNotElements) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<s>t<!-- c --><![CDATA[d]]><?p x?><e/></s>").status, sc::XmlLoadResult::Parsed);
    cursor.SelectElements(L"s");
    cursor.SyncCurrentNode();
    ASSERT_NE(cursor.EnterChildren(), nullptr);
    std::vector<std::wstring> names;
    do
        names.push_back(cursor.NodeName());
    while (cursor.MoveNext());
    EXPECT_EQ(names, (std::vector<std::wstring>{L"#text", L"#comment", L"#cdata-section", L"p", L"e"}));
}

TEST(XmlCursor, AttributeNamesMatchWholeAndOutsideAscii) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<r \u00fc='1' u='2' Ab='3' A='4'/>").status, sc::XmlLoadResult::Parsed);
    cursor.SelectElements(L"r");
    EXPECT_EQ(cursor.Attribute(L"\u00fc"), L"1");
    EXPECT_EQ(cursor.Attribute(L"u"), L"2");
    EXPECT_EQ(cursor.Attribute(L"A"), L"4");
    EXPECT_FALSE(cursor.HasAttribute(L"a"));
    EXPECT_FALSE(cursor.HasAttribute(std::wstring(L"A\0b", 3)));
}

// Names made at compile time (sc::XmlName of a literal) find what the same names given at run
// time find: names alike in their first seven characters or in length, and outside ASCII.
TEST(XmlCursor, CompileTimeNamesFindWhatRunTimeNamesFind) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor
                  .Load(L"<r OrgXPosition='1' OrgXPositionZ='2' OrgXPositioN='3' OrgXPo='4' "
                        L"\u00fcber='5' x='6' AVeryLongAttributeNameIndeed='7' \u0141x='8' Ax='9' "
                        L"OrgXPo\u0141ition='10'/>")
                  .status,
              sc::XmlLoadResult::Parsed);
    cursor.SelectElements(L"r");
    const struct {
        sc::XmlName name;
        const wchar_t *text;
        const char *value; // null when absent
    } cases[] = {
        {L"OrgXPosition", L"OrgXPosition", "1"},
        {L"OrgXPositionZ", L"OrgXPositionZ", "2"},
        {L"OrgXPositioN", L"OrgXPositioN", "3"},
        {L"OrgXPo", L"OrgXPo", "4"},
        {L"OrgXP", L"OrgXP", nullptr},
        {L"OrgXPositionY", L"OrgXPositionY", nullptr},
        {L"\u00fcber", L"\u00fcber", "5"},
        {L"uber", L"uber", nullptr},
        {L"x", L"x", "6"},
        {L"X", L"X", nullptr},
        {L"", L"", nullptr},
        {L"AVeryLongAttributeNameIndeed", L"AVeryLongAttributeNameIndeed", "7"},
        {L"AVeryLongAttributeNameIndeeD", L"AVeryLongAttributeNameIndeeD", nullptr},
        // Characters alike in their low byte.
        {L"\u0141x", L"\u0141x", "8"},
        {L"Ax", L"Ax", "9"},
        {L"\u0241x", L"\u0241x", nullptr},
        {L"OrgXPo\u0141ition", L"OrgXPo\u0141ition", "10"},
        {L"OrgXPoAition", L"OrgXPoAition", nullptr},
        {L"OrgXPo\u0241ition", L"OrgXPo\u0241ition", nullptr},
    };
    // Asked in two orders, so that the search starts at different places.
    for (int pass = 0; pass < 2; ++pass)
        for (size_t k = 0; k < std::size(cases); ++k) {
            const auto &c = cases[pass == 0 ? k : std::size(cases) - 1 - k];
            SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
            const char *atCompileTime = cursor.AttributeValue(c.name);
            const char *atRunTime = cursor.AttributeValue(c.text);
            EXPECT_EQ(atCompileTime != nullptr, c.value != nullptr);
            EXPECT_EQ(atRunTime != nullptr, c.value != nullptr);
            if (c.value && atCompileTime && atRunTime) {
                EXPECT_STREQ(atCompileTime, c.value);
                EXPECT_STREQ(atRunTime, c.value);
            }
            EXPECT_EQ(cursor.HasAttribute(c.name), c.value != nullptr);
        }
    // A counted name with a NUL inside matches nothing, also where its part before the NUL would.
    EXPECT_EQ(cursor.AttributeValue(sc::XmlName(std::wstring_view(L"x\0y", 3))), nullptr);
    EXPECT_EQ(cursor.AttributeValue(sc::XmlName(std::wstring_view(L"x\0", 2))), nullptr);
}

// A look-up that goes on from the last match reads the attributes of the element at the cursor:
// after the cursor moves to another element whose attributes sit in other places, and after a
// new document is loaded in place of the old one.
TEST(XmlCursor, LookUpsFollowTheCursorAcrossElementsAndDocuments) {
    const struct {
        const wchar_t *text;
        std::vector<std::vector<std::wstring>> expected; // per <e>: a, LongerName, c ("-": absent)
    } cases[] = {
        {L"<r><e a='1' LongerName='2' c='3'/><e c='6' a='4' LongerName='5'/><e LongerName='8'/></r>",
         {{L"1", L"2", L"3"}, {L"4", L"5", L"6"}, {L"-", L"8", L"-"}}},
        {L"<r><e a='x' LongerNamf='y' c='z'/><e/><e c='w' LongerName='v' a='u' d='t'/></r>",
         {{L"x", L"-", L"z"}, {L"-", L"-", L"-"}, {L"u", L"v", L"w"}}},
    };
    sc::XmlCursor cursor;
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        ASSERT_EQ(cursor.Load(c.text).status, sc::XmlLoadResult::Parsed);
        const sc::XmlList list = cursor.SelectElements(L"e");
        ASSERT_EQ(list->Length(), static_cast<long>(c.expected.size()));
        // The last element first, then all in order: each document starts where the one before
        // ended.
        std::vector<size_t> order = {c.expected.size() - 1};
        for (size_t i = 0; i < c.expected.size(); ++i)
            order.push_back(i);
        for (size_t i : order) {
            cursor.SetPosition(list, list->Item(static_cast<long>(i)), static_cast<long>(i));
            const sc::XmlName names[] = {L"a", L"LongerName", L"c"};
            for (int pass = 0; pass < 2; ++pass) // the second pass finds each name again
                for (size_t k = 0; k < 3; ++k) {
                    const wchar_t *value = cursor.AttributeText(names[k]);
                    EXPECT_EQ(value ? std::wstring(value) : std::wstring(L"-"), c.expected[i][k])
                        << "element " << i << " name " << k << " pass " << pass;
                }
        }
    }
}

// A value is read as wide text in place, with its length, and as UTF-8 made once and kept.
TEST(XmlCursor, ValuesAsWideTextAndAsUtf8) {
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<r a='x\u00e9\u4e2d\U0001F600' b='' c='&amp;1'/>").status,
              sc::XmlLoadResult::Parsed);
    cursor.SelectElements(L"r");
    const struct {
        sc::XmlName name;
        std::wstring wide;
        const char *utf8;
    } cases[] = {
        {L"a", L"x\u00e9\u4e2d\U0001F600", "x\xc3\xa9\xe4\xb8\xad\xf0\x9f\x98\x80"},
        {L"b", L"", ""},
        {L"c", L"&1", "&1"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.wide));
        size_t length = 99;
        const wchar_t *text = cursor.AttributeText(c.name, &length);
        ASSERT_NE(text, nullptr);
        EXPECT_EQ(std::wstring(text, length), c.wide);
        EXPECT_EQ(text[length], L'\0');
        const char *utf8 = cursor.AttributeValue(c.name);
        ASSERT_NE(utf8, nullptr);
        EXPECT_STREQ(utf8, c.utf8);
        EXPECT_EQ(cursor.AttributeValue(c.name), utf8);
    }
    EXPECT_EQ(cursor.AttributeText(L"d"), nullptr);
    EXPECT_EQ(cursor.AttributeValue(L"d"), nullptr);
}

TEST(XmlEscape, ReplacesEachOfTheFiveOnceAndKeepsTheRest) {
    const struct {
        const wchar_t *text, *escaped;
    } cases[] = {
        {L"", L""},
        {L"a&b<c>d'e\"f", L"a&amp;b&lt;c&gt;d&apos;e&quot;f"},
        {L"&amp;", L"&amp;amp;"},
        {L"plain \u00c4\u4e2d\U0001F600", L"plain \u00c4\u4e2d\U0001F600"},
    };
    for (const auto &c : cases)
        EXPECT_EQ(sc::EscapeXml(c.text), c.escaped);
    // Escaped text reads back as the original.
    const std::wstring original = L"A & B <'x'> \"y\" &amp;";
    sc::XmlCursor cursor;
    ASSERT_EQ(cursor.Load(L"<a v='" + sc::EscapeXml(original) + L"'/>").status, sc::XmlLoadResult::Parsed);
    cursor.SelectElements(L"a");
    EXPECT_EQ(cursor.Attribute(L"v"), original);
}

// Escaping into a buffer, whole or up to the first null character: characters whose codes lie 64
// (or a multiple of it) above an escaped one, or above the null character, are kept.
TEST(XmlEscape, EscapingIntoABufferWholeOrUpToTheNullCharacter) {
    using namespace std::string_literals;
    const struct {
        std::wstring text, whole, untilNull;
    } cases[] = {
        {L"", L"", L""},
        {L"fgb|~@\u0126\u0127 09\t\r\n.=?"s, L"fgb|~@\u0126\u0127 09\t\r\n.=?"s,
         L"fgb|~@\u0126\u0127 09\t\r\n.=?"s},
        {L"a&b<c>d'e\"f"s, L"a&amp;b&lt;c&gt;d&apos;e&quot;f"s, L"a&amp;b&lt;c&gt;d&apos;e&quot;f"s},
        {L"x<\0y&"s, L"x&lt;\0y&amp;"s, L"x&lt;"s},
        {L"\0&"s, L"\0&amp;"s, L""},
        {L"\U0001F600'\u00e9"s, L"\U0001F600&apos;\u00e9"s, L"\U0001F600&apos;\u00e9"s},
    };
    for (const auto &c : cases) {
        std::vector<wchar_t> room(c.text.size() * sc::kXmlEscapeWidest + 1);
        EXPECT_EQ(std::wstring(room.data(), sc::EscapeXmlInto(room.data(), c.text)), c.whole);
        EXPECT_EQ(std::wstring(room.data(), sc::EscapeXmlUntilNullInto(room.data(), c.text)), c.untilNull);
    }
}

// Appended escaping gives what EscapeXml gives, also for texts longer than the appender's buffer
// and made only of characters that grow six times.
TEST(XmlEscape, AppendedEscapingMatches) {
    std::wstring mixed;
    for (int i = 0; i < 20000; ++i)
        mixed += L"a&<>'\"\u00e9"[(i * i + i / 3) % 7];
    const std::wstring texts[] = {L"", L"x", mixed, std::wstring(sc::TextAppender::kChunk + 5, L'"'),
                                  std::wstring(100, L'q')};
    std::wstring got = L"[", want = L"[";
    {
        sc::TextAppender w(got);
        for (const std::wstring &text : texts) {
            sc::AppendEscapedXml(w, text);
            w.Char(L'|');
            want += sc::EscapeXml(text) + L"|";
        }
    }
    EXPECT_TRUE(got == want);
    std::wstring reference;
    for (wchar_t c : mixed)
        reference += c == L'&'    ? L"&amp;"
                     : c == L'<'  ? L"&lt;"
                     : c == L'>'  ? L"&gt;"
                     : c == L'\'' ? L"&apos;"
                     : c == L'"'  ? L"&quot;"
                                  : std::wstring(1, c);
    EXPECT_TRUE(sc::EscapeXml(mixed) == reference);
}

// The escaped text of each character: its entity, or the character.
std::wstring EscapedOne(wchar_t c) {
    switch (c) {
    case L'&':
        return L"&amp;";
    case L'<':
        return L"&lt;";
    case L'>':
        return L"&gt;";
    case L'\'':
        return L"&apos;";
    case L'"':
        return L"&quot;";
    default:
        return std::wstring(1, c);
    }
}

// Texts of every length up to 13 with one character that stops the plain copy (each of the five
// escaped ones, the null character, and characters 64 or 2^16 above an escaped one) at every
// place, and with two such characters next to each other and four apart: each is escaped whole
// and up to its null character into room of exactly kXmlEscapeWidest characters a character, and
// nothing past that room is written.
TEST(XmlEscape, EveryPlaceOfAnEscapedCharacterInTextsOfEveryLength) {
    const wchar_t stops[] = {L'&', L'<', L'>', L'\'', L'"', L'\0', L'&' + 64, L'\'' + 0x10000, L'\0' + 64};
    for (size_t length = 0; length <= 13; ++length)
        for (size_t at = 0; at < length; ++at)
            for (const wchar_t stop : stops)
                for (const size_t second : {size_t{0}, size_t{1}, size_t{4}}) {
                    std::wstring text;
                    for (size_t i = 0; i < length; ++i)
                        text += static_cast<wchar_t>(L'a' + i);
                    text[at] = stop;
                    if (second && at + second < length)
                        text[at + second] = L'>';
                    std::wstring whole, untilNull;
                    bool ended = false;
                    for (const wchar_t c : text) {
                        whole += EscapedOne(c);
                        ended = ended || c == L'\0';
                        if (!ended)
                            untilNull += EscapedOne(c);
                    }
                    constexpr wchar_t kUntouched = L'#';
                    std::vector<wchar_t> room(text.size() * sc::kXmlEscapeWidest + 8, kUntouched);
                    const size_t limit = text.size() * sc::kXmlEscapeWidest;
                    const auto check = [&](wchar_t *end, const std::wstring &want, const char *form) {
                        EXPECT_EQ(std::wstring(room.data(), end), want)
                            << form << ", length " << length << " at " << at << " second " << second;
                        for (size_t i = limit; i < room.size(); ++i)
                            EXPECT_EQ(room[i], kUntouched) << form << " wrote past its room";
                    };
                    check(sc::EscapeXmlInto(room.data(), text), whole, "whole");
                    std::fill(room.begin(), room.end(), kUntouched);
                    check(sc::EscapeXmlUntilNullInto(room.data(), text), untilNull, "up to the null");
                }
}

} // namespace
