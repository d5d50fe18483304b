/*
 * Exercises the CString interface on short literal texts: slicing, searching, editing, tokenizing,
 * direct buffer access and formatting. Each test builds its own strings, but steps within a test
 * often work on the text left by the step before, so their order matters.
 */
#include "base/cstring.h"

#include <gtest/gtest.h>

TEST(CString, SlicesClampTheirCounts) {
    CString s(L"Resource\\S\\Mesh");
    EXPECT_EQ(s.Left(8), L"Resource");
    EXPECT_EQ(s.Right(4), L"Mesh");
    EXPECT_EQ(s.Mid(9, 1), L"S");
    EXPECT_EQ(s.Mid(11), L"Mesh");
    EXPECT_EQ(s.Left(100), s);
    EXPECT_EQ(s.Left(-1), L"");
    EXPECT_EQ(s.Mid(50), L"");
    EXPECT_EQ(s.Right(-3), L"");
    EXPECT_EQ(s.Find(L'\\'), 8);
    EXPECT_EQ(s.Find(L'\\', 9), 10);
    EXPECT_EQ(s.ReverseFind(L'\\'), 10);
    EXPECT_EQ(s.Find(L"Mesh"), 11);
    EXPECT_EQ(s.Find(L"none"), -1);
    EXPECT_EQ(s.Find(L'R', 99), -1);
}

TEST(CString, PositionsOutOfRangeThrow) {
    CString s(L"ab");
    EXPECT_EQ(s.GetAt(1), L'b');
    // Reading reaches one place further than writing: index 2 of "ab" is the terminator, which
    // SetAt refuses to overwrite.
    EXPECT_EQ(s.GetAt(2), L'\0'); // the terminator may be read
    EXPECT_THROW(s.GetAt(3), CInvalidArgException);
    EXPECT_THROW(s.GetAt(-1), CInvalidArgException);
    EXPECT_THROW(s.SetAt(2, L'x'), CInvalidArgException);
    s.SetAt(0, L'x');
    EXPECT_EQ(s, L"xb");
}

TEST(CString, EditsAndComparisons) {
    CString s(L"  a,b,,c  ");
    s.Trim();
    EXPECT_EQ(s, L"a,b,,c");
    // Edits return counts or lengths. Three commas become six semicolons, so Remove gives 6;
    // Insert and Delete return the new length.
    EXPECT_EQ(s.Replace(L",", L";;"), 3);
    EXPECT_EQ(s, L"a;;b;;;;c");
    EXPECT_EQ(s.Remove(L';'), 6);
    EXPECT_EQ(s.Insert(1, L"-"), 4);
    EXPECT_EQ(s, L"a-bc");
    EXPECT_EQ(s.Delete(1, 2), 2);
    EXPECT_EQ(s, L"ac");
    EXPECT_EQ(CString(L"Mesh").CompareNoCase(L"MESH"), 0);
    EXPECT_LT(CString(L"a").Compare(L"b"), 0);
    EXPECT_EQ(CString(L"AbC").MakeUpper(), L"ABC");
    EXPECT_EQ(CString(L"AbC").MakeLower(), L"abc");
    EXPECT_EQ(CString(L"xxhixx").Trim(L'x'), L"hi");
    EXPECT_EQ(L"pre" + CString(L"fix") + L'!', L"prefix!");
    EXPECT_TRUE(CString(L"a") < CString(L"b"));
}

TEST(CString, TokenizeWalksAllTokens) {
    CString s(L"one, two,,three");
    int pos = 0;
    std::vector<std::wstring> tokens;
    // The position is tested before the token is stored, because -1 means that no token was found.
    // Comma and space each separate, and runs of them yield no empty tokens.
    for (CString t = s.Tokenize(L", ", pos); pos != -1; t = s.Tokenize(L", ", pos))
        tokens.push_back(t.str());
    EXPECT_EQ(tokens, (std::vector<std::wstring>{L"one", L"two", L"three"}));
}

TEST(CString, BufferAccessAndFormat) {
    CString s;
    wchar_t *p = s.GetBuffer(10);
    wcscpy(p, L"hello");
    // Without an argument the length is taken from the terminator that wcscpy wrote.
    s.ReleaseBuffer();
    EXPECT_EQ(s.GetLength(), 5);
    s.ReleaseBuffer(2);
    EXPECT_EQ(s, L"he");
    EXPECT_THROW(s.ReleaseBuffer(5), CInvalidArgException);
    CString name(L"Sample");
    // %s takes wide text, as on Windows; the standard wide functions would read it as narrow.
    s.Format(L"Resource\\%s\\Mesh\\%s", name, L"a.cha");
    EXPECT_EQ(s, L"Resource\\Sample\\Mesh\\a.cha");
    s.AppendFormat(L" %d", 3);
    EXPECT_EQ(s, L"Resource\\Sample\\Mesh\\a.cha 3");
    EXPECT_EQ(CString("utf-8 \xC3\xA9"), L"utf-8 \u00e9");
}
