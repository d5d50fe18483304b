/*
 * Hosts the registered test control in a ControlSite within the test process and follows it from
 * creation to destruction. The manual clock makes timer ticks, and so frames, exact. The event
 * handler turns each event into "id:x,y" text for comparison.
 */
#include "harness.h"

#include "base/clock.h"
#include "com/container.h"
#include "win/host.h"

#include <vector>

TEST_F(ToolTest, SiteHostsTheControlDeliversInputAndReceivesFrames) {
    RegisterTestControl();
    sc::SetManualClock(true);
    sc::com::ControlSite site;
    std::vector<std::string> events;
    site.SetEventHandler([&](DISPID id, DISPPARAMS *p) {
        VARIANT *x = sc::com::ArgAt(p, 0), *y = sc::com::ArgAt(p, 1);
        events.push_back(std::to_string(id) + ":" + std::to_string(x ? x->iVal : -1) + "," +
                         std::to_string(y ? y->iVal : -1));
    });
    int frames = 0;
    site.SetFrameHandler([&](HWND, const sc::FrameImage &f) {
        ++frames;
        EXPECT_EQ(f.width, 2);
    });
    ASSERT_EQ(site.Create(L"SCTEST.TestCtrl.1", nullptr, RECT{0, 0, 400, 300}), S_OK);
    HWND control = site.GetControlWindow();
    ASSERT_TRUE(IsWindow(control));
    EXPECT_EQ(GetParent(control), site.GetSiteWindow());
    RECT r;
    GetClientRect(control, &r);
    EXPECT_EQ(RectWidth(r), 400);

    site.Show(true);
    // The control starts its 100 ms timer when shown, so 250 ms covers the ticks at 100 and 200
    // and stops short of the one at 300.
    sc::win::AdvanceTime(250);
    EXPECT_EQ(frames, 2) << "a frame per 100 ms tick";
    sc::FrameImage last;
    ASSERT_TRUE(site.GetLastFrame(last));
    EXPECT_EQ(last.pixels[0], 0xFF000002u) << "the second tick's frame";

    site.Mouse(WM_LBUTTONDOWN, 12, 34);
    site.Move(RECT{0, 0, 100, 50});
    GetClientRect(control, &r);
    EXPECT_EQ(RectWidth(r), 100);
    // Compared before the "<Raise>" call below, which fires an event of its own.
    EXPECT_EQ(events, (std::vector<std::string>{"4:12,34"}));

    VARIANT_BOOL load = 0;
    VARIANT result;
    ASSERT_EQ(site.CallMethod(2, &result, std::wstring(L"<Raise n='1'/>"), &load), S_OK);
    EXPECT_STREQ(result.bstrVal, L"SUCCESS!");
    VariantClear(&result);
    EXPECT_EQ(site.CallMethod(123, &result), DISP_E_MEMBERNOTFOUND);

    site.Destroy();
    EXPECT_FALSE(IsWindow(control));
    // The site object outlives its control, and a call then fails with an error code.
    EXPECT_EQ(site.CallMethod(5, &result), E_UNEXPECTED);
    sc::SetManualClock(false);
}
