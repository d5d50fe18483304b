/*
 * Tests that fix how XmlReader parses a text with Load and then walks it like a cursor.
 * SelectElements makes a list current at index 0, the attribute readers fetch the item at that
 * index, and MoveNext goes on only if the current node has a next sibling, raising the index by
 * one. For nested elements the order is SaveList, EnterChildren, a walk over the children,
 * LeaveToParent, RestoreList, because entering replaces the current list. Each test builds its own
 * readers, so no state passes between tests.
 */
#include "space/XmlReader.h"
#include "xml_testing/xml_cases.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Only the start of the message is compared with messagePrefix, so a row can stop before the
// column or the parser's wording.
struct LoadCase {
    const wchar_t *text;
    int result;
    const wchar_t *messagePrefix;
};

TEST(XmlReader, LoadResultsAndMessages) {
    // Empty text counts as a success with its own message, while three blanks fail. In `<a/><b/>`
    // the first element fills columns 1 to 4, so the error must point at column 5.
    const LoadCase cases[] = {
        {L"", 1, L"EMPTY DOCUMENT!"},
        {L"<SpaceInfo/>", 1, L"SUCCESS!"},
        {L"<?xml version='1.0'?>\r\n<!-- c -->\r\n<SpaceInfo></SpaceInfo>\r\n", 1, L"SUCCESS!"},
        {L"<SpaceInfo>", 0, L"[Lines:1, Cols:"},
        {L"   ", 0, L"[Lines:1, Cols:"},
        {L"<a/><b/>", 0, L"[Lines:1, Cols:5]  Only one top level element"},
        {L"text<a/>", 0, L"[Lines:1, Cols:1]  Invalid at the top level"},
        {L"<a x='1'/>tail", 0, L"[Lines:1, Cols:"},
        {L"not xml at all", 0, L"[Lines:"},
    };
    for (const LoadCase &c : cases) {
        SCOPED_TRACE(testing::PrintToString(std::wstring(c.text)));
        XmlReader reader;
        std::wstring message = L"untouched";
        EXPECT_EQ(reader.Load(c.text, message), c.result);
        EXPECT_EQ(message.rfind(c.messagePrefix, 0), 0u) << testing::PrintToString(message);
        // Only a parsed document can be read; an empty or failed text leaves none.
        EXPECT_EQ(reader.SelectElements(L"SpaceInfo") != nullptr, c.result == 1 && c.text[0] != 0);
    }
}

// The document table every reader of the system must agree on (the editor's runs it too).
TEST(XmlReader, SameAnswerAndTextAsEveryReader) {
    for (const sc::testing::XmlDocumentCase &c : sc::testing::XmlDocumentCases()) {
        SCOPED_TRACE(testing::PrintToString(c.text.substr(0, 80)));
        XmlReader reader;
        std::wstring message = L"untouched";
        EXPECT_EQ(reader.Load(c.text, message), c.loads ? 1 : 0);
        EXPECT_EQ(message, c.message);
        // The selection must come before GetAttribute, which reads from the first `a` element. A
        // null list means there is no document; a loaded document without an `a` still gives a
        // list.
        const XmlNodeList *list = reader.SelectElements(L"a");
        EXPECT_EQ(list != nullptr, c.loads && !c.text.empty());
        EXPECT_EQ(reader.GetAttribute(L"v"), c.value);
    }
}

TEST(XmlReader, ParseErrorNamesLineAndColumnOfTheFault) {
    // The control's start-up script: its third line opens "<BackId='1'", which cannot parse.
    const std::wstring script = L"<SpaceInfo>\r\n<Resource Caption='' DefaultPath='' "
                                L"RenderMethod='character' ShadowMethod='mirror'>\r\n"
                                L"<BackId='1' Alias='Sample' FileUrl='' Top='' Bottom='' Right='' "
                                L"Left=''>\r\n</Back>\r\n</Resource>\r\n"
                                L"</SpaceInfo>";
    XmlReader reader;
    std::wstring message;
    EXPECT_EQ(reader.Load(script, message), 0);
    EXPECT_EQ(message.rfind(L"[Lines:3, Cols:", 0), 0u) << message;
    // Two blanks, then the parser's reason.
    size_t close = message.find(L"]  ");
    ASSERT_NE(close, std::wstring::npos);
    // The blanks sit at close + 1 and close + 2, so a size above close + 3 means the reason has at
    // least one character.
    EXPECT_GT(message.size(), close + 3);
    EXPECT_EQ(reader.SelectElements(L"Resource"), nullptr);

    // Columns count characters, not bytes (the two accented letters take four bytes).
    EXPECT_EQ(reader.Load(L"<a\u00e9\u00e9 x=>", message), 0);
    EXPECT_EQ(message.rfind(L"[Lines:1, Cols:8]", 0), 0u) << message;
}

