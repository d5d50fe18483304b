// Every number of a dialog, a control and a name tag at the ends of the int range and at the
// largest float: the space reads it, draws it in play mode, takes clicks on it, writes it back,
// and the written script reads again to the same script. Run under the undefined-behaviour
// checker, no arithmetic of the rectangles made from them may overflow.
#include "ComHost.h"
#include "base_testing/scratch_folder.h"
#include "base/collections.h"
#include "base/strings.h"
#include "d3d9/d3d9.h"
#include "space/CSS_Space.h"

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

using comhost::WriteBytes;

// Where a number stands in the script.
enum class Place { Dialog, Ctrl, Attr, SkinMap, NameTag };

// The place is needed beside the name because names repeat: XSize belongs to a dialog, a control
// and a name tag, and only one of them may change in a run.
struct Number {
    Place place;
    const wchar_t *name;
};

// One number at a time goes to a limit while the rest keep usual values, so a failure points at
// one attribute. A name must match one that LimitScript writes for the same place; otherwise
// nothing changes and the run silently tests the usual script.
const Number kNumbers[] = {
    {Place::Dialog, L"XPosition"},       {Place::Dialog, L"YPosition"},
    {Place::Dialog, L"XSize"},           {Place::Dialog, L"YSize"},
    {Place::Dialog, L"ColorR"},          {Place::Dialog, L"ColorG"},
    {Place::Dialog, L"ColorB"},          {Place::Dialog, L"Alpha"},
    {Place::Ctrl, L"XPosition"},         {Place::Ctrl, L"YPosition"},
    {Place::Ctrl, L"XSize"},             {Place::Ctrl, L"YSize"},
    {Place::Attr, L"Min"},               {Place::Attr, L"Max"},
    {Place::Attr, L"Border"},            {Place::Attr, L"ScrollBarWidth"},
    {Place::Attr, L"TextColor"},         {Place::Attr, L"CaretColor"},
    {Place::Attr, L"SelectedTextColor"}, {Place::Attr, L"SelectedBackColor"},
    {Place::Attr, L"Space"},             {Place::Attr, L"FontSize"},
    {Place::Attr, L"Align"},             {Place::SkinMap, L"Top"},
    {Place::SkinMap, L"Bottom"},         {Place::SkinMap, L"Left"},
    {Place::SkinMap, L"Right"},          {Place::NameTag, L"FontSize"},
    {Place::NameTag, L"Align"},          {Place::NameTag, L"FontColor"},
    {Place::NameTag, L"XPosition"},      {Place::NameTag, L"YPosition"},
    {Place::NameTag, L"XSize"},          {Place::NameTag, L"YSize"},
};

// The first two are the ends of a 32-bit int. The other two lie just inside the range of a float
// and far outside that of an int, so they also try the conversion between them.
const wchar_t *const kValues[] = {L"-2147483648", L"2147483647", L"3.4e38", L"-3.4e38"};

// The position gives the control's Id and Alias: button is 1 and c1, listbox is 8 and c8.
const wchar_t *const kStyles[] = {L"button",      L"checkbox", L"static",  L"slider",
                                  L"radiobutton", L"combobox", L"editbox", L"listbox"};

// ` Name='value'` where the number stands at `place`, else the usual value given.
std::wstring Attribute(const Number &n, Place place, const wchar_t *name, const std::wstring &usual,
                       const wchar_t *value) {
    // The name is wrapped in a wstring so that the text is compared and not the pointers. For
    // {Dialog, XSize} and 2147483647 the dialog gets XSize='2147483647', while each control keeps
    // XSize='16'.
    return std::wstring(L" ") + name + L"='" + (n.place == place && std::wstring(n.name) == name ? value : usual) +
           L"'";
}

