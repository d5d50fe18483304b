// The bundled sample space through the built control in the test container: its assets made by
// scripts/sample-assets from the installed OpenArena map and an exported character, the map
// loaded as the Back, the character and the object loaded, the saved script holding them, and
// the character deleted by an action.
#include "ContainerSession.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <set>
#include <unistd.h>

namespace {

using eventtest::ContainerSession;
namespace fs = std::filesystem;

class SampleSpaceTest : public ContainerSession {
protected:
    void SetUp() override {
        ContainerSession::SetUp();
        for (const char *data :
             {"/usr/share/games/openarena/baseoa", "/usr/share/assimp/models/X/BCN_Epileptic.X"})
            if (!fs::exists(data))
                GTEST_SKIP() << data << " is not installed";
        const fs::path style = dir / "Resource" / "Sample";
        ASSERT_EQ(Run("'" + std::string(SC_SOURCE_DIR) + "/scripts/sample-assets' '" + Bin("rigwriter") +
                      "' '" + style.string() + "'"),
                  0)
            << err;
        fs::copy_file(fs::path(SC_SOURCE_DIR) / "samples" / "space.xml", dir / "space.xml");
    }
    // Runs a container session; the lines of its output.
    std::vector<std::string> Session(const std::string &commands) {
        EXPECT_EQ(Run("'" + Bin("sccontainer") + "'", commands), 0) << err;
        return Lines();
    }
    // The first element of a script that starts with `prefix`, up to its closing '>'.
    static std::string Element(const std::string &script, const std::string &prefix) {
        const size_t at = script.find(prefix);
        if (at == std::string::npos)
            return {};
        return script.substr(at, script.find('>', at) + 1 - at);
    }
};

const char kLoad[] = "create\nshow\necho on\nclearview\nresetview space.xml\ntick 5\n";

TEST_F(SampleSpaceTest, TheMapTheCharacterAndTheObjectLoadAndAreSaved) {
    std::vector<std::string> lines = Session(std::string(kLoad) + "getscript loaded.xml\n");
    EXPECT_EQ(Find(lines, "messagebox"), -1) << out;
    // The start events load the Back, the character (as the current one) and the object.
    for (const char *id : {"1", "2", "3"})
        EXPECT_GE(Find(lines, std::string("event SpaceAction <FireEvent><Event ID='") + id +
                                  "' SubID='1' "
                                  "SourceType='App' SourceID='" +
                                  (*id == '2' ? "1" : "-1") + "' "),
                  0)
            << out;
    const std::string script = Read("loaded.xml");
    EXPECT_EQ(Element(script, "<Back "),
              "<Back MapType='BSP_VER3' Id='1' Species='' Alias='Underworks' "
              "FileUrl='Resource\\Sample\\Map\\bsp\\maps\\am_underworks.bsp' XPosition='-96.000000' "
              "YPosition='900.000000' ZPosition='1416.000000' XRotate='-90.000000' YRotate='0.000000' "
              "ZRotate='0.000000' Show='true'>");
    EXPECT_EQ(Element(script, "<Character "),
              "<Character Id='1' Species='Beast' Alias='Hero' SpaceItem='true' "
              "FileUrl='Resource\\Sample\\Mesh\\hero.cha' XPosition='320.000000' YPosition='300.000000' "
              "ZPosition='0.000000' OrgXPosition='320.000000'  OrgYPosition='300.000000' "
              "OrgZPosition='0.000000' XSize='1500.000000' YSize='1500.000000' ZSize='1500.000000' "
              "XRotate='0.000000' YRotate='0.000000' ZRotate='0.000000' Show='true'>")
        << script;
    EXPECT_NE(Element(script, "<Object Id='1' Species='Duck' Alias='Duck' SpaceItem='true' "
                              "FileUrl='Resource\\Sample\\Mesh\\duck.cha' "),
              "");
    // The item's own load definitions are written for the three items.
    for (const char *kind : {"Back", "Character", "Object"})
        EXPECT_NE(script.find(std::string("<Animation Method='LoadItem' TargetStyle='") + kind +
                              "' TargetId='1' ParentId='-1' Alias='' AnimationId='-1'"),
                  std::string::npos)
            << kind;

    // Read back into a fresh space, the saved script loads the same items and saves the same.
    fs::rename(dir / "loaded.xml", dir / "space.xml");
    Session(std::string(kLoad) + "getscript again.xml\n");
    const std::string again = Read("again.xml");
    for (const char *prefix : {"<Back ", "<Character ", "<Object "})
        EXPECT_EQ(Element(again, prefix), Element(script, prefix)) << prefix;
}

TEST_F(SampleSpaceTest, AnActionDeletesTheCharacterAtOnceOutsidePlayMode) {
    const std::string del =
        "resetview-text <SpaceInfo><ResourceEvent><Event Id='20' SubId='1' SourceStyle='App' SourceId='-1' "
        "ParentId='-1' Flag='ON_START'><Animation Method='DeleteItem' TargetStyle='Character' TargetId='1' "
        "ParentId='-1' AnimationId='-1'/></Event></ResourceEvent></SpaceInfo>\n"
        "resetview-text <SpaceInfo><FireEvent><Event ID='20' SubID='1' SourceType='App' SourceID='-1' "
        "EventFlag='ON_START' Animation='-1' TargetNode='-1' SelfEvent='true'/></FireEvent></SpaceInfo>\n"
        "tick 3\n";
    Session(std::string(kLoad) + "getscript before.xml\n" + del + "getscript after.xml\n");
    const std::string before = Read("before.xml"), after = Read("after.xml");
    ASSERT_NE(Element(before, "<Character Id='1' "), "") << before;
    EXPECT_EQ(after.find("<Character "), std::string::npos) << after;
    // nor the load definition the writer makes for each item
    EXPECT_EQ(after.find("<Animation Method='LoadItem' TargetStyle='Character'"), std::string::npos) << after;
    // The rest of the space stays.
    EXPECT_EQ(Element(after, "<Back "), Element(before, "<Back "));
    EXPECT_EQ(Element(after, "<Object "), Element(before, "<Object "));
    EXPECT_NE(after.find("<CharacterSpecies Alias='Beast'"), std::string::npos);
}

} // namespace