TEST(XmlReader, FailedLoadDropsThePreviousDocument) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<SpaceInfo><Event Id='1'/></SpaceInfo>", message), 1);
    ASSERT_NE(reader.SelectElements(L"Event"), nullptr);
    // The failure follows a good load on the same reader, so a list or node kept from the old
    // document would show up in the checks below.
    EXPECT_EQ(reader.Load(L"<SpaceInfo>", message), 0);
    EXPECT_EQ(reader.SelectElements(L"Event"), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"");
    EXPECT_FALSE(reader.MoveNext());
}

// Reads every element of one name the way the script readers do: item [index], then a sibling step.
std::vector<std::wstring> ReadLoop(XmlReader &reader, const wchar_t *name, const wchar_t *attr) {
    std::vector<std::wstring> read;
    if (!reader.SelectElements(name))
        return read;
    // The read comes before the first MoveNext because that step needs a current node, which
    // HasAttribute fetches. Asking HasAttribute, not testing for an empty value, keeps an index
    // past the list out of the result.
    do {
        if (reader.HasAttribute(attr))
            read.push_back(reader.GetAttribute(attr));
    } while (reader.MoveNext());
    return read;
}

TEST(XmlReader, SelectionSearchesTheWholeDocumentAndAbsentNamesGiveAnEmptyList) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<SpaceInfo><Species><Attr Id='1'/><Attr Id='2'/></Species>"
                          L"<Species><Attr Id='3'/></Species></SpaceInfo>",
                          message),
              1);
    const XmlNodeList *attrs = reader.SelectElements(L"Attr");
    ASSERT_NE(attrs, nullptr);
    EXPECT_EQ(attrs->Length(), 3);

    const XmlNodeList *none = reader.SelectElements(L"ResourceEvent");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Length(), 0);
    EXPECT_FALSE(reader.HasAttribute(L"Id"));
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"");
    EXPECT_FALSE(reader.MoveNext());

    // The star matches every element: one SpaceInfo, two Species and three Attr make 6.
    EXPECT_EQ(reader.SelectElements(L"*")->Length(), 6);
}

TEST(XmlReader, IndexAndSiblingWalkPart) {
    // In the second row A 1 has the sibling X, so the index becomes 1, but the read takes list
    // item 1, which is A 2 inside Y. Its sibling A 3 allows one more step, and there the walk
    // ends.
    struct Case {
        const wchar_t *xml;
        std::vector<std::wstring> read;
    } cases[] = {
        // Siblings: every element is read.
        {L"<S><A n='1'/><A n='2'/><A n='3'/></S>", {L"1", L"2", L"3"}},
        // Another element between them still counts as a sibling step; the index reads on.
        {L"<S><A n='1'/><X/><Y><A n='2'/><A n='3'/></Y></S>", {L"1", L"2", L"3"}},
        // The item read has no next sibling: the walk stops although the list holds more.
        {L"<S><Y><A n='1'/></Y><A n='2'/></S>", {L"1"}},
        // More siblings than list items: the index runs past the list and reads nothing.
        {L"<S><A n='1'/><B/><C/></S>", {L"1"}},
    };
    for (const Case &c : cases) {
        XmlReader reader;
        std::wstring message;
        ASSERT_EQ(reader.Load(c.xml, message), 1) << message;
        EXPECT_EQ(ReadLoop(reader, L"A", L"n"), c.read) << testing::PrintToString(std::wstring(c.xml));
    }
}

TEST(XmlReader, ChildrenByPositionWithSavedParentList) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<SpaceInfo><Dialog Id='1'><Ctrl Id='10'/><!-- note --><Ctrl Id='11'/></Dialog>"
                          L"<Dialog Id='2'/><Dialog Id='3'><Ctrl Id='30'/></Dialog></SpaceInfo>",
                          message),
              1);
    ASSERT_NE(reader.SelectElements(L"Dialog"), nullptr);
    std::vector<std::wstring> seen;
    do {
        // Reading Id also makes this Dialog the current node, which EnterChildren needs.
        std::wstring id = reader.GetAttribute(L"Id");
        reader.SaveList();
        if (reader.EnterChildren()) {
            do {
                std::wstring name = reader.GetNodeName();
                seen.push_back(id + L":" + name + L":" + reader.GetAttribute(L"Id"));
            } while (reader.MoveNext());
            // The current node must be the Dialog again before the outer MoveNext, or the step
            // would look for a sibling of the last child.
            reader.LeaveToParent();
        } else {
            seen.push_back(id + L":none");
        }
        // Runs for a childless Dialog too, since SaveList was called before the outcome of
        // EnterChildren was known; each save needs its restore.
        reader.RestoreList();
    } while (reader.MoveNext());
    // The child list holds every kind of node, so the comment takes a position of its own and has
    // an empty Id.
    std::vector<std::wstring> expected = {L"1:Ctrl:10", L"1:#comment:", L"1:Ctrl:11", L"2:none",
                                          L"3:Ctrl:30"};
    EXPECT_EQ(seen, expected);
}