// Puts one control of each style into a single dialog, so one script tries the number on all eight
// at once when it belongs to a control.
std::wstring LimitScript(const Number &n, const wchar_t *v) {
    auto a = [&](Place p, const wchar_t *name, const std::wstring &usual) { return Attribute(n, p, name, usual, v); };
    std::wstring controls;
    int id = 1;
    for (const wchar_t *style : kStyles) {
        // Steps of 18 for controls 16 wide leave a gap of 2. The first starts at 4 and the eighth
        // at 130, ending at 146, inside the usual dialog width of 160.
        const int x = 4 + 18 * (id - 1);
        controls += L"<Ctrl Id='" + std::to_wstring(id) + L"' Style='" + style + L"' Alias='c" +
                    std::to_wstring(id) + L"'" + a(Place::Ctrl, L"XPosition", std::to_wstring(x)) +
                    a(Place::Ctrl, L"YPosition", L"20") + a(Place::Ctrl, L"XSize", L"16") +
                    a(Place::Ctrl, L"YSize", L"40") + L" Show='true'><Attr Enable='true' Checked='true'" +
                    a(Place::Attr, L"Min", L"0") + a(Place::Attr, L"Max", L"100") + a(Place::Attr, L"Border", L"1") +
                    a(Place::Attr, L"ScrollBarWidth", L"8") + a(Place::Attr, L"TextColor", L"255") +
                    a(Place::Attr, L"CaretColor", L"16777215") + a(Place::Attr, L"SelectedTextColor", L"0") +
                    a(Place::Attr, L"SelectedBackColor", L"65280") + a(Place::Attr, L"Space", L"2") +
                    L" FontName='Arial'" + a(Place::Attr, L"FontSize", L"12") +
                    L" MultiLine='true' VScroll='true'" + a(Place::Attr, L"Align", L"1") +
                    L"><SkinMap Id='0' UseFlag='true'" + a(Place::SkinMap, L"Top", L"0") +
                    a(Place::SkinMap, L"Left", L"0") + a(Place::SkinMap, L"Bottom", L"16") +
                    a(Place::SkinMap, L"Right", L"16") + L"/></Attr></Ctrl>";
        ++id;
    }
    // The name tag's numbers stand in the species S, and the duck takes part through Species='S'.
    // Without that link no object of the space would use them.
    return L"<SpaceInfo><Resource StyleAlias='T'><Back Id='1' FileUrl='Resource\\T\\Map\\room.cha'/>"
           L"<ObjectCluster><ObjectSpecies Alias='S' SensorRadius='1'><AliasTagInfo FontName='Arial'" +
           a(Place::NameTag, L"FontSize", L"8") + L" FontBold='false' Show='true'" + a(Place::NameTag, L"Align", L"1") +
           a(Place::NameTag, L"FontColor", L"255") + a(Place::NameTag, L"YPosition", L"0") +
           a(Place::NameTag, L"XPosition", L"0") + a(Place::NameTag, L"YSize", L"20") +
           a(Place::NameTag, L"XSize", L"150") +
           L"/></ObjectSpecies><Object Id='1' Alias='duck' Species='S' SpaceItem='true' "
           L"FileUrl='Resource\\T\\Mesh\\duck.cha' Show='true'/></ObjectCluster>"
           L"<Dialog Id='1' Alias='d' Show='true'" +
           a(Place::Dialog, L"XPosition", L"0") + a(Place::Dialog, L"YPosition", L"0") +
           a(Place::Dialog, L"XSize", L"160") + a(Place::Dialog, L"YSize", L"100") +
           a(Place::Dialog, L"ColorR", L"10") + a(Place::Dialog, L"ColorG", L"20") +
           a(Place::Dialog, L"ColorB", L"30") + a(Place::Dialog, L"Alpha", L"200") + L" Caption='c'>" + controls +
           L"</Dialog></Resource><ResourceEvent>"
           L"<Event Id='1' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
           L"TargetStyle='Back' TargetId='1' AnimationId='-1'/></Event>"
           L"<Event Id='2' SubId='1' SourceStyle='App' SourceId='-1' Flag='ON_START'><Animation Method='LoadItem' "
           L"TargetStyle='Object' TargetId='1' AnimationId='-1'/></Event></ResourceEvent></SpaceInfo>";
}

class LimitValuesTest : public testing::Test {
protected:
    void SetUp() override {
        comhost::RegisterSiteClass();
        sc::SetManualClock(true);
        // Drops message boxes recorded by an earlier test, so that later counts start from none.
        sc::win::TakeMessageBoxes();
        scratch_.Enter("sc-limits-");
        // Writes by relative path, so it has to follow the entry into the scratch folder. The
        // scripts' FileUrl values point at these files.
        comhost::WriteDuckStyle();
    }
    void TearDown() override {
        sc::SetManualClock(false);
        // The hosts are locals of the test bodies and are gone by now, so any space still
        // registered was left behind.
        EXPECT_EQ(SpaceRegistry.GetSize(), 0);
    }
    sc::testing::ScratchFolder scratch_;
};

