/*
 * Pins down what callers may rely on in the XML reader and in the small text helpers. The reader
 * is used in a fixed order: load a text, select elements by name, read attributes at the current
 * position, then step on or go down into the children. A selection replaces the one before it, and
 * the reads go to the position it set. The tests also fix the results for empty, malformed and
 * missing input, which differ from one another.
 */
#include <gtest/gtest.h>

#include "XmlReader.h"

TEST(XmlReaderTest, EmptyTextLoadsNothing) {
    rw::XmlReader reader;
    // Starts with a value so that the check shows it is overwritten.
    std::wstring error = L"old";
    // Loading an empty text counts as success although there is no document, so the return value
    // alone does not tell whether anything can be selected; the null list does.
    EXPECT_TRUE(reader.Load(L"", error));
    EXPECT_EQ(error, L"EMPTY DOCUMENT!");
    EXPECT_EQ(reader.SelectElements(L"SpaceInfo"), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"");
}

TEST(XmlReaderTest, MalformedTextGivesLineAndColumn) {
    rw::XmlReader reader;
    std::wstring error;
    EXPECT_FALSE(reader.Load(L"<SpaceInfo>\n  <Resource></Resurce>\n</SpaceInfo>", error));
    // Searching backwards from position 0 can match just at the start, so this tests for a prefix.
    // The mismatched end tag is on the second line; the column is left open.
    EXPECT_EQ(error.rfind(L"[Lines:2, Cols:", 0), 0u) << std::string(error.begin(), error.end());
    EXPECT_NE(error.find(L"]  "), std::wstring::npos);
    EXPECT_EQ(reader.SelectElements(L"Resource"), nullptr);

    // The same reader is used again after a failure and must report the position in the new text.
    EXPECT_FALSE(reader.Load(L"not xml at all", error));
    EXPECT_EQ(error.rfind(L"[Lines:1, Cols:", 0), 0u);
}

TEST(XmlReaderTest, SelectsInDocumentOrderAndReadsAttributes) {
    rw::XmlReader reader;
    std::wstring error;
    ASSERT_TRUE(reader.Load(L"<SpaceInfo><Resource><CharacterCluster><Character Id='3' Alias='A &amp; B' "
                            L"XPosition='1.5'/><Character Id='7'/></CharacterCluster></Resource></SpaceInfo>",
                            error));
    EXPECT_EQ(error, L"SUCCESS!");
    rw::XmlReader::NodeList list = reader.SelectElements(L"Character");
    ASSERT_NE(list, nullptr);
    ASSERT_EQ(list->Length(), 2);
    EXPECT_EQ(reader.GetNodeName(), L"Character");
    EXPECT_EQ(reader.GetInt(L"Id"), 3);
    EXPECT_EQ(reader.GetAttribute(L"Alias"), L"A & B");
    EXPECT_FLOAT_EQ(reader.GetFloat(L"XPosition"), 1.5f);
    EXPECT_TRUE(reader.HasAttribute(L"Alias"));
    EXPECT_FALSE(reader.HasAttribute(L"Species"));
    // A missing attribute reads as an empty text or as 0. HasAttribute is what tells it apart from
    // one that is really empty or zero.
    EXPECT_EQ(reader.GetAttribute(L"Species"), L"");
    EXPECT_EQ(reader.GetInt(L"Species"), 0);
    ASSERT_TRUE(reader.MoveNext());
    EXPECT_EQ(reader.GetInt(L"Id"), 7);
    EXPECT_FALSE(reader.MoveNext());

    // No match gives a list of length 0, while null means that no document is loaded. The earlier
    // selection is gone as well, so the read below finds nothing.
    rw::XmlReader::NodeList none = reader.SelectElements(L"NPC");
    ASSERT_NE(none, nullptr);
    EXPECT_EQ(none->Length(), 0);
    EXPECT_EQ(reader.GetAttribute(L"Id"), L"");
}

