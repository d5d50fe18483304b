/*
 * Checks the editor's file formats down to the byte, then how its saves behave when they fail or
 * are killed. A format test builds the expected bytes by hand with the Put helpers, writes the
 * same data through the editor's writer and compares the two, then reads the file back through the
 * editor's reader. The refusal tests feed hand-made files with a wrong magic or an impossible
 * count to the same readers. Relative names given to the editor and names made by Path() must
 * reach the same folder, or the comparisons would look at other files.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "CountedString.h"
#include "FormatText.h"
#include "SpaceProjectFile.h"
#include "StyleFiles.h"
#include "TestSupport.h"

#include <base_testing/kill_test.h>

#include <functional>

using sc::vocab::ItemKind;

using FilesTest = WorkFolderTest;

TEST_F(FilesTest, CountedStringsRoundTripByteForByte) {
    // The samples cover the empty string, plain ASCII, characters outside ASCII with one beyond 16
    // bits, and a backslash that must not be taken for an escape or a separator.
    const std::wstring texts[] = {L"", L"SpaceProject ver0.1", L"Größe \U0001F600 end", L"a\\b c"};
    {
        EditorFile file;
        ASSERT_TRUE(file.CreateAlways(L"strings.bin"));
        for (const std::wstring &t : texts)
            WriteCountedString(file, t);
        // The explicit length of 10 (3 letters, the NUL, 6 letters) is needed: built from the
        // literal alone, the string would already end at the NUL and the writer's own cut would go
        // untested.
        WriteCountedString(file, std::wstring(L"cut\0hidden", 10)); // stops at the NUL
        ASSERT_TRUE(file.Close());
    }
    // A counted string is a 32-bit count of UTF-16 units followed by two bytes per unit, so the
    // empty string is just four zero bytes.
    std::vector<unsigned char> expected;
    PutCounted(expected, u"");
    PutCounted(expected, u"SpaceProject ver0.1");
    PutCounted(expected, u"Größe \U0001F600 end"); // the emoji is two UTF-16 units
    PutCounted(expected, u"a\\b c");
    PutCounted(expected, u"cut");
    EXPECT_EQ(ReadBytes(Path("strings.bin")), expected);

    EditorFile file;
    ASSERT_TRUE(file.OpenAlways(L"strings.bin"));
    // The strings carry no index, so they can only be read back in the order they were written.
    for (const std::wstring &t : texts) {
        std::unique_ptr<std::wstring> read = ReadCountedString(file);
        ASSERT_NE(read, nullptr);
        EXPECT_EQ(*read, t);
    }
    EXPECT_EQ(ReadCountedText(file), L"cut");
    // At the end of the file the string is null and reads as "(null)".
    EXPECT_EQ(ReadCountedString(file), nullptr);
    // The two readers differ at the end of the file: ReadCountedString tells a missing string from
    // an empty one by null, ReadCountedText turns the missing one into visible text.
    EXPECT_EQ(ReadCountedText(file), L"(null)");
}

TEST_F(FilesTest, CountedStringLargerThanTheFileIsNotRead) {
    std::vector<unsigned char> bytes;
    // The count promises 0x7FFFFFF0 units, almost 4 GiB at two bytes each, while four bytes
    // follow. The doubled count also no longer fits a signed 32-bit integer.
    PutInt32(bytes, 0x7FFFFFF0);
    bytes.insert(bytes.end(), {'a', 0, 'b', 0});
    WriteBytes(Path("big.bin"), bytes);
    EditorFile file;
    ASSERT_TRUE(file.OpenAlways(L"big.bin"));
    EXPECT_EQ(ReadCountedString(file), nullptr);

    WriteBytes(Path("short.bin"), {3, 0}); // a count cut in half
    // The same object is opened a second time with no Close between, so OpenAlways has to move it
    // on to the new file.
    ASSERT_TRUE(file.OpenAlways(L"short.bin"));
    EXPECT_EQ(ReadCountedString(file), nullptr);
}

TEST_F(FilesTest, ProjectLayoutAndRoundTrip) {
    std::vector<std::unique_ptr<ItemRecord>> back, characters, npcs, objects;
    // The vector takes ownership at emplace_back; the raw pointer only serves to fill the fields.
    // Position and size stay unset here, so the defaults -1 and 100 show up in the expected bytes.
    auto *map = new ItemRecord;
    map->Id = 1;
    map->Category = ItemKind::Back;
    map->Alias = L"Arena";
    map->FileUrl = L"arena.bsp";
    back.emplace_back(map);
    auto *hero = new ItemRecord;
    hero->Id = 2;
    hero->Category = ItemKind::Character;
    hero->Species = L"Knight";
    hero->Alias = L"Hero";
    hero->XPosition = 10.0f;
    hero->YPosition = -2.5f;
    hero->XSize = 150.0f;
    hero->YSize = 80.0f;
    hero->ZSize = 33.0f; // not stored
    hero->FileUrl = L"hero.cha";
    characters.emplace_back(hero);
    // The order of this array is the order in the file and the index into Sections when reading: 0
    // Back, 1 Character, 2 NPC, 3 Object.
    const std::vector<std::unique_ptr<ItemRecord>> *sections[4] = {&back, &characters, &npcs, &objects};
    ASSERT_TRUE(WriteSpaceProjectFile(L"p.spa", L"", L"", L"", sections, L"<SpaceInfo/>"));

    std::vector<unsigned char> expected;
    PutCounted(expected, u"SpaceProject ver0.1");
    PutInt32(expected, 0); // title, template name and variable project: three zero counts
    PutInt32(expected, 0);
    PutInt32(expected, 0);
    // A section is its item count followed by the items. An item is Id, category code, species,
    // alias, X, Y, the two sizes and the file name; here count 1, Id 1, code 0 and an empty
    // species.
    PutInt32(expected, 1);
    PutInt32(expected, 1);
    PutInt32(expected, 0);
    PutCounted(expected, u"");
    PutCounted(expected, u"Arena");
    PutFloat(expected, -1.0f);
    PutFloat(expected, -1.0f);
    PutFloat(expected, 100.0f);
    PutFloat(expected, 100.0f);
    PutCounted(expected, u"arena.bsp");
    // The second section reads count 1, Id 2, code 1, so a swap of Id and category would show
    // here.
    PutInt32(expected, 1);
    PutInt32(expected, 2);
    PutInt32(expected, 1);
    PutCounted(expected, u"Knight");
    PutCounted(expected, u"Hero");
    PutFloat(expected, 10.0f);
    PutFloat(expected, -2.5f);
    PutFloat(expected, 80.0f); // YSize first
    PutFloat(expected, 150.0f);
    PutCounted(expected, u"hero.cha");
    PutInt32(expected, 0); // empty NPC section
    PutInt32(expected, 0); // empty Object section
    PutCounted(expected, u"<SpaceInfo/>");
    const std::vector<unsigned char> written = ReadBytes(Path("p.spa"));
    EXPECT_EQ(written, expected);

    SpaceProjectData data;
    ASSERT_EQ(ReadSpaceProjectFile(L"p.spa", data), ProjectReadResult::Ok);
    EXPECT_EQ(data.Script, L"<SpaceInfo/>");
    ASSERT_EQ(std::ssize(data.Sections[1]), 1);
    const ItemRecord *read = data.Sections[1][0].get();
    EXPECT_EQ(read->XSize, 150.0f);
    EXPECT_EQ(read->YSize, 80.0f);
    // The 33 set above is lost because the format has no place for it; the reader leaves the
    // default of 100.
    EXPECT_EQ(read->ZSize, 100.0f);
    EXPECT_EQ(read->Species, L"Knight");
    EXPECT_EQ(read->FileUrl, L"hero.cha");
    EXPECT_EQ(data.Sections[0][0]->Alias, L"Arena");

    // Writing what was read gives the same bytes.
    const std::vector<std::unique_ptr<ItemRecord>> *again[4] = {&data.Sections[0], &data.Sections[1],
                                                                &data.Sections[2], &data.Sections[3]};
    // Comparing bytes also covers the fields that are not checked one by one above.
    ASSERT_TRUE(WriteSpaceProjectFile(L"q.spa", data.Title, data.TemplateName, data.VariableProject, again,
                                      data.Script));
    EXPECT_EQ(ReadBytes(Path("q.spa")), written);

    std::wstring script;
    // The script comes last in the file, behind the four sections, and success is reported as 1.
    EXPECT_EQ(ReadProjectScript(L"q.spa", script), 1);
    EXPECT_EQ(script, L"<SpaceInfo/>");
}

TEST_F(FilesTest, RefusedProjects) {
    SpaceProjectData data;
    // A missing file is created empty; its magic reads as "(null)" and it is refused.
    EXPECT_EQ(ReadSpaceProjectFile(L"missing.spa", data), ProjectReadResult::WrongMagic);
    EXPECT_TRUE(QFile::exists(Path("missing.spa")));
    EXPECT_EQ(QFile(Path("missing.spa")).size(), 0);

    std::vector<unsigned char> wrong;
    // Only the case of two letters differs from the right magic, so the comparison must be
    // case-sensitive.
    PutCounted(wrong, u"spaceproject ver0.1");
    WriteBytes(Path("wrong.spa"), wrong);
    EXPECT_EQ(ReadSpaceProjectFile(L"wrong.spa", data), ProjectReadResult::WrongMagic);

    // A section count far larger than the file: refused without reading past its end.
    std::vector<unsigned char> huge;
    PutCounted(huge, u"SpaceProject ver0.1");
    PutInt32(huge, 0);
    PutInt32(huge, 0);
    PutInt32(huge, 0);
    PutInt32(huge, 1000000000);
    WriteBytes(Path("huge.spa"), huge);
    SpaceProjectData other;
    EXPECT_EQ(ReadSpaceProjectFile(L"huge.spa", other), ProjectReadResult::Truncated);
    // A failed read returns 0 and must leave the caller's string as it was.
    std::wstring script = L"kept";
    EXPECT_EQ(ReadProjectScript(L"huge.spa", script), 0);
    EXPECT_EQ(script, L"kept");
}

TEST_F(FilesTest, TemplateBytesForAOneLetterAlias) {
    ASSERT_TRUE(WriteTemplateFile(L"A.tmpl", L"A.lib", L"A.eft"));
    std::vector<unsigned char> expected;
    PutInt32(expected, 20);
    PutCounted(expected, u"");
    // Drops the four count bytes of the empty string again, so only the count of 20 remains. The
    // magic is then laid out by hand, low byte first, without relying on PutCounted.
    expected.resize(4);
    for (char16_t u : std::u16string(u"SpaceTemplate ver0.1")) {
        expected.push_back(static_cast<unsigned char>(u));
        expected.push_back(0);
    }
    PutCounted(expected, u"A.lib");
    PutCounted(expected, u"A.eft");
    const std::vector<unsigned char> bytes = ReadBytes(Path("A.tmpl"));
    // 4 + 20 * 2 for the magic, and twice 4 + 5 * 2 for the names: 44 + 14 + 14 = 72.
    EXPECT_EQ(bytes.size(), 72u);
    EXPECT_EQ(bytes, expected);

    std::wstring lib = L"x", eft = L"y";
    ASSERT_TRUE(ReadTemplateFile(L"A.tmpl", lib, eft));
    EXPECT_EQ(lib, L"A.lib");
    EXPECT_EQ(eft, L"A.eft");

    std::vector<unsigned char> bad;
    PutCounted(bad, u"SpaceTemplate ver0.2");
    PutCounted(bad, u"B.lib");
    PutCounted(bad, u"B.eft");
    WriteBytes(Path("B.tmpl"), bad);
    // The last digit of the version is enough for a refusal, and the names from the earlier read
    // stay in place.
    EXPECT_FALSE(ReadTemplateFile(L"B.tmpl", lib, eft));
    EXPECT_EQ(lib, L"A.lib");
}

TEST_F(FilesTest, StyleAliasMustNameOneFolderUnderResource) {
    // A dot inside a name is allowed; only the whole names "." and ".." are refused.
    for (const wchar_t *ok : {L"A", L"Medieval Town", L"x.y"})
        EXPECT_TRUE(IsPlainStyleAlias(ok)) << ok;
    for (const wchar_t *bad : {L"", L".", L"..", L"..\\..\\etc", L"../up", L"a\\b", L"/abs", L"C:x"})
        EXPECT_FALSE(IsPlainStyleAlias(bad));
}

TEST_F(FilesTest, AFailedSaveKeepsTheLastGoodFile) {
    ASSERT_TRUE(WriteTemplateFile(L"keep.tmpl", L"A.lib", L"A.eft"));
    const std::vector<unsigned char> good = ReadBytes(Path("keep.tmpl"));
    {
        EditorFile file;
        ASSERT_TRUE(file.CreateAlways(L"keep.tmpl"));
        // Without a Close the four bytes must never reach keep.tmpl, although CreateAlways has
        // already been called on it.
        ASSERT_TRUE(file.Write("half", 4));
        // Destroyed while a write is under way (as when the editor stops): nothing is replaced.
    }
    EXPECT_EQ(ReadBytes(Path("keep.tmpl")), good);
    EXPECT_FALSE(WriteTemplateFile(L"no\\such\\folder.tmpl", L"B.lib", L"B.eft"));
    // Hidden files are listed too, so a temporary file left behind by either failed save would
    // raise the count above 1.
    EXPECT_EQ(QDir(Path(".")).entryList(QDir::Files | QDir::Hidden).size(), 1);
}

TEST_F(FilesTest, AKilledSaveLeavesTheOldOrTheNewWholeFile) {
    // Each editor file kind, written large enough that a kill lands in the middle.
    std::wstring bigScript = L"<SpaceInfo><Resource><ObjectCluster>";
    // Gives about 1.39 million characters, close to 2.8 MB at two bytes each.
    for (int i = 0; i < 40000; ++i)
        bigScript += L"<Object Id='" + std::to_wstring(i) + L"' Alias='object'/>";
    bigScript += L"</ObjectCluster></Resource></SpaceInfo>";
    std::vector<std::unique_ptr<ItemRecord>> sections[4];
    for (int i = 0; i < 2000; ++i) {
        auto *item = new ItemRecord;
        item->Id = i;
        item->Alias = L"item" + std::to_wstring(i);
        sections[i % 4].emplace_back(item);
    }
    const std::vector<std::unique_ptr<ItemRecord>> *const lists[4] = {&sections[0], &sections[1],
                                                                      &sections[2], &sections[3]};
    struct Case {
        const char *file;
        std::function<void(const std::wstring &)> write;
    };
    const Case cases[] = {
        {"project.spa",
         [&](const std::wstring &path) { WriteSpaceProjectFile(path, L"T", L"S", L"V", lists, bigScript); }},
        {"style.tmpl", [](const std::wstring &path) { WriteTemplateFile(path, L"Style.lib", L"Style.eft"); }},
        {"script.xml",
         [&](const std::wstring &path) {
             // One write per character gives a kill a great many places to land. Two bytes per
             // character are enough because the script is ASCII.
             EditorFile file;
             file.CreateAlways(path);
             for (wchar_t c : bigScript)
                 file.Write(&c, 2);
             file.Close();
         }},
    };
    for (const Case &c : cases) {
        const std::string target = Path(c.file).toStdString();
        const std::wstring wide(target.begin(), target.end());
        const std::wstring reference = wide + L".reference";
        // An undisturbed save to another name supplies the content that a finished save must have.
        // The write results are ignored, so the check for an empty file below catches a save that
        // did nothing.
        c.write(reference);
        const std::string newContent = sc::testing::ReadWholeFile(target + ".reference");
        ASSERT_FALSE(newContent.empty()) << c.file;
        // The last argument follows the size of the content: the template has only 88 bytes and
        // takes 2000, the two large files take 150000.
        sc::testing::KillTestResult r = sc::testing::RunKillTest(
            target, "the last good file", newContent, [&] { c.write(wide); }, sc::testing::KillTestRuns(20),
            newContent.size() > 100000 ? 150000 : 2000);
        EXPECT_EQ(r.torn, 0) << c.file << ": " << r.firstTorn;
        std::printf("editor kill test %s: %d runs, %d killed midway, %d torn\n", c.file, r.runs, r.killedMidway,
                    r.torn);
    }
}

TEST(FormatTextTest, WideStringsNullAndNumbers) {
    // The second dash in "ab--3" is the sign of -3, not part of the format.
    EXPECT_EQ(FormatText(L"%s-%d-%f-%g", L"ab", -3, 1.5, 0.25), L"ab--3-1.500000-0.25");
    EXPECT_EQ(FormatText(L"%s", static_cast<const wchar_t *>(nullptr)), L"(null)");
    EXPECT_EQ(FormatText(L"100%% %s", L"x"), L"100% x");
    // Both number readers take the longest number at the start and ignore the rest; text without
    // one gives zero. For floats the exponent counts: -2.5e1 is -25.
    EXPECT_EQ(TextToInt(L"  42abc"), 42);
    EXPECT_EQ(TextToInt(L"abc"), 0);
    EXPECT_FLOAT_EQ(TextToFloat(L"-2.5e1x"), -25.0f);
    EXPECT_FLOAT_EQ(TextToFloat(L""), 0.0f);
}
