/*
 * Lists the files of each resource kind in a scratch style folder and compares names and order.
 * Touch lays out the files, then ResourceFileList is called with the style alone, so it must
 * resolve against the current directory.
 */
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>

#include "ScratchFolderTest.h"
#include "ResourceFiles.h"

using namespace rw;
namespace fs = std::filesystem;

namespace {

// A style "S" under a fresh current directory.
class ResourceFilesTest : public ScratchFolderTest {
protected:
    ResourceFilesTest() : ScratchFolderTest("rw_resfiles_") {}
    // Makes the parent folders first, since opening a stream does not create them.
    void Touch(const fs::path &relative) {
        fs::create_directories((root_ / relative).parent_path());
        std::ofstream(root_ / relative) << "x";
    }
};

} // namespace

TEST_F(ResourceFilesTest, KindsListTheirPatternsInOrderThenNone) {
    Touch("Resource/S/CtrlSkin/b.PNG");
    Touch("Resource/S/CtrlSkin/a.png");
    Touch("Resource/S/CtrlSkin/c.jpeg");
    Touch("Resource/S/CtrlSkin/d.txt");
    // A folder whose name fits a pattern must not be listed as a file.
    fs::create_directories(root_ / "Resource/S/CtrlSkin/dir.png");
    Touch("Resource/S/Texture/Img/T.PNG");
    Touch("Resource/S/Texture/Img/u.jpg");
    Touch("Resource/S/Wav/hit.WAV");
    Touch("Resource/S/Wav/step.wav");
    Touch("Resource/S/lib/one.xml");
    Touch("Resource/S/lib/two.spa");
    Touch("Resource/S/Movie/intro.mpeg");
    Touch("Resource/S/Movie/clip.avi");

    // Files are grouped by pattern, hence c.jpeg before a.png. Letter case counts: kinds 1 and 2
    // miss hit.WAV and b.PNG, though kind 4 finds T.PNG. Unknown kinds lack even "NONE".
    const struct {
        int kind;
        std::vector<std::wstring> names;
    } cases[] = {
        {0, {L"one.xml", L"NONE"}},
        {1, {L"step.wav", L"NONE"}},
        {2, {L"c.jpeg", L"a.png", L"NONE"}},
        {3, {L"two.spa", L"NONE"}},
        {4, {L"u.jpg", L"T.PNG", L"NONE"}},
        {5, {L"clip.avi", L"intro.mpeg", L"NONE"}},
        {6, {}},
        {-1, {}},
    };
    for (const auto &c : cases)
        EXPECT_EQ(ResourceFileList(c.kind, L"S"), c.names) << c.kind;
    EXPECT_EQ(ResourceFileList(2, L"Missing"), (std::vector<std::wstring>{L"NONE"}));
    EXPECT_EQ(ResourcePatterns(1, L"S"), (std::vector<std::wstring>{L"Resource\\S\\Wav\\*.wav"}));
    EXPECT_EQ(ResourcePatterns(2, L"S").size(), 5u);
}
