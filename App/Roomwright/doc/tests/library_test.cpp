/*
 * Checks, byte for byte and string for string, how library lists, texture animations, preview
 * scripts and particle scripts are turned into files or XML and back. The main expected values are
 * spelled out by hand, so an error shared by a reader and its writer still shows. Tests on the
 * fixture give relative names to the code under test while the helpers go through root_, so the
 * two meet only while root_ is the current directory. The plain tests work in memory and touch no
 * file. Several tests reuse one output object, which also checks that a read replaces what an
 * earlier one left.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <iterator>
#include <unistd.h>

#include "ScratchFolderTest.h"
#include "EditorFile.h"
#include "LibraryPreview.h"
#include "ParticleScriptFile.h"
#include "ResourceLibrary.h"
#include "TextureAnimationFile.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

class LibraryTest : public ScratchFolderTest {
protected:
    LibraryTest() : ScratchFolderTest("rw_library_") {}
    // Binary mode keeps "\r\n" and zero bytes as they are on disk. A file that cannot be opened
    // gives an empty string, not a failure.
    std::string Read(const std::string &name) {
        std::ifstream in(root_ / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    // Replaces the whole file. The unnamed stream is destroyed at the end of the statement, so the
    // bytes are flushed before a test reads them back. The folder must already exist.
    void Write(const std::string &name, const std::string &bytes) {
        std::ofstream(root_ / name, std::ios::binary) << bytes;
    }
};

// Appends v as four bytes, lowest first. The cast to unsigned comes before the shift so that
// negative values work too: -1 gives FF FF FF FF and 0x7FFFFFFF gives FF FF FF 7F.
void Int(std::string &out, int32_t v) {
    for (int i = 0; i < 4; ++i)
        out.push_back(static_cast<char>((static_cast<uint32_t>(v) >> (8 * i)) & 0xFF));
}
// Appends a string as the library file stores it: a count of characters, not bytes, then two bytes
// for each, low byte first. "Map" becomes 03 00 00 00 and then 'M' 0 'a' 0 'p' 0, ten bytes in
// all. The fixed zero high byte is right only for ASCII.
void Counted(std::string &out, const std::string &ascii) {
    Int(out, static_cast<int32_t>(ascii.size()));
    for (char c : ascii) {
        out.push_back(c);
        out.push_back('\0');
    }
}
// Hands back a new heap entry that callers pass straight to a list. Id is left as constructed,
// since the file has no place for it.
LibraryEntry *Entry(const wchar_t *kind, const wchar_t *alias, const wchar_t *file) {
    auto *e = new LibraryEntry;
    e->Kind = kind;
    e->Alias = alias;
    e->File = file;
    return e;
}

} // namespace

TEST_F(LibraryTest, OneMeshEntryIsWrittenByteForByteAndReadBack) {
    ResourceLibrary lib;
    lib.Lists[1].emplace_back(Entry(L"Mesh", L"Hero", L"hero.cha"));
    ASSERT_TRUE(WriteLibraryFile(L"a.lib", lib));
    std::string expected;
    Counted(expected, "SpaceLibrary ver0.1");
    // The counts follow the order of the lists, and entries come right after their own count. So
    // the empty list 0 stores a 0, list 1 stores 1 and three strings, and the loop below adds the
    // zeros of lists 2 to 5.
    Int(expected, 0);
    Int(expected, 1);
    Counted(expected, "Mesh");
    Counted(expected, "Hero");
    Counted(expected, "hero.cha");
    for (int i = 0; i < 4; ++i)
        Int(expected, 0);
    EXPECT_EQ(Read("a.lib"), expected);

    ResourceLibrary back;
    back.Lists[3].emplace_back(Entry(L"Obj", L"stale", L"x.obj")); // reading clears every list
    ASSERT_EQ(ReadLibraryFile(L"a.lib", back), LibraryRead::Ok);
    EXPECT_EQ(std::ssize(back.Lists[3]), 0);
    ASSERT_EQ(std::ssize(back.Lists[1]), 1);
    EXPECT_EQ(back.Lists[1][0]->Alias, L"Hero");
    // The bytes above hold kind, alias and file but no Id, so a loaded entry has -1.
    EXPECT_EQ(back.Lists[1][0]->Id, -1);
    // "NONE" comes after the entries, so its row number equals the size of the list. The path test
    // below relies on that.
    EXPECT_EQ(LibraryLines(back, 1), (std::vector<std::wstring>{L"Hero - (hero.cha)", L"NONE"}));
    EXPECT_TRUE(LibraryLines(back, 0).empty()); // the Map tab has no "NONE" line

    // An empty alias stores a count of 0 and reads back empty.
    lib.Lists[0].emplace_back(Entry(L"Map", L"", L"\\bsp\\maps\\q.bsp"));
    // lib still holds the Mesh entry, and the shorter or longer old a.lib is replaced as a whole.
    ASSERT_TRUE(WriteLibraryFile(L"a.lib", lib));
    ASSERT_EQ(ReadLibraryFile(L"a.lib", back), LibraryRead::Ok);
    ASSERT_EQ(std::ssize(back.Lists[0]), 1);
    EXPECT_EQ(back.Lists[0][0]->Alias, L"");
    EXPECT_EQ(LibraryLines(back, 0), (std::vector<std::wstring>{L" - (\\bsp\\maps\\q.bsp)"}));
    EXPECT_TRUE(WriteLibraryFile(L"", lib)); // no path: nothing written
}

TEST_F(LibraryTest, DamagedFilesAreReportedAndKeepTheirBytes) {
    ResourceLibrary lib;
    EXPECT_EQ(ReadLibraryFile(L"new.lib", lib), LibraryRead::Ok); // created empty
    EXPECT_TRUE(fs::exists(root_ / "new.lib"));
    // Ok here goes with a file of zero bytes: no magic and no counts are written when a read
    // creates the file.
    EXPECT_EQ(fs::file_size(root_ / "new.lib"), 0u);

    // Complete up to the end of the Map section and then cut off. "o.cha" takes ten bytes after
    // its count, so dropping the last three leaves seven, too few for five characters; the
    // half-read entry is not kept, while "Level" is.
    std::string good;
    Counted(good, "SpaceLibrary ver0.1");
    Int(good, 2);
    Counted(good, "Map");
    Counted(good, "Level");
    Counted(good, "l.cha");
    Counted(good, "Map");
    Counted(good, "Other");
    Counted(good, "o.cha");
    std::string wrongMagic;
    Counted(wrongMagic, "SpaceLibrary ver0.2");
    // A count with no entries behind it. The reader has to notice the missing data and not act on
    // the number, whether it is huge or, as in the next string, negative.
    std::string hugeCount;
    Counted(hugeCount, "SpaceLibrary ver0.1");
    Int(hugeCount, 0x7FFFFFFF);
    std::string negative;
    Counted(negative, "SpaceLibrary ver0.1");
    Int(negative, -1);

    // maps is the number of Map entries left after the read, since damage keeps the entries read
    // so far. The first four bytes of "garbage!" would be a count of 0x62726167, far beyond the
    // file, yet the answer has to be WrongMagic and not Truncated.
    const struct {
        std::string bytes;
        LibraryRead result;
        int maps;
    } cases[] = {
        {wrongMagic, LibraryRead::WrongMagic, 0},
        {"garbage!", LibraryRead::WrongMagic, 0},
        {hugeCount, LibraryRead::Truncated, 0},
        {negative, LibraryRead::Truncated, 0},
        {good.substr(0, good.size() - 3), LibraryRead::Truncated, 1}, // inside the second entry
        {good, LibraryRead::Truncated, 2},                            // the other five sections are missing
    };
    // The cases share lib, so the last one also proves that lists are cleared on each read:
    // without that, the entry left by the case before it would make three maps instead of two.
    for (const auto &c : cases) {
        Write("d.lib", c.bytes);
        EXPECT_EQ(ReadLibraryFile(L"d.lib", lib), c.result);
        EXPECT_EQ(std::ssize(lib.Lists[0]), c.maps);
        EXPECT_EQ(Read("d.lib"), c.bytes); // reading never changes the file
        EXPECT_FALSE(LibraryReadMessage(c.result, L"d.lib").empty());
    }
    // An empty text is how Ok shows that there is nothing to report.
    EXPECT_TRUE(LibraryReadMessage(LibraryRead::Ok, L"d.lib").empty());
}

TEST_F(LibraryTest, PathsAndFileChoicesFollowTheKindFolders) {
    ResourceLibrary lib;
    lib.Lists[1].emplace_back(Entry(L"Mesh", L"Hero", L"hero.cha"));
    lib.Lists[4].emplace_back(Entry(L"Par", L"Fire", L"fire.par"));
    // A path is Resource, the style, the folder of the tab and the file of the row. Rows count
    // from 0 within one list.
    EXPECT_EQ(LibraryResourcePath(lib, 1, 0, L"S"), L"Resource\\S\\Mesh\\hero.cha");
    EXPECT_EQ(LibraryResourcePath(lib, 1, 1, L"S"), L"Resource\\S\\Mesh\\"); // the "NONE" line
    EXPECT_EQ(LibraryResourcePath(lib, 4, 0, L"S"), L"Resource\\S\\Particle\\fire.par");
    // List 5 is empty, so row 0 is already past its end and the result stops at the folder with
    // its backslash. The Map tab does the same although it shows no "NONE" line.
    EXPECT_EQ(LibraryResourcePath(lib, 5, 0, L"S"), L"Resource\\S\\Texture\\");
    EXPECT_EQ(LibraryResourcePath(lib, 0, 0, L"S"), L"Resource\\S\\Map\\");
    EXPECT_EQ(LibraryKind(3), L"Obj");
    // The kind word stored in the file and the tab's caption are separate texts: list 3 is "Obj"
    // in one and "TransformAni" in the other.
    EXPECT_EQ(LibraryTabName(3), L"TransformAni");
    // One past the last list gives an empty word, not a failure.
    EXPECT_EQ(LibraryKind(6), L"");

    // Tabs 1 and 2 share the Mesh folder and are told apart by extension, so .cha and .ani files
    // are mixed here. b.cha is made before a.cha so that creation order cannot pass for the
    // expected order.
    fs::create_directories(root_ / "Resource/S/Map/bsp/maps");
    fs::create_directories(root_ / "Resource/S/Mesh");
    for (const char *f : {"Resource/S/Map/bsp/maps/q3dm1.bsp", "Resource/S/Map/room.cha",
                          "Resource/S/Mesh/b.cha", "Resource/S/Mesh/a.cha", "Resource/S/Mesh/walk.ani"})
        Write(f, "x");
    // Maps come from two places. Those under bsp\maps keep that path with a leading backslash, so
    // that it can follow the Map folder; a .cha directly in Map is a bare name.
    EXPECT_EQ(LibraryFileChoices(0, L"S"),
              (std::vector<std::wstring>{L"\\bsp\\maps\\q3dm1.bsp", L"room.cha"}));
    EXPECT_EQ(LibraryFileChoices(1, L"S"), (std::vector<std::wstring>{L"a.cha", L"b.cha"}));
    EXPECT_EQ(LibraryFileChoices(2, L"S"), (std::vector<std::wstring>{L"walk.ani"}));
    // There is no Particle folder in this style, which counts as no choices.
    EXPECT_TRUE(LibraryFileChoices(4, L"S").empty());
}

TEST(TextureAnimationTest, TheFileTextAndItsReading) {
    TextureAnimation a;
    a.X = 1.5f;
    a.Size = 50;
    a.Loop = true;
    a.Images = {L"a.png", L"b.png"};
    // Numbers are written with six decimals, and the opening tag and each item end in "\r\n". The
    // attribute names, PositonX among them, are compared letter for letter, since files on disk
    // carry them.
    const std::wstring text = TextureAnimationText(a);
    EXPECT_EQ(
        text,
        L"<TextureAnimation PositonX='1.500000' PositonY='0.000000' PositonZ='0.000000' Size='50.000000' "
        L"Loop='true'>\r\n<TextureItem FileUrl='a.png'></TextureItem>\r\n<TextureItem "
        L"FileUrl='b.png'></TextureItem>\r\n</TextureAnimation>\r\n");
    const std::string bytes = TextureAnimationBytes(text);
    ASSERT_EQ(bytes.size(), text.size() * 2);
    // The length 4 is needed because the literal contains zero bytes; without it the string would
    // end after "<".
    EXPECT_EQ(bytes.substr(0, 4), std::string("<\0T\0", 4)); // no byte-order mark
    EXPECT_EQ(TextureAnimationFromBytes(bytes), text);

    TextureAnimation back;
    ASSERT_TRUE(ReadTextureAnimation(TextureAnimationFromBytes(bytes), back));
    EXPECT_FLOAT_EQ(back.X, 1.5f);
    EXPECT_FLOAT_EQ(back.Size, 50.0f);
    EXPECT_TRUE(back.Loop);
    EXPECT_EQ(back.Images, a.Images);

    // Image names with XML's own characters are escaped, so the file reads back.
    a.Images = {L"it's & <b>.png", L"\U0001F600.png"};
    // U+1F600 lies outside the 16-bit range and needs a surrogate pair, four bytes in the file,
    // which reading has to join again. back still holds two images from the read above, so
    // equality also means they were replaced.
    ASSERT_TRUE(ReadTextureAnimation(
        TextureAnimationFromBytes(TextureAnimationBytes(TextureAnimationText(a))), back));
    EXPECT_EQ(back.Images, a.Images);

    TextureAnimation empty;
    EXPECT_EQ(TextureAnimationText(empty), L"<TextureAnimation PositonX='0.000000' PositonY='0.000000' "
                                           L"PositonZ='0.000000' Size='0.000000' Loop='false'>\r\n"
                                           L"</TextureAnimation>\r\n");

    // No root: the images are kept; only "true" loops; items without FileUrl are skipped.
    back.Images = {L"kept"};
    // A false result leaves the output alone, so a caller can go on using the animation it had.
    EXPECT_FALSE(ReadTextureAnimation(L"<Other/>", back));
    EXPECT_FALSE(ReadTextureAnimation(L"", back));
    EXPECT_EQ(back.Images, (std::vector<std::wstring>{L"kept"}));
    // back had Loop true and Size 50 from the earlier reads. Both change here, so an unusable
    // value resets the field to false or 0 and does not keep the old one.
    ASSERT_TRUE(ReadTextureAnimation(L"<TextureAnimation Loop='TRUE' Size='x'><TextureItem/><TextureItem "
                                     L"FileUrl='c.png'/></TextureAnimation>",
                                     back));
    EXPECT_FALSE(back.Loop);
    EXPECT_FLOAT_EQ(back.Size, 0.0f);
    EXPECT_EQ(back.Images, (std::vector<std::wstring>{L"c.png"}));
    EXPECT_EQ(TextureAnimationFromBytes(std::string("a\0b", 3)), L"a"); // an odd last byte is dropped
}

TEST(LibraryPreviewTest, TheResetAndPreviewScriptsVerbatim) {
    EXPECT_EQ(PreviewStartScript(), L"<SpaceInfo>\n<Resource MapShade='false' />\n</SpaceInfo>");
    // The opening that the reset script shares, word for word, with the event part of the full
    // preview below.
    const std::wstring head =
        L"<SpaceInfo>\r\n<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' SourceId='-1'\r\n"
        L"Flag='ON_START' ParamType='APP_VARIABLE' MainParam='1' SubParam='Preview' Time='0' "
        L"MatchEvent='-1' LinkEvent=''>\r\n";
    // Both the character and the back get an animation with 'NONE' for particle and texture, since
    // a preview may have played on either of them.
    EXPECT_EQ(
        PreviewResetScript(),
        head + L"<Animation Method='LoadItemAnimation' TargetStyle='Character' TargetId='1' AnimationId='1' "
               L"CharacterAniUrl='' ObjectAniUrl='' ParticleUrl='NONE' TextureUrl='NONE' GetID='1' "
               L"ParamType='GetCurrentNode' ParamSource='SpaceItem'>\r\n</Animation>\r\n"
               L"<Animation Method='LoadItemAnimation' TargetStyle='Back' TargetId='1' AnimationId='2' "
               L"CharacterAniUrl='' ObjectAniUrl='' ParticleUrl='NONE' TextureUrl='NONE' GetID='1' "
               L"ParamType='GetCurrentNode' ParamSource='SpaceItem'>\r\n</Animation>\r\n"
               L"</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>");

    PreviewPaths p;
    p.Map = L"Resource\\S\\Map\\Bob's & Co.cha";
    p.Mesh = L"Resource\\S\\Mesh\\hero.cha";
    p.BoneAni = L"Resource\\S\\Mesh\\walk.ani";
    // A bare folder is what the "NONE" row yields. It passes into the script unchanged, as does
    // the Texture folder below.
    p.TransformAni = L"Resource\\S\\Mesh\\";
    p.Particle = L"Resource\\S\\Particle\\f&f.par";
    p.Texture = L"Resource\\S\\Texture\\";
    // The mesh path is used twice, as the FileUrl of the character and as BoneAniParam. The quote
    // and ampersands in the map and particle paths must come out as entities, or the attributes
    // would break.
    const std::wstring expected =
        L"<SpaceInfo>\r\n<Resource StyleAlias='S' SpaceWidth='320' SpaceHeight='240' "
        L"CheckViewState='false'>\r\n"
        L"<Back Id='1' Alias='Level' FileUrl='Resource\\S\\Map\\Bob&apos;s &amp; Co.cha' "
        L"Show='true'>\r\n</Back>\r\n"
        L"<CharacterCluster>\r\n<Character Id='1' Species='Sample' Alias='Woman' "
        L"FileUrl='Resource\\S\\Mesh\\hero.cha' "
        L"XPosition='-1' YPosition='-1'>\r\n</Character>\r\n</CharacterCluster>\r\n</Resource>\r\n"
        L"<ResourceEvent>\r\n<Event Id='0' SourceStyle='App' SourceId='-1'\r\n"
        L"Flag='ON_START' ParamType='APP_VARIABLE' MainParam='1' SubParam='Preview' Time='0' MatchEvent='-1' "
        L"LinkEvent=''>\r\n"
        L"<Animation Method='LoadItem' TargetStyle='Back' TargetId='1' Alias='Level' AnimationId='-1'>\r\n"
        L"</Animation>\r\n"
        L"<Animation Method='LoadItem' TargetStyle='Character' TargetId='1' AnimationId='1' "
        L"BoneAniParam='Resource\\S\\Mesh\\hero.cha' ParamType='GetCurrentNode' GetID='1' TransformX='210' "
        L"TransformY='240' TransformZ='170'>\r\n</Animation>\r\n"
        L"<Animation Method='LoadItemAnimation' TargetStyle='Character' TargetId='1' AnimationId='2' "
        L"CharacterAniUrl='Resource\\S\\Mesh\\walk.ani' ObjectAniUrl='Resource\\S\\Mesh\\' "
        L"ParticleUrl='Resource\\S\\Particle\\f&amp;f.par' TextureUrl='Resource\\S\\Texture\\' GetID='1' "
        L"ParamType='GetCurrentNode' ParamSource='SpaceItem'>\r\n</Animation>\r\n"
        L"</Event>\r\n</ResourceEvent>\r\n</SpaceInfo>";
    EXPECT_EQ(PreviewScript(p, L"S", 320, 240), expected);

    // No mesh: the animation plays on the map.
    for (const wchar_t *mesh : {L"", L"Resource\\S\\Mesh\\"}) {
        // An empty path and a folder ending in a backslash both mean that no mesh is chosen.
        p.Mesh = mesh;
        EXPECT_NE(PreviewScript(p, L"S", 1, 1).find(L"Method='LoadItemAnimation' TargetStyle='Back'"),
                  std::wstring::npos);
    }
}

TEST(ParticleScriptTest, LineBreaksAndTheAnsiCodePage) {
    // Reading and writing are not exact inverses. "a\nb" is shown unchanged but saved as "a\r\nb",
    // so saving an untouched script can change its bytes. Byte 0x80 is the euro sign, as in
    // Windows-1252.
    const struct {
        std::string bytes;   // the file
        std::wstring edit;   // what the page's edit shows
        std::string written; // what saving that edit writes
    } cases[] = {
        {"Emitter {\r\n  Rate 5\r\n}\r\n", L"Emitter {\n  Rate 5\n}\n", "Emitter {\r\n  Rate 5\r\n}\r\n"},
        {"a\nb", L"a\nb", "a\r\nb"},     // a bare '\n' is a line break too
        {"a\rb\r", L"a\rb\r", "a\rb\r"}, // a bare '\r' stays as it is
        {"caf\xE9 \x80", L"caf\u00e9 \u20ac", "caf\xE9 \x80"},
        {"", L"", ""},
    };
    for (const auto &c : cases) {
        // PrintToString escapes control characters, so a failure message tells "\r\n" from "\n".
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(ParticleEditText(c.bytes), c.edit);
        EXPECT_EQ(ParticleScriptBytes(c.edit), c.written);
    }
    // A character that the code page lacks is saved as '?', so it is lost on the next read.
    EXPECT_EQ(ParticleScriptBytes(L"\u4e2d=1"), "?=1");
}

TEST_F(LibraryTest, ParticleScriptsAreReadWholeAndWrittenAtomically) {
    // A missing file reads as empty and is not made by reading.
    EXPECT_EQ(ReadParticleScript(L"Missing.par"), L"");
    EXPECT_FALSE(fs::exists(root_ / "Missing.par"));
    std::string bytes;
    // ReadExistingFile reports a missing file or a folder as false, where ReadParticleScript just
    // gives an empty text.
    EXPECT_FALSE(ReadExistingFile(L"Missing.par", bytes));
    fs::create_directories(root_ / "Dir.par");
    EXPECT_FALSE(ReadExistingFile(L"Dir.par", bytes));

    // Files of 64 KiB and more are read whole.
    std::string big;
    // Stops just past 70000 bytes, above the 65536 of 64 KiB. Every break is "\r\n", so the round
    // trip below gives the same bytes.
    for (int i = 0; big.size() < 70000; ++i)
        big += "Line " + std::to_string(i) + "\r\n";
    Write("Big.par", big);
    // Differs in case from the name on disk and still has to find the file.
    const std::wstring text = ReadParticleScript(L"big.PAR");
    EXPECT_EQ(ParticleScriptBytes(text), big);

    fs::create_directories(root_ / "Resource/S/Particle");
    // The backslash path must land in the folder made above with slashes.
    ASSERT_TRUE(WriteParticleScript(L"Resource\\S\\Particle\\fire.par", L"Fire {\n\u00e9}"));
    EXPECT_EQ(Read("Resource/S/Particle/fire.par"), "Fire {\r\n\xE9}");
    // A folder that is missing fails and leaves nothing behind.
    EXPECT_FALSE(WriteParticleScript(L"Resource\\S\\Nowhere\\fire.par", L"x"));
    EXPECT_FALSE(fs::exists(root_ / "Resource/S/Nowhere"));
    int files = 0;
    for (const auto &entry : fs::directory_iterator(root_ / "Resource/S/Particle"))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1); // no temporary file left
}