// A single host serves all the runs: 34 numbers with 4 values make 136 scripts, each loaded,
// played, clicked, written and read again.
TEST_F(LimitValuesTest, EveryNumberAtTheLimitsDrawsTakesInputAndWritesBackAScriptThatReadsAgain) {
    comhost::Host h;
    h.Show();
    for (const Number &n : kNumbers) {
        for (const wchar_t *value : kValues) {
            SCOPED_TRACE(testing::Message() << "place " << static_cast<int>(n.place) << " "
                                            << sc::WideToUtf8(n.name) << "=" << sc::WideToUtf8(value));
            // Each run starts from edit mode with the view cleared, so nothing of the previous
            // script can reach the next one through the shared host.
            h.EnableEvent(false);
            h.Call(DISPID_STAGECASTER_CLEARVIEW);
            ASSERT_EQ(h.ResetView(LimitScript(n, value)), L"SUCCESS!");
            h.EnableEvent(true);
            h.Tick(2);
            // Input over the dialog and its controls, as a player gives it.
            for (int x = 2; x < 160; x += 18) {
                // Move, press and release are completed at one x before the next, so no button is
                // still held when the pointer moves on.
                h.Mouse(WM_MOUSEMOVE, x, 30);
                h.Mouse(WM_LBUTTONDOWN, x, 30);
                h.Mouse(WM_LBUTTONUP, x, 30);
            }
            h.Tick(1);
            // Back to edit mode before reading, so that both scripts compared below are written in
            // the same mode.
            h.EnableEvent(false);
            const std::wstring written = h.GetSpaceScript();
            // Guards the comparison below: a script that had lost its dialog could still read back
            // equal to itself and prove nothing.
            ASSERT_NE(written.find(L"<Dialog Id='1'"), std::wstring::npos);
            h.Call(DISPID_STAGECASTER_CLEARVIEW);
            ASSERT_EQ(h.ResetView(written), L"SUCCESS!");
            // Compared with the first written script and not with the input, because writing may
            // give a number another form. From then on the text has to be stable.
            EXPECT_EQ(h.GetSpaceScript(), written) << "the script written back reads as it was";
        }
    }
}

// The width and height of a BMP file's picture (0 x 0 when there is none).
std::pair<int32_t, int32_t> BmpSize(const fs::path &file) {
    std::ifstream in(file, std::ios::binary);
    // A BMP file header takes 14 bytes and the size field after it 4, so the width lies at 18 and
    // the height at 22, and 26 bytes reach just past both.
    char header[26] = {};
    // A missing file and one that is too short both fail in the read, so they end in the same 0 x
    // 0 as a wrong signature.
    if (!in.read(header, sizeof header) || header[0] != 'B' || header[1] != 'M')
        return {0, 0};
    int32_t width = 0, height = 0;
    // Copied rather than read through a cast pointer, since the char buffer need not be aligned
    // for an int32_t.
    std::memcpy(&width, header + 18, 4);
    std::memcpy(&height, header + 22, 4);
    // A negative height marks rows stored from the top down, so -120 is still a picture 120 high.
    return {width, height < 0 ? -height : height};
}

// The whole text must be equal, so boxes with other messages do not add to the count.
int CountBoxes(const std::vector<sc::win::MessageBoxRecord> &boxes, const std::wstring &text) {
    int n = 0;
    for (const sc::win::MessageBoxRecord &box : boxes)
        n += box.text == text;
    return n;
}

// Compared character for character, line break included. The two texts differ in one word, which
// tells a device that was not created from one that could not be resized.
const wchar_t kCreateFailed[] = L"Failed creating the Direct3D device.\n(check device setting)";
const wchar_t kResetFailed[] = L"Failed resetting the Direct3D device.\n(check device setting)";