namespace {

// Play mode on the sample map: the up key walks the character, which the map carries, and the
// walk's event reaches the host with its step; pointer moves raise their events with the move.
TEST_F(SampleSpaceTest, KeysAndThePointerMoveTheCharacterInPlayMode) {
    const std::string events =
        "resetview-text <SpaceInfo><ResourceEvent>"
        // Play mode starts without a current character: the start makes the hero the one.
        "<Event Id='8' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_START'>"
        "<Animation Method='ActorLoad' TargetStyle='Character' TargetId='1' ParentId='-1' AnimationId='-1'/>"
        "</Event>"
        "<Event Id='5' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_KEYDOWN' "
        "MainParam='VK_UP' SubParam='false'><Animation Method='ActorWalkForward' TargetStyle='Character' "
        "TargetId='1' ParentId='-1' AnimationId='1' MainParam='-5'/></Event>"
        "<Event Id='6' SubId='1' SourceStyle='Character' SourceId='1' ParentId='-1' Species='Beast' "
        "Flag='EVENT_ACTOR_WALK_FOWARD'><Animation Method='ShowFrameTime' TargetStyle='App' "
        "AnimationId='1'/></Event>"
        "<Event Id='7' SubId='1' SourceStyle='App' SourceId='1' ParentId='-1' Flag='ON_MOUSEMOVE_RIGHT'>"
        "<Animation Method='ActorTurnRight' TargetStyle='Character' TargetId='1' ParentId='-1' "
        "AnimationId='1'/></Event>"
        "</ResourceEvent></SpaceInfo>\n";
    // The map stands upright (its z axis up) with the camera 40 above its first spawn point.
    const std::string upright = "resetview-text <SpaceInfo><Resource><Back Id='1' XPosition='-1856' "
                                "YPosition='604' ZPosition='1408' XRotate='-90'/></Resource></SpaceInfo>\n";
    std::vector<std::string> lines = Session(std::string(kLoad) + upright + events +
                                             "enableevent 1\ntick 20\nkey down VK_UP\ntick 5\nkey up VK_UP\n"
                                             "tick 2\nmouse move 10 10\ntick 1\nmouse move 40 10\ntick 5\n");
    EXPECT_EQ(Find(lines, "messagebox"), -1) << out;
    const int key = Find(lines, "event SpaceAction <FireEvent><Event ID='5' SubID='1' SourceType='App'");
    ASSERT_GE(key, 0) << out;
    const int walk = Find(lines,
                          "event SpaceAction <FireEvent><Event ID='0' SubID='-1' SourceType='Character' "
                          "SourceID='1' SourceSpecies='Beast' ",
                          key);
    ASSERT_GT(walk, key) << out;
    EXPECT_NE(lines[walk].find("EventFlag='EVENT_ACTOR_WALK_FOWARD'"), std::string::npos) << lines[walk];
    EXPECT_NE(lines[walk].find("<Tranform "), std::string::npos) << lines[walk];
    EXPECT_NE(lines[walk].find("ZPosition='-5.000000'"), std::string::npos) << lines[walk];
    // The pointer's moves, 10 and then 30 to the right, raise the turn's definition with each move.
    std::vector<std::string> deltas;
    for (int i = walk; i < static_cast<int>(lines.size()); ++i)
        if (lines[i].rfind("event SpaceAction <FireEvent><Event ID='7' SubID='1' ", 0) == 0) {
            EXPECT_NE(lines[i].find("EventFlag='ON_MOUSEMOVE_RIGHT'"), std::string::npos) << lines[i];
            const size_t at = lines[i].find("Delta='");
            deltas.push_back(
                at == std::string::npos ? "" : lines[i].substr(at, lines[i].find('\'', at + 7) + 1 - at));
        }
    EXPECT_EQ(deltas, (std::vector<std::string>{"Delta='10'", "Delta='30'"})) << out;
}

} // namespace