TEST(XmlReaderTest, IterationStopsAtTheLastChildOfAParent) {
    // Two Event elements in different parents: stepping ends after the first parent's last child.
    rw::XmlReader reader;
    std::wstring error;
    ASSERT_TRUE(reader.Load(L"<R><A><Event Id='1'/></A><B><Event Id='2'/></B></R>", error));
    reader.SelectElements(L"Event");
    EXPECT_EQ(reader.GetInt(L"Id"), 1);
    // Stepping does not cross into the second parent, so a caller cannot reach each match in a
    // document by MoveNext alone.
    EXPECT_FALSE(reader.MoveNext());
}

TEST(XmlReaderTest, EnterChildrenAndRestoreCursor) {
    rw::XmlReader reader;
    std::wstring error;
    ASSERT_TRUE(reader.Load(L"<FromSpaceEvent EventTag='OnCurrentNode'><Species Id='3' Alias='a'/>"
                            L"<Species Id='7' Alias='b'/></FromSpaceEvent>",
                            error));
    reader.SelectElements(L"FromSpaceEvent");
    // Entering needs a read at the position first.
    EXPECT_EQ(reader.EnterChildren(), nullptr);
    EXPECT_EQ(reader.GetAttribute(L"EventTag"), L"OnCurrentNode");
    // The position has to be saved before going down, since entering the children replaces the
    // current list.
    rw::XmlReader::Cursor saved = reader.SaveCursor();
    rw::XmlReader::NodeList children = reader.EnterChildren();
    ASSERT_NE(children, nullptr);
    std::vector<int> ids;
    // Entering already stands on the first child, so it is read before the first step; a loop that
    // stepped first would miss Id 3.
    do {
        ids.push_back(reader.GetInt(L"Id"));
    } while (reader.MoveNext());
    EXPECT_EQ(ids, (std::vector<int>{3, 7}));
    // A leaf has no children: none, and the list stays.
    EXPECT_EQ(reader.EnterChildren(), nullptr);
    EXPECT_EQ(reader.GetInt(L"Id"), 7);
    ASSERT_NE(reader.LeaveToParent(), nullptr);
    reader.RestoreCursor(saved);
    EXPECT_EQ(reader.GetAttribute(L"EventTag"), L"OnCurrentNode");
}

TEST(XmlTextTest, EscapeReplacesEachOfTheFiveOnce) {
    EXPECT_EQ(EscapeXmlText(L"a&b<c>d'e\"f"), L"a&amp;b&lt;c&gt;d&apos;e&quot;f");
    // Escaping is not repeatable without change: text that is already escaped gains another level.
    // Raw text must go through it exactly once.
    EXPECT_EQ(EscapeXmlText(L"&amp;"), L"&amp;amp;");
    EXPECT_EQ(EscapeXmlText(L"plain ÄÖ"), L"plain ÄÖ");
}

TEST(XmlTextTest, FileNameAndExtension) {
    struct Case {
        const wchar_t *path, *name, *ext;
    } cases[] = {
        {L"C:\\Game\\Resource\\A\\Mesh\\hero.cha", L"hero.cha", L".cha"},
        {L"Resource/A/Mesh/tree.x.cha", L"tree.x.cha", L".cha"},
        {L"folder\\README", L"README", L""},
        {L"plain.tmpl", L"plain.tmpl", L".tmpl"},
    };
    for (const Case &c : cases) {
        // Both start with a value to show that an absent extension is written as empty, not left
        // alone.
        std::wstring name = L"old", ext = L"old";
        GetFileName(c.path, name);
        GetFileExt(c.path, ext);
        EXPECT_EQ(name, c.name);
        EXPECT_EQ(ext, c.ext);
    }
    // An empty path leaves the name untouched, so the caller must set it beforehand.
    std::wstring unchanged = L"keep";
    GetFileName(L"", unchanged);
    EXPECT_EQ(unchanged, L"keep");
}
