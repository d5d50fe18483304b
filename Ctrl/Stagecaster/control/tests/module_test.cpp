// The built module in the built tools: registration through regsvr, sessions through sccontainer.
#include "com/com.h"
#include "win/registry.h"

#include <base_testing/container_session.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

using RunResult = sc::testing::SessionRun;

class ModuleTest : public sc::testing::ContainerSession {
protected:
    static std::string Module() { return Lib("libStagecaster.so"); }
    static std::string Slurp(const fs::path &p) {
        std::ifstream in(p, std::ios::binary);
        std::stringstream ss;
        ss << in.rdbuf();
        return ss.str();
    }
    RunResult Run(const std::string &command, const std::string &input = std::string()) {
        return Exec(command, input);
    }
    RunResult Regsvr(bool unregister = false) {
        return Run("'" + Bin("regsvr") + "' " + (unregister ? "-u " : "") + "'" + Module() + "'");
    }
    RunResult Container(const std::string &script) {
        return sc::testing::ContainerSession::Container(script);
    }
    static std::vector<std::string> Lines(const std::string &text) { return sc::testing::SplitLines(text); }
};

const wchar_t *kClsidKey = L"CLSID\\{FC9ABC04-7EDA-477B-9E88-28BB24290475}";

TEST_F(ModuleTest, RegsvrRegistersAndUnregistersTheModule) {
    // Not registered: creation by ProgID fails cleanly.
    RunResult none = Container("create\n");
    EXPECT_EQ(none.status, 2) << "an error exit, not a crash";
    EXPECT_EQ(none.out, "");
    EXPECT_NE(none.err.find("cannot create STAGECASTER.StagecasterCtrl.1"), std::string::npos) << none.err;

    RunResult reg = Regsvr();
    ASSERT_EQ(reg.status, 0) << reg.out << reg.err;
    std::wstring path, progId, clsid;
    ASSERT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, std::wstring(kClsidKey) + L"\\InprocServer32",
                                            L"", path));
    EXPECT_EQ(fs::path(path), fs::canonical(Module()));
    EXPECT_TRUE(
        sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1\\CLSID", L"", clsid));
    EXPECT_EQ(clsid, L"{FC9ABC04-7EDA-477B-9E88-28BB24290475}");
    EXPECT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterPropPage.1\\CLSID",
                                            L"", clsid));
    EXPECT_EQ(clsid, L"{A4F46460-8017-495F-B240-6EA7D51FC090}");
    std::wstring name;
    EXPECT_TRUE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, kClsidKey, L"", name));
    EXPECT_EQ(name, L"Stagecaster Control");

    RunResult session = Container("create\n");
    EXPECT_EQ(session.status, 0) << session.err;

    RunResult unreg = Regsvr(true);
    ASSERT_EQ(unreg.status, 0) << unreg.out << unreg.err;
    EXPECT_FALSE(sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, std::wstring(kClsidKey) + L"\\InprocServer32",
                                             L"", path));
    EXPECT_FALSE(
        sc::win::ReadRegistryString(HKEY_CLASSES_ROOT, L"STAGECASTER.StagecasterCtrl.1\\CLSID", L"", clsid));
    EXPECT_NE(Container("create\n").status, 0);
}

TEST_F(ModuleTest, SessionThroughTheContainer) {
    ASSERT_EQ(Regsvr().status, 0);
    Write(dir / "empty.xml", "");
    Write(dir / "space.xml", "<SpaceInfo></SpaceInfo>");
    RunResult r = Container("create\n"
                            "getscript\n"
                            "resetview empty.xml\n"
                            "resetview-text <SpaceInfo>\n"
                            "setview space.xml\n"
                            "resetview space.xml\n"
                            "show\n"
                            "tick 3\n"
                            "clearview\n"
                            "enableevent 1\n"
                            "destroyview\n"
                            "getscript\n"
                            "setview space.xml\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 7u) << r.out;
    EXPECT_EQ(lines[0], "result: ") << "an empty space writes no script and sends no report";
    EXPECT_EQ(lines[1], "result: EMPTY DOCUMENT! load=1");
    EXPECT_EQ(lines[2].rfind("result: [Lines:1, Cols:", 0), 0u) << lines[2];
    EXPECT_NE(lines[2].find(" load=0"), std::string::npos);
    EXPECT_EQ(lines[3].rfind("result:  load=", 0), 0u) << "SetView on a control with a space";
    EXPECT_EQ(lines[4], "result: SUCCESS! load=1");
    EXPECT_EQ(lines[5], "result: ");
    EXPECT_EQ(lines[6], "result: SUCCESS! load=1") << "SetView after DestroyView makes a new space";
    EXPECT_EQ(r.out.find("event "), std::string::npos);
}

TEST_F(ModuleTest, DeviceFailureReachesTheHostsMessageBox) {
    ASSERT_EQ(Regsvr().status, 0);
    // The framework reads its switches from the host's command line; adapter 1 does not exist.
    const std::string session = "create\nshow\ntick 2\nresetview-text <SpaceInfo/>\nsaveimage frame.bmp\n";
    RunResult r = Run("'" + Bin("sccontainer") + "' -- -adapter:1", session);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out),
              (std::vector<std::string>{
                  "messagebox DirectX Application: Could not find any compatible Direct3D devices.",
                  "result: SUCCESS! load=1"}));
    EXPECT_FALSE(fs::exists(dir / "frame.bmp")) << "no device, no picture";

    // The switch that turns the boxes off.
    r = Run("'" + Bin("sccontainer") + "' -- -adapter:1 -noerrormsgboxes", session);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(Lines(r.out), (std::vector<std::string>{"result: SUCCESS! load=1"}));

    // The reference device, forced: its warning comes the first time only, not for a new space.
    r = Run("'" + Bin("sccontainer") + "' -- -forceref",
            "create\ndestroyview\nresetview-text <SpaceInfo/>\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> lines = Lines(r.out);
    ASSERT_EQ(lines.size(), 2u) << r.out;
    EXPECT_EQ(
        lines[0].rfind("messagebox DirectX Application: Switching to the Direct3D reference rasterizer", 0),
        0u);
    EXPECT_EQ(lines[1], "result: SUCCESS! load=1");
}