TEST(XmlReader, SavedPlacesNest) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(
        reader.Load(L"<S><D Id='1'><C Id='10'><K Id='100'/></C><C Id='11'/></D><D Id='2'/></S>", message), 1);
    ASSERT_EQ(reader.SelectElements(L"D")->Length(), 2);
    // No attribute has been read yet, so this call supplies the current node that EnterChildren
    // starts from.
    reader.SyncCurrentNode();
    reader.SaveList(); // on D 1 in the list of D elements
    ASSERT_NE(reader.EnterChildren(), nullptr);
    reader.SaveList(); // on C 10 in D 1's children
    ASSERT_NE(reader.EnterChildren(), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"100");
    reader.LeaveToParent();
    // The last place saved comes back first: this restores D 1's children at C 10, and the second
    // restore brings back the list of D elements at D 1.
    reader.RestoreList();
    reader.SyncCurrentNode();
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"10");
    EXPECT_TRUE(reader.MoveNext());
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"11");
    reader.LeaveToParent();
    reader.RestoreList();
    reader.SyncCurrentNode();
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"1");
    EXPECT_EQ(reader.CurrentList()->Length(), 2);
    EXPECT_TRUE(reader.MoveNext());
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"2");
}

TEST(XmlReader, EnteringChildrenWithoutSavingLosesTheParentList) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<S><D Id='1'><C Id='10'/></D><D Id='2'/></S>", message), 1);
    ASSERT_EQ(reader.SelectElements(L"D")->Length(), 2);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"1");
    ASSERT_NE(reader.EnterChildren(), nullptr);
    EXPECT_EQ(reader.CurrentList()->Length(), 1);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"10");
    // This moves the current node only; the list stays that of D 1's children, and the list of two
    // D elements is gone.
    reader.LeaveToParent();
    reader.RestoreList(); // nothing was saved: the child list stays current
    EXPECT_EQ(reader.CurrentList()->Length(), 1);
    EXPECT_EQ(reader.Index(), 0);
}

TEST(XmlReader, NoCurrentNodeBeforeTheFirstRead) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<S><A/></S>", message), 1);
    // Load alone selects nothing, so there is no node to enter, name or step from.
    EXPECT_EQ(reader.EnterChildren(), nullptr);
    EXPECT_EQ(reader.GetNodeName(), L"");
    EXPECT_FALSE(reader.MoveNext());
    ASSERT_NE(reader.SelectElements(L"S"), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"x"), L""); // fetches item [0]
    EXPECT_EQ(reader.GetNodeName(), L"S");
}

TEST(XmlReader, AttributesComeBackDecoded) {
    XmlReader reader;
    std::wstring message;
    // The numeric references 65 and hexadecimal 42 stand for A and B. The raw tab and line feed in
    // T each become one blank through XML attribute normalization.
    ASSERT_EQ(reader.Load(L"<S A='x &amp; y &lt;z&gt; &apos;q&apos; &quot;w&quot; &#65;&#x42;' E='' "
                          L"T='a\tb\nc' U='\u00fc\u4e2d\U0001F600'/>",
                          message),
              1);
    ASSERT_NE(reader.SelectElements(L"S"), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"A"), L"x & y <z> 'q' \"w\" AB");
    // An empty attribute and a missing one both read as an empty string, so only HasAttribute
    // tells them apart.
    EXPECT_TRUE(reader.HasAttribute(L"E"));
    EXPECT_EQ(reader.GetAttribute(L"E"), L"");
    EXPECT_FALSE(reader.HasAttribute(L"e")); // names are case-sensitive
    EXPECT_EQ(reader.GetAttribute(L"T"), L"a b c");
    EXPECT_EQ(reader.GetAttribute(L"U"), L"\u00fc\u4e2d\U0001F600");
}

TEST(XmlReader, NamesOutsideAsciiAreMatchedWhole) {
    XmlReader reader;
    std::wstring message;
    ASSERT_EQ(reader.Load(L"<R><\u00c4l \u00fc='1' u='2' Ab='3' A='4'/><\u00c4l/><Al/></R>", message), 1);
    EXPECT_EQ(reader.SelectElements(L"Al")->Length(), 1);
    ASSERT_EQ(reader.SelectElements(L"\u00c4l")->Length(), 2);
    EXPECT_EQ(reader.GetAttribute(L"\u00fc"), L"1");
    EXPECT_EQ(reader.GetAttribute(std::wstring(L"u")), L"2");
    EXPECT_EQ(reader.GetAttribute(L"A"), L"4"); // not the prefix of a longer name
    EXPECT_FALSE(reader.HasAttribute(L"\u00c4"));
    // A second selection of the same name starts the walk again from the first element.
    EXPECT_TRUE(reader.MoveNext());
    EXPECT_EQ(reader.Index(), 1);
    EXPECT_EQ(reader.SelectElements(L"\u00c4l")->Length(), 2);
    EXPECT_EQ(reader.Index(), 0);
    EXPECT_TRUE(reader.HasAttribute(L"Ab"));
}

} // namespace
