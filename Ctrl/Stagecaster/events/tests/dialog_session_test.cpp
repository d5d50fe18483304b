// In-scene dialogs drawn over the scene, through the built control in the test container.
#include "ContainerSession.h"

#include <cstdint>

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

} // namespace