// A control larger than the device can hold gets no device of that size: the framework says so
// once, and what the control had stays as it was.
TEST_F(LimitValuesTest, AControlLargerThanTheDeviceCanHoldIsRefusedWithTheFrameworksMessage) {
    // The first number is the dialog's XPosition and 0 is its usual value, so this is the ordinary
    // script without a limit in it. Only the size of the control is extreme here.
    const std::wstring script = LimitScript(kNumbers[0], L"0");
    {
        // Created that large: no device, but the control reads, plays and answers.
        sc::win::TakeMessageBoxes();
        comhost::Host h(16384, 16384);
        h.Show();
        EXPECT_EQ(CountBoxes(sc::win::TakeMessageBoxes(), kCreateFailed), 1);
        // The space must exist although its device does not: the checks below go through it, and
        // the script is still loaded into it.
        ASSERT_NE(h.Space(), nullptr);
        EXPECT_EQ(h.Space()->Render.Device, nullptr);
        EXPECT_EQ(h.ResetView(script), L"SUCCESS!");
        h.EnableEvent(true);
        // Play goes on with a null Device, so these ticks would fail if a step of the frame used
        // it unchecked.
        h.Tick(3);
        h.EnableEvent(false);
        std::vector<VARIANT> args(1);
        args[0].vt = VT_BSTR;
        args[0].bstrVal = SysAllocString(L"big.bmp");
        h.Call(DISPID_STAGECASTER_SAVETOIMAGEFILE, args);
        // The test allocated the string and frees it after the call has returned, so Call must not
        // free it.
        SysFreeString(args[0].bstrVal);
        EXPECT_FALSE(fs::exists("big.bmp")) << "no picture without a device";
        EXPECT_NE(h.GetSpaceScript().find(L"<Dialog Id='1'"), std::wstring::npos);
    }
    {
        // Made that large by its script: the device keeps its size, and the refusal is told once.
        comhost::Host h;
        h.Show();
        h.Call(DISPID_STAGECASTER_CLEARVIEW);
        ASSERT_EQ(h.ResetView(script), L"SUCCESS!");
        // The device has to exist first, otherwise the refusal below would be that of creating and
        // not of resetting.
        ASSERT_NE(h.Space()->Render.Device, nullptr);
        // Emptied right before the large size is given, so the count below holds the refusals of
        // this script alone.
        sc::win::TakeMessageBoxes();
        // Gives just the size, so the loaded space stays. The answer is SUCCESS! even though the
        // device cannot follow.
        ASSERT_EQ(h.ResetView(L"<SpaceInfo><Resource SpaceWidth='16384' SpaceHeight='16384'/></SpaceInfo>"),
                  L"SUCCESS!");
        h.EnableEvent(true);
        h.Tick(5);
        h.EnableEvent(false);
        // One message for five ticks: the refused size must not be reported again with each frame.
        EXPECT_EQ(CountBoxes(sc::win::TakeMessageBoxes(), kResetFailed), 1);
        RECT client{};
        GetClientRect(h.Space()->SceneWindow(), &client);
        // A client rectangle starts at 0,0, so right is the width.
        EXPECT_EQ(client.right, 16384) << "the render window has the script's size";
        IDirect3DSurface9 *back = nullptr;
        ASSERT_EQ(h.Space()->Render.Device->GetBackBuffer(0, 0, D3DBACKBUFFER_TYPE_MONO, &back), D3D_OK);
        D3DSURFACE_DESC desc{};
        back->GetDesc(&desc);
        // GetBackBuffer adds a reference, and one still held would make a later Reset fail. The
        // description is a copy and stays valid after the release.
        back->Release();
        EXPECT_EQ(desc.Width, 160u);
        EXPECT_EQ(desc.Height, 120u);
        EXPECT_EQ(h.Space()->Render.WindowWidth, 160) << "the aspect stays that of the picture drawn";
        EXPECT_EQ(h.Space()->Render.WindowHeight, 120);
        std::vector<VARIANT> args(1);
        args[0].vt = VT_BSTR;
        args[0].bstrVal = SysAllocString(L"kept.bmp");
        h.Call(DISPID_STAGECASTER_SAVETOIMAGEFILE, args);
        SysFreeString(args[0].bstrVal);
        // The saved picture has the size of the device's back buffer, 160 x 120, and not the 16384
        // of the window.
        EXPECT_EQ(BmpSize("kept.bmp"), (std::pair<int32_t, int32_t>{160, 120}));
    }
}

} // namespace