namespace {

// A screenshot's pixels as 0xRRGGBB, top row first (empty when the file is not a whole BMP of
// 24 or 32 bits a pixel).
struct Shot {
    int width = 0, height = 0;
    std::vector<uint32_t> rgb;
    uint32_t At(int x, int y) const { return rgb[static_cast<size_t>(y) * static_cast<size_t>(width) + x]; }
};

Shot DecodeShot(const std::string &bmp) {
    Shot shot;
    if (bmp.size() < 54 || bmp.compare(0, 2, "BM") != 0)
        return shot;
    const auto u32 = [&](size_t at) {
        return static_cast<uint32_t>(static_cast<uint8_t>(bmp[at])) |
               static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 1])) << 8 |
               static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 2])) << 16 |
               static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 3])) << 24;
    };
    const size_t data = u32(10), bytesPerPixel = (u32(28) & 0xFFFF) / 8;
    const int32_t width = static_cast<int32_t>(u32(18)), height = static_cast<int32_t>(u32(22));
    if ((bytesPerPixel != 3 && bytesPerPixel != 4) || width <= 0 || width > 8192 || height == 0 ||
        height < -8192 || height > 8192)
        return shot;
    const size_t rows = static_cast<size_t>(height < 0 ? -height : height);
    const size_t stride = (static_cast<size_t>(width) * bytesPerPixel + 3) / 4 * 4;
    if (data > bmp.size() || (bmp.size() - data) / stride < rows)
        return shot;
    shot.width = width;
    shot.height = static_cast<int>(rows);
    shot.rgb.resize(static_cast<size_t>(width) * rows);
    for (size_t y = 0; y < rows; ++y) {
        // Rows are stored bottom up unless the height is negative.
        const size_t row = data + (height < 0 ? y : rows - 1 - y) * stride;
        for (size_t x = 0; x < static_cast<size_t>(width); ++x) {
            const size_t at = row + x * bytesPerPixel;
            shot.rgb[y * static_cast<size_t>(width) + x] = static_cast<uint32_t>(static_cast<uint8_t>(bmp[at])) |
                                                         static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 1])) << 8 |
                                                         static_cast<uint32_t>(static_cast<uint8_t>(bmp[at + 2])) << 16;
        }
    }
    return shot;
}

// How many pixels differ between two screenshots of the same size (0 when they are not).
size_t ChangedPixels(const Shot &a, const Shot &b) {
    if (a.rgb.size() != b.rgb.size() || a.width != b.width)
        return 0;
    size_t changed = 0;
    for (size_t i = 0; i < a.rgb.size(); ++i)
        changed += a.rgb[i] != b.rgb[i];
    return changed;
}

// The rows and columns that hold the pixels differing between two screenshots of the same size
// (an empty box, first past last, when none differ).
struct Box {
    int top = 1, bottom = 0, left = 1, right = 0;
};
Box ChangedBox(const Shot &a, const Shot &b) {
    Box box{a.height, -1, a.width, -1};
    if (a.rgb.size() != b.rgb.size() || a.width != b.width)
        return Box{};
    for (int y = 0; y < a.height; ++y)
        for (int x = 0; x < a.width; ++x)
            if (a.At(x, y) != b.At(x, y)) {
                box.top = std::min(box.top, y);
                box.bottom = std::max(box.bottom, y);
                box.left = std::min(box.left, x);
                box.right = std::max(box.right, x);
            }
    return box.bottom < 0 ? Box{} : box;
}