TEST_F(ModuleTest, SaveImageWritesABitmapOfTheFrame) {
    ASSERT_EQ(Regsvr().status, 0);
    fs::create_directories(dir / "shots");
    RunResult r = Container("create\nshow\ntick 2\nsaveimage shots/frame.bmp\nsaveimage shots/frame.jpg\n"
                            "saveimage missing/folder/frame.bmp\ntick 1\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out, "") << "the method reports nothing";
    EXPECT_FALSE(fs::exists(dir / "missing"));
    for (const char *name : {"shots/frame.bmp", "shots/frame.jpg"}) {
        std::string bmp = Slurp(dir / name);
        ASSERT_GE(bmp.size(), 54u) << name;
        EXPECT_EQ(bmp.substr(0, 2), "BM") << name;
        auto u32 = [&](size_t at) {
            return static_cast<uint32_t>(
                static_cast<unsigned char>(bmp[at]) | static_cast<unsigned char>(bmp[at + 1]) << 8 |
                static_cast<unsigned char>(bmp[at + 2]) << 16 |
                static_cast<uint32_t>(static_cast<unsigned char>(bmp[at + 3])) << 24);
        };
        // The container's 640 by 480 site, 24 bits a pixel, rows padded to four bytes.
        EXPECT_EQ(u32(18), 640u);
        EXPECT_EQ(u32(22), 480u);
        ASSERT_EQ(bmp.size(), u32(10) + 640u * 3 * 480) << name;
        // An empty space in edit mode: every pixel is the edit clear colour (180, 180, 180).
        std::string pixels = bmp.substr(u32(10));
        EXPECT_EQ(pixels.find_first_not_of('\xB4'), std::string::npos) << name;
    }
    // In play mode with no items the frame is cleared to black.
    r = Container("create\nshow\ntick 2\nenableevent 1\ntick 2\nsaveimage shots/play.bmp\n");
    ASSERT_EQ(r.status, 0) << r.err;
    std::string play = Slurp(dir / "shots/play.bmp");
    ASSERT_GT(play.size(), 54u);
    EXPECT_EQ(play.substr(54).find_first_not_of('\0'), std::string::npos);
}

TEST_F(ModuleTest, AHostListsTheMethodsAndEventsByTypeInformationAlone) {
    // The container knows nothing of the control but what its type information tells.
    ASSERT_EQ(Regsvr().status, 0);
    RunResult r = Container("create\ntypeinfo\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.After("typeinfo "),
              (std::vector<std::string>{
                  "library StagecasterLib 1.0 {41CD4985-74F0-4492-8975-9557D69043BB} \"Stagecaster ActiveX "
                  "Control module\" helpfile Stagecaster.hlp",
                  "class Stagecaster {FC9ABC04-7EDA-477B-9E88-28BB24290475} \"Stagecaster Control\"",
                  "interface _DStagecaster {EE6379C3-9719-417F-A6FB-699157C44166} default \"Dispatch interface for "
                  "Stagecaster Control\"",
                  "method -552 AboutBox() void",
                  "method 1 SetView(BSTR strContent, VARIANT_BOOL* pIsLoad) BSTR \"method SetView\"",
                  "method 2 ResetView(BSTR strContent, VARIANT_BOOL* pIsLoad) BSTR \"method ResetView\"",
                  "method 3 DestroyView() void \"method DestroyView\"",
                  "method 4 ClearView() void \"method ClearView\"",
                  "method 5 GetSpaceScript() BSTR \"method GetSpaceScript\"",
                  "method 6 EnableEvent(VARIANT_BOOL EventFlag) void \"method EnableEvent\"",
                  "method 7 SaveToImageFile(BSTR strFileName) void",
                  "interface _DStagecasterEvents {FCEA0E53-D419-45DC-8BB8-45B16C4A8169} source default \"Event "
                  "interface for Stagecaster Control\"",
                  "event 1 SpaceAction(BSTR strXml) void",
                  "event 2 OnMouseMove(short PosX, short PosY) void",
                  "event 3 OnMouseUp(short PosX, short PosY) void",
                  "event 4 OnMouseDown(short PosX, short PosY) void",
              }));
}

TEST_F(ModuleTest, ThePropertiesVerbShowsThePropertyPage) {
    // The frame creates the page by its CLSID from the registry, as any host's frame does.
    ASSERT_EQ(Regsvr().status, 0);
    RunResult r = Container("create\nproperties\n");
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.lines, (std::vector<std::string>{"messagebox Stagecaster Control Properties: General\\nThe "
                                                 "Stagecaster control has no properties to edit."}));
}

} // namespace
