// In-scene dialogs drawn over the scene, through the built control in the test container.
#include "ContainerSession.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>

namespace {

using eventtest::ContainerSession;

struct Picture {
    int width = 0, height = 0;
    std::vector<uint32_t> pixels; // 0xAARRGGBB, top row first
    uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

class DialogSessionTest : public ContainerSession {
protected:
    // Runs the commands in a 160 by 120 control, then saves the frame; false when no picture came.
    bool Shot(const std::string &commands, Picture &picture) {
        std::string session = "size 160 120\ncreate\nshow\n" + commands + "tick 3\nsaveimage shot.bmp\n";
        EXPECT_EQ(Run("'" + Bin("sccontainer") + "'", session), 0) << err;
        return ReadBmp(Read("shot.bmp"), picture);
    }
    // A 24-bit bottom-up BMP.
    static bool ReadBmp(const std::string &bytes, Picture &out) {
        const auto *b = reinterpret_cast<const unsigned char *>(bytes.data());
        auto u32 = [&](size_t at) {
            return b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
        };
        if (bytes.size() < 54 || b[0] != 'B' || b[1] != 'M' || (b[28] | b[29] << 8) != 24)
            return false;
        out.width = static_cast<int>(u32(18));
        out.height = static_cast<int>(u32(22));
        const size_t row = (static_cast<size_t>(out.width) * 3 + 3) & ~size_t(3);
        const size_t start = u32(10);
        if (bytes.size() < start + row * out.height)
            return false;
        out.pixels.assign(static_cast<size_t>(out.width) * out.height, 0);
        for (int y = 0; y < out.height; ++y)
            for (int x = 0; x < out.width; ++x) {
                const unsigned char *p = &b[start + (out.height - 1 - y) * row + x * 3];
                out.pixels[static_cast<size_t>(y) * out.width + x] =
                    0xFF000000u | p[2] << 16 | p[1] << 8 | p[0];
            }
        return true;
    }
    static std::string Dialog(const std::string &attributes) {
        return "resetview-text <SpaceInfo><Resource><Dialog Id='1' XPosition='10' YPosition='10' XSize='100' "
               "YSize='60' " +
               attributes + "/></Resource></SpaceInfo>\n";
    }
};

TEST_F(DialogSessionTest, DialogsAreDrawnOverTheSceneOnceTheAppHasStarted) {
    Picture scene, red, clear, none;
    ASSERT_TRUE(Shot("enableevent 1\n", scene)) << out << err;
    ASSERT_TRUE(Shot(Dialog("ColorR='255' ColorG='0' ColorB='0' Alpha='255'") + "enableevent 1\n", red))
        << out << err;
    ASSERT_EQ(red.width, 160);
    ASSERT_EQ(red.height, 120);
    // Opaque red at an empty place inside the dialog; the scene outside it.
    EXPECT_EQ(red.At(60, 40), 0xFFFF0000u);
    EXPECT_EQ(red.At(12, 12), 0xFFFF0000u);
    EXPECT_EQ(red.At(150, 100), scene.At(150, 100));
    EXPECT_EQ(red.At(5, 5), scene.At(5, 5));
    EXPECT_NE(scene.At(60, 40), 0xFFFF0000u);

    // Alpha 0 lets the scene through.
    ASSERT_TRUE(Shot(Dialog("ColorR='255' ColorG='0' ColorB='0' Alpha='0'") + "enableevent 1\n", clear));
    EXPECT_EQ(clear.At(60, 40), scene.At(60, 40));

    // A hidden dialog, and a dialog with Id 0, draw nothing.
    ASSERT_TRUE(Shot(Dialog("ColorR='255' ColorG='0' ColorB='0' Show='True'") +
                         "resetview-text <SpaceInfo><Resource><Dialog Id='0' XSize='160' YSize='120' "
                         "ColorR='255' Alpha='255'/></Resource></SpaceInfo>\n"
                         "enableevent 1\n",
                     none));
    EXPECT_EQ(none.At(60, 40), scene.At(60, 40));
}

// Text typed into an edit box through the host's input method, as the frames show it.
class EditBoxSessionTest : public DialogSessionTest {
protected:
    // A dialog over the whole control with an edit box at (10, 10), 140 by 40, focused by a click,
    // then the commands; each "saveimage NAME.bmp" among them is read back into `shots`.
    void Session(const std::string &commands, const std::vector<std::string> &names) {
        const std::string session =
            "size 160 120\ncreate\nshow\nresetview-text <SpaceInfo><Resource><Dialog Id='1' XPosition='0' "
            "YPosition='0' XSize='160' YSize='120'><Ctrl Id='2' Style='EditBox' XPosition='10' "
            "YPosition='10' "
            "XSize='140' YSize='40'/></Dialog></Resource></SpaceInfo>\nenableevent 1\ntick 3\n"
            "mouse down 80 30\nmouse up 80 30\ntick 1\n" +
            commands;
        ASSERT_EQ(Run("'" + Bin("sccontainer") + "'", session), 0) << err;
        shots.clear();
        for (const std::string &name : names) {
            Picture p;
            ASSERT_TRUE(ReadBmp(Read(name + ".bmp"), p)) << name << out << err;
            shots.push_back(p);
        }
    }
    // Columns inside the edit box's text area where a run of at least six pure black pixels
    // stands (the caret, when it is on).
    static std::vector<int> CaretColumns(const Picture &p) {
        std::vector<int> columns;
        for (int x = 14; x < 146; ++x) {
            int run = 0, best = 0;
            for (int y = 14; y < 46; ++y) {
                run = p.At(x, y) == 0xFF000000u ? run + 1 : 0;
                best = std::max(best, run);
            }
            if (best >= 6)
                columns.push_back(x);
        }
        return columns;
    }
    std::vector<Picture> shots;
};

TEST_F(EditBoxSessionTest, JapaneseTypedThroughTheInputMethodShowsThreeGlyphsNotMissingGlyphBoxes) {
    // The empty box, the three kanji, and three unassigned characters (the face's missing-glyph box).
    Session("tick 3\nsaveimage empty.bmp\n"
            "ime \xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\ntick 3\nsaveimage kanji.bmp\n"
            "key down HOME\nkey up HOME\nkey down DELETE\nkey up DELETE\nkey down DELETE\nkey up DELETE\n"
            "key down DELETE\nkey up DELETE\n"
            "ime \xCD\xB8\xCD\xB9\xCE\x80\ntick 3\nsaveimage boxes.bmp\n",
            {"empty", "kanji", "boxes"});
    ASSERT_EQ(shots.size(), 3u);
    const Picture &empty = shots[0], &kanji = shots[1], &boxes = shots[2];
    // The glyphs' extent: where the kanji frame differs from the empty box.
    auto differs = [](const Picture &a, const Picture &b, int x, int y) {
        const uint32_t p = a.At(x, y), q = b.At(x, y);
        return std::abs(static_cast<int>(p & 0xFF) - static_cast<int>(q & 0xFF)) > 64;
    };
    const std::vector<int> caret = CaretColumns(kanji);
    int left = 160, right = -1;
    for (int y = 14; y < 46; ++y)
        for (int x = 14; x < 146; ++x)
            if (differs(kanji, empty, x, y) && std::find(caret.begin(), caret.end(), x) == caret.end()) {
                left = std::min(left, x);
                right = std::max(right, x);
            }
    ASSERT_GT(right - left, 20) << "three glyphs of a 14-pixel font";
    // Each third: ink, and not the missing-glyph box drawn in its place.
    for (int k = 0; k < 3; ++k) {
        const int x0 = left + (right - left + 1) * k / 3, x1 = left + (right - left + 1) * (k + 1) / 3;
        int ink = 0, unlike = 0;
        for (int y = 14; y < 46; ++y)
            for (int x = x0; x < x1; ++x) {
                ink += differs(kanji, empty, x, y);
                unlike += differs(kanji, boxes, x, y);
            }
        EXPECT_GT(ink, 12) << "glyph " << k;
        EXPECT_GT(unlike, 12) << "glyph " << k << " is the missing-glyph box";
    }
}

} // namespace