// The share of pixels that differ between two screenshots of the same size (0 when either is not
// a whole BMP file).
double ChangedShare(const std::string &a, const std::string &b) {
    const Shot x = DecodeShot(a), y = DecodeShot(b);
    if (x.rgb.empty() || x.rgb.size() != y.rgb.size())
        return 0;
    return static_cast<double>(ChangedPixels(x, y)) / static_cast<double>(x.rgb.size());
}

// The sample session of scripts/run as the README tells it: play starts with the hero as the
// current character and the up key walks it, so the map moves around it between a screenshot
// taken before the key and the one taken after.
// The sample's command file with a screenshot "before.bmp" taken just before its first up key;
// empty when it presses none.
std::string SampleCommandsWithShotBeforeTheWalk() {
    std::ifstream in(fs::path(SC_SOURCE_DIR) / "samples" / "commands.txt");
    std::string commands, line;
    bool marked = false;
    while (std::getline(in, line)) {
        if (!marked && line.rfind("key down VK_UP", 0) == 0) {
            commands += "saveimage before.bmp\n";
            marked = true;
        }
        commands += line + "\n";
    }
    return marked ? commands : std::string();
}

TEST_F(SampleSpaceTest, TheUpKeyWalksTheHeroInTheSampleSession) {
    const std::string commands = SampleCommandsWithShotBeforeTheWalk();
    ASSERT_FALSE(commands.empty()) << "the sample session presses no up key";
    std::vector<std::string> lines = Session(commands);
    EXPECT_EQ(Find(lines, "messagebox"), -1) << out;
    ASSERT_GE(Find(lines, "event SpaceAction <FireEvent><Event ID='5' SubID='1' SourceType='App'"), 0) << out;
    const std::string before = Read("before.bmp"), after = Read("shot.bmp");
    ASSERT_GT(before.size(), 54u);
    ASSERT_EQ(before.size(), after.size());
    EXPECT_GT(ChangedShare(before, after), 0.1);

    // Without the key the frames stand still: the change is the walk's.
    std::string still;
    for (size_t at = 0; at < commands.size();) {
        const size_t end = commands.find('\n', at);
        const std::string l = commands.substr(at, end - at);
        if (l.rfind("key ", 0) != 0)
            still += l + "\n";
        at = end + 1;
    }
    Session(still);
    EXPECT_EQ(ChangedShare(Read("before.bmp"), Read("shot.bmp")), 0.0);
}

// Mean brightness of the rows [from, to) of a screenshot (0 to 255).
double Brightness(const Shot &shot, int from, int to) {
    double sum = 0;
    for (int y = from; y < to; ++y)
        for (int x = 0; x < shot.width; ++x) {
            const uint32_t c = shot.At(x, y);
            sum += 0.299 * (c >> 16 & 0xFF) + 0.587 * (c >> 8 & 0xFF) + 0.114 * (c & 0xFF);
        }
    return to > from ? sum / (static_cast<double>(to - from) * shot.width) : 0;
}

// The screenshot of the sample session shows the map upright (its lit floor in the lower third,
// its dark ceiling in the upper, in many colours), the hero (the mini view of the player's own
// character) and the duck: each is the set of pixels that change when the sample is played without
// it, and nothing else changes much; the hero's picture is whole. The walk takes the hero towards
// the duck ahead, which then
// covers more of the frame than before the walk.
TEST_F(SampleSpaceTest, TheSampleSessionShowsTheUprightMapTheHeroAndTheDuck) {
    const std::string commands = SampleCommandsWithShotBeforeTheWalk();
    ASSERT_FALSE(commands.empty()) << "the sample session presses no up key";
    const std::string sample = Read("space.xml");
    struct Played {
        Shot before, after;
    };
    auto play = [&](const std::string &script) {
        Write("space.xml", script);
        std::vector<std::string> lines = Session(commands);
        EXPECT_EQ(Find(lines, "messagebox"), -1) << out;
        EXPECT_GE(Find(lines, "event SpaceAction <FireEvent><Event ID='5' SubID='1' SourceType='App'"), 0) << out;
        return Played{DecodeShot(Read("before.bmp")), DecodeShot(Read("shot.bmp"))};
    };
    // The sample with one attribute value changed: the first `value` after `from`.
    auto changed = [&](const std::string &from, const std::string &value, const std::string &to) {
        std::string script = sample;
        const size_t item = script.find(from);
        const size_t at = item == std::string::npos ? item : script.find(value, item);
        if (at == std::string::npos) {
            ADD_FAILURE() << "the sample has no " << value << " after " << from;
            return script;
        }
        return script.replace(at, value.size(), to);
    };

    const Played full = play(sample);
    ASSERT_EQ(full.after.width, 640);
    ASSERT_EQ(full.after.height, 480);
    ASSERT_EQ(full.before.rgb.size(), full.after.rgb.size());
    const size_t frame = full.after.rgb.size();
    const std::set<uint32_t> colours(full.after.rgb.begin(), full.after.rgb.end());
    EXPECT_GT(colours.size(), 2000u) << "the map's textures are not drawn";
    const int third = full.after.height / 3;
    const double top = Brightness(full.after, 0, third),
                 bottom = Brightness(full.after, full.after.height - third, full.after.height);
    EXPECT_GT(bottom, 2.0 * top) << "the lit floor is not below the ceiling";
    // The walk moves the map around the hero.
    EXPECT_GT(ChangedPixels(full.before, full.after), frame / 10);

    const Played noHero = play(changed("<MiniMeInfo ", "Show='true'", "Show='false'"));
    const size_t hero = ChangedPixels(full.after, noHero.after);
    EXPECT_GT(hero, 1000u) << "the hero is not drawn";
    EXPECT_LT(hero, frame / 20) << "more than the hero changed";
    // The hero's picture is whole, in the upper middle of the frame, where the mini view puts it
    // over the floor ahead.
    const Box heroBox = ChangedBox(full.after, noHero.after);
    EXPECT_GT(heroBox.top, full.after.height / 5) << "the hero's picture is cut";
    EXPECT_GT(heroBox.left, full.after.width / 4);
    EXPECT_LT(heroBox.right, full.after.width * 3 / 4);
    EXPECT_LE(heroBox.bottom, full.after.height / 2);

    const Played noDuck = play(changed("<Object Id='1' ", "Show='true'", "Show='false'"));
    const size_t duckAfter = ChangedPixels(full.after, noDuck.after),
                 duckBefore = ChangedPixels(full.before, noDuck.before);
    EXPECT_GT(duckBefore, 1000u) << "the duck is not drawn before the walk";
    EXPECT_LT(duckAfter, frame / 20) << "more than the duck changed";
    EXPECT_GT(duckAfter, duckBefore + duckBefore / 5) << "the walk did not bring the hero nearer the duck";
}

// Every shader script of the installed archives that defines one of the map's surfaces is
// copied into the style.
TEST_F(SampleSpaceTest, TheStyleHoldsEveryShaderScriptOfTheMap) {
    std::vector<std::string> scripts;
    for (const auto &e : fs::directory_iterator(dir / "Resource" / "Sample" / "Map" / "bsp" / "scripts"))
        scripts.push_back(e.path().filename().string());
    std::sort(scripts.begin(), scripts.end());
    EXPECT_EQ(scripts,
              (std::vector<std::string>{"acc.shader", "common.shader", "dsi_nw.shader", "evil8.shader",
                                        "evil8_base.shader", "oalite.shader", "oasky.shader"}));
}

} // namespace

// The map's surface names end at their NUL: the bytes after it in the 64-byte field are left out.
TEST(SampleAssets, SurfaceNamesEndAtTheirNul) {
    const fs::path dir = fs::temp_directory_path() / ("sc-surface-names-" + std::to_string(::getpid()));
    fs::create_directories(dir);
    std::string bsp = "IBSP";
    bsp += std::string("\x2e\0\0\0", 4);
    bsp += std::string(17 * 8, '\0');
    const uint32_t offset = static_cast<uint32_t>(bsp.size());
    const char *names[] = {"textures/Base/Wall", "sky", "textures/base/wall"};
    const char *junk[] = {"junk after the end", "", "\x01\x02garbage"};
    for (int i = 0; i < 3; ++i) {
        std::string record(72, '\0');
        record.replace(0, std::strlen(names[i]), names[i]);
        record.replace(std::strlen(names[i]) + 1, std::strlen(junk[i]), junk[i]);
        bsp += record;
    }
    const uint32_t length = 3 * 72;
    for (int b = 0; b < 4; ++b) {
        bsp[16 + b] = static_cast<char>(offset >> (8 * b));
        bsp[20 + b] = static_cast<char>(length >> (8 * b));
    }
    std::ofstream(dir / "map.bsp", std::ios::binary) << bsp;
    const std::string command = "'" + std::string(SC_SOURCE_DIR) + "/scripts/bsp-surface-names' '" +
                                (dir / "map.bsp").string() + "' >'" + (dir / "names.txt").string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0);
    std::ifstream in(dir / "names.txt", std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), {});
    EXPECT_EQ(text, "sky\ntextures/base/wall\n");
    fs::remove_all(dir);
}
